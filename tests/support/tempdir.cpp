/*
 * Makes a uniquely named folder under the system temp directory, then makes it, or a sub-folder of
 * it, both the current folder and the runtime's drive root; the destructor undoes all three in
 * reverse order.
 */
#include "support/tempdir.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "runtime/system/fs.h"

namespace scn {

TempDir::TempDir(const std::string& subfolder) : previous_(std::filesystem::current_path()) {
  std::random_device rd;
  root_ =
      std::filesystem::temp_directory_path() / ("zmab-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(root_);
  here_ = subfolder.empty() ? root_ : root_ / subfolder;
  std::filesystem::create_directories(here_);
  std::filesystem::current_path(here_);
  rt::fs::set_drive_root(root_.string());
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overloads keep the destructor from throwing, and the old folder is restored
  // before removal so the process never stands in a deleted folder.
  std::filesystem::current_path(previous_, ec);
  rt::fs::set_drive_root(std::nullopt);
  std::filesystem::remove_all(root_, ec);
}

std::string TempDir::read(const std::string& relative) const {
  std::ifstream in(here_ / relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace scn
