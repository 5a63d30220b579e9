/*
 * Makes a unique folder from an mkdtemp template under the system temporary folder; the destructor
 * removes it with its contents.
 */
#include "tools/install/temp_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace install_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "zmab-install-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

}  // namespace install_test
