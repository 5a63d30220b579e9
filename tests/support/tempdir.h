// A temporary folder for a test, made the current folder while it lives.
#pragma once

#include <filesystem>
#include <string>

namespace scn {

class TempDir {
 public:
  // With a sub-folder name (e.g. "VUR"), that sub-folder is created and made
  // current, and the temporary folder plays the drive root.
  explicit TempDir(const std::string& subfolder = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& here() const { return here_; }
  std::string read(const std::string& relative) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path here_;
  std::filesystem::path previous_;
};

}  // namespace scn
