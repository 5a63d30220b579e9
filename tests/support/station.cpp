#include "support/station.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scn {

bool OtherStation::lock_table(const std::string& path) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(up[0]);
    close(down[1]);
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 1000000001;
    fl.l_len = 1000000000;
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
