#include "support/station.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scn {

bool OtherStation::lock_table(const std::string& path) { return hold(path, 1000000001, 1000000000, F_WRLCK); }

bool OtherStation::hold_open(const std::string& path, bool exclusive) {
  return hold(path, 3000000000LL, 1, exclusive ? F_WRLCK : F_RDLCK);
}

bool OtherStation::hold(const std::string& path, long long start, long long length, short type) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(up[0]);
    close(down[1]);
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLKW, &fl) == 0) ? 'y' : 'n';
    if (write(up[1], &ok, 1) != 1) _exit(1);
    char c;
    (void)!read(down[0], &c, 1);
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  to_child_ = down[1];
  char ok = 'n';
  bool got = read(up[0], &ok, 1) == 1 && ok == 'y';
  close(up[0]);
  return got;
}

void OtherStation::release() {
  if (pid_ <= 0) return;
  char c = 'x';
  (void)!write(to_child_, &c, 1);
  close(to_child_);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

OtherStation::~OtherStation() { release(); }

}  // namespace scn
