#include "share/smb_share.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace scn {

namespace sfs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Polls `ready` every 50 ms until it holds or `seconds` pass.
template <typename Ready>
bool wait_for(double seconds, Ready ready) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A command of the system: on the PATH, or in the folders of the system's
// own commands (smbd lives in /usr/sbin, which a user's PATH may lack).
std::string find_program(const std::string& name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::istringstream in(dirs);
  for (std::string dir; std::getline(in, dir, ':');) {
    if (dir.empty()) continue;
    const std::string path = dir + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

void write_file(const sfs::path& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), mode);
}

// A section of a Samba configuration file.
std::string section(const std::string& name, const std::vector<std::pair<std::string, std::string>>& settings) {
  std::string text = "[" + name + "]\n";
  for (const auto& [key, value] : settings) text += "  " + key + " = " + value + "\n";
  return text;
}

std::string read_file(const sfs::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string last_lines(const std::string& text, size_t count) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string last;
  for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) last += lines[i] + "\n";
  return last;
}

// A free TCP port of 127.0.0.1, as the kernel hands out to a bind to port 0.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Starts argv[0] in a process group of its own, its output into `log`, with
// HOME set to `home` when given. The kernel ends it (SIGTERM) should the
// test process die before it is stopped.
pid_t spawn(const std::vector<std::string>& argv, const sfs::path& log, const std::string& home = "") {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (home.empty() || std::strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
  if (!home.empty()) env.push_back("HOME=" + home);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  if (pid > 0) ::setpgid(pid, pid);  // so that the group exists before anything signals it
  ::close(out);
  ::close(in);
  return pid;
}

bool ended(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Ends a process group started by spawn: SIGTERM, then SIGKILL for what is
// left after five seconds; the leader is waited for.
void end_group(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  const bool leader_gone = wait_for(5, [&] { return ended(pid); });
  if (!wait_for(leader_gone ? 2 : 0, [&] { return ::kill(-pid, 0) != 0; })) ::kill(-pid, SIGKILL);
  if (!leader_gone) ::waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

SmbShare::~SmbShare() { stop(); }

sfs::path SmbShare::folder() const { return mount_point_ / ("127.0.0.1:" + std::to_string(port_)) / "SHARE"; }

std::string SmbShare::logs() const {
  if (root_.empty()) return "";
  return "--- smbd (last lines):\n" + last_lines(read_file(root_ / "server" / "smbd.out"), 25) +
         "--- smbnetfs (last lines):\n" + last_lines(read_file(root_ / "client" / "smbnetfs.out"), 15) +
         last_lines(read_file(root_ / "client" / "smbnetfs.log"), 15);
}

void SmbShare::start() {
  if (::geteuid() != 0) {
    why_not_ = "a private Samba server and a FUSE mount need root; run the suite as root";
    return;
  }
  const std::pair<const char*, const char*> tools[] = {{"smbd", "samba"}, {"smbnetfs", "smbnetfs"}};
  for (const auto& [tool, package] : tools) {
    if (find_program(tool).empty()) {
      why_not_ = std::string(tool) + " is not installed (Debian package " + package +
                 "): ./check installs what the tests need";
      return;
    }
  }
  const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    why_not_ = std::string("this machine cannot mount through FUSE: /dev/fuse: ") + std::strerror(errno);
    return;
  }
  ::close(fuse);

  char tmpl[] = "/tmp/zmab-share-XXXXXX";
  if (!::mkdtemp(tmpl)) FAIL() << "cannot make a temporary folder: " << std::strerror(errno);
  root_ = tmpl;
  for (const char* dir : {"server/lock", "server/state", "server/cache", "server/private", "server/pid",
                          "server/ncalrpc", "share", "mnt", "client/home/.smb"})
    sfs::create_directories(root_ / dir);
  mount_point_ = root_ / "mnt";
  ASSERT_TRUE(start_server()) << "smbd did not come up on 127.0.0.1:" << port_ << "\n" << logs();
  if (!mount()) {
    if (why_not_.empty()) FAIL() << "the share could not be mounted through smbnetfs at " << folder() << "\n" << logs();
    return;
  }
  serving_ = true;
}

bool SmbShare::start_server() {
  const std::string smbd = find_program("smbd");
  const sfs::path server = root_ / "server";
  const sfs::path conf = server / "smb.conf";
  // A few tries: another program may take the free port before smbd does.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = free_port();
    // Guest access mapped to root, so that the share's files belong to the
    // user the test runs as; no NetBIOS, no printers, nothing outside the
    // temporary folder.
    write_file(conf, section("global", {{"server role", "standalone server"},
                                        {"workgroup", "ZMABTEST"},
                                        {"smb ports", std::to_string(port_)},
                                        {"interfaces", "127.0.0.1"},
                                        {"bind interfaces only", "yes"},
                                        {"disable netbios", "yes"},
                                        {"server min protocol", "SMB2"},
                                        {"lock directory", (server / "lock").string()},
                                        {"state directory", (server / "state").string()},
                                        {"cache directory", (server / "cache").string()},
                                        {"private dir", (server / "private").string()},
                                        {"pid directory", (server / "pid").string()},
                                        {"ncalrpc dir", (server / "ncalrpc").string()},
                                        {"log file", (server / "smbd.log").string()},
                                        {"usershare max shares", "0"},
                                        {"load printers", "no"},
                                        {"printing", "bsd"},
                                        {"printcap name", "/dev/null"},
                                        {"disable spoolss", "yes"},
                                        {"map to guest", "Bad User"},
                                        {"guest account", "root"}}) +
                         section("SHARE", {{"path", served().string()},
                                           {"read only", "no"},
                                           {"guest ok", "yes"},
                                           {"guest only", "yes"},
                                           {"force user", "root"}}));
    smbd_ = spawn({smbd, "--foreground", "--no-process-group", "--debug-stdout", "--debuglevel=1",
                   "--configfile=" + conf.string()},
                  server / "smbd.out");
    if (smbd_ < 0) return false;
    bool died = false;
    if (wait_for(20, [&] { return listening(port_) || (died = ended(smbd_)); }) && !died) return true;
    if (died) smbd_ = -1;
    end_group(smbd_);
  }
  return false;
}

bool SmbShare::mount() {
  const sfs::path client = root_ / "client";
  const sfs::path home = client / "home";
  // libsmbclient reads ~/.smb/smb.conf instead of the system's: SMB2 and up,
  // and no name looked up anywhere (the server is named by its address).
  write_file(home / ".smb" / "smb.conf",
             section("global",
                     {{"client min protocol", "SMB2"}, {"disable netbios", "yes"}, {"name resolve order", "lmhosts"}}));
  // smbnetfs reads credentials only from a file no one else can read.
  write_file(home / ".smb" / "smbnetfs.conf", "auth \"guest\" \"\"\n", 0600);
  smbnetfs_ = spawn({find_program("smbnetfs"), mount_point_.string(), "-f", "-o",
                     "config=" + (home / ".smb" / "smbnetfs.conf").string() +
                         ",smb_query_browsers=false,log_file=" + (client / "smbnetfs.log").string()},
                    client / "smbnetfs.out", home.string());
  if (smbnetfs_ < 0) return false;
  bool died = false;
  if (!wait_for(20, [&] { return mounted() || (died = ended(smbnetfs_)); }) || died) {
    if (died) smbnetfs_ = -1;
    const std::string said = read_file(client / "smbnetfs.out");
    // The kernel or the container refused the FUSE mount itself.
    for (const char* refusal : {"fuse: device not found", "Operation not permitted", "Permission denied",
                                "fuse: failed to open /dev/fuse", "fuse: mount failed"})
      if (said.find(refusal) != std::string::npos)
        why_not_ = "this machine does not let smbnetfs mount through FUSE: " + last_lines(said, 3);
    return false;
  }
  // The first look into the share connects to the server.
  struct stat st {};
  return wait_for(20, [&] { return ::stat(folder().c_str(), &st) == 0 && S_ISDIR(st.st_mode); });
}

bool SmbShare::mounted() const {
  if (mount_point_.empty()) return false;
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    // id parent major:minor root MOUNT-POINT ...
    std::istringstream fields(line);
    std::string id, parent, dev, root, point;
    fields >> id >> parent >> dev >> root >> point;
    if (point == mount_point_.string()) return true;
  }
  return false;
}

void SmbShare::stop() {
  serving_ = false;
  if (mounted() && ::umount2(mount_point_.c_str(), 0) != 0) {
    // Something still stands in the share (a program left running): the
    // mount goes from view now and away once that lets go.
    ::umount2(mount_point_.c_str(), MNT_DETACH);
  }
  end_group(smbnetfs_);
  end_group(smbd_);
  std::error_code ec;
  if (!root_.empty() && !mounted()) sfs::remove_all(root_, ec);
}

}  // namespace scn
