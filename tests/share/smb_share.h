// A real SMB share for one test: a Samba server (smbd) of its own, on a free
// port of 127.0.0.1, with its configuration, state and logs in a temporary
// folder and one share of a folder there; the share mounted through the
// FUSE SMB client smbnetfs on a temporary mount point, so that the files
// are reached as an office's station reaches them on a file server.
//
// smbnetfs takes the server's port only in the path:
// <mount point>/127.0.0.1:<port>/SHARE. Its byte-range locks stay on the
// client: processes on one mount see each other's, another mount or the
// server never does, so one mount plays one station.
//
// Everything started is ended when the object goes, whatever happened: the
// share unmounted, smbnetfs and smbd stopped (and, should the test process
// die first, they are told to end by the kernel).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace scn {

class SmbShare {
 public:
  SmbShare() = default;
  ~SmbShare();
  SmbShare(const SmbShare&) = delete;
  SmbShare& operator=(const SmbShare&) = delete;

  // Starts the server and mounts the share. A machine that cannot serve
  // one (not root, smbd or smbnetfs missing, no /dev/fuse, FUSE mounts
  // refused) leaves serving() false and says why in why_not(); a server or
  // a mount that should come up and does not fails the test, with their
  // logs. Call it under ASSERT_NO_FATAL_FAILURE.
  void start();
  bool serving() const { return serving_; }
  const std::string& why_not() const { return why_not_; }

  // The share as the stations see it: <mount point>/127.0.0.1:<port>/SHARE.
  std::filesystem::path folder() const;
  // The same folder on the server's side.
  std::filesystem::path served() const { return root_ / "share"; }
  int port() const { return port_; }
  // The last lines of the server's and the client's logs.
  std::string logs() const;

 private:
  bool start_server();
  bool mount();
  void stop();
  bool mounted() const;

  std::filesystem::path root_;
  std::filesystem::path mount_point_;
  int port_ = 0;
  pid_t smbd_ = -1;      // leads a process group of its own
  pid_t smbnetfs_ = -1;  // the same
  bool serving_ = false;
  std::string why_not_;
};

}  // namespace scn
