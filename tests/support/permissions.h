// Permissions as an ordinary user meets them. Root passes over a file's
// permission bits, and the tests may run as root: a piece that needs a
// read-only file or folder to refuse it runs in a child process that has
// become an ordinary user (nobody) first. The test's folder is opened to
// that user beforehand; the files the test makes read-only it makes so
// itself.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace scn {

// `tree` (a folder just under the temporary folder) and everything in it
// readable and writable by anyone but the files and folders `read_only`,
// which anyone may read and nobody write; then `body` in a child process
// as an ordinary user (within `seconds`). Checks inside the body report as
// usual.
void as_ordinary_user(const std::filesystem::path& tree, const std::vector<std::filesystem::path>& read_only,
                      double seconds, const std::function<void()>& body);

}  // namespace scn
