/*
 * Maps the program's file names onto paths on this machine. Backslashes become slashes, and a
 * leading separator starts at the drive root, which is a configured folder or the mount point of
 * the working folder. Each existing part is matched without regard to case, by listing its folder
 * when the exact spelling is absent. exists, remove and rename act on the resolved path.
 * current_dir gives the working folder relative to the drive root.
 */
#include "runtime/system/fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "runtime/platform.h"

namespace rt::fs {
namespace {

std::string cwd() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return ".";
  return buf;
}

// The mount point that holds path: walk up while the device stays the same.
std::string mount_point(const std::string& path) {
  // When path cannot be stat'ed the answer is "/"; otherwise the walk stops at the first parent on
  // another device.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "/";
  std::filesystem::path p = path;
  while (p.has_parent_path() && p.parent_path() != p) {
    struct stat up {};
    if (stat(p.parent_path().c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
    p = p.parent_path();
  }
  return p.string();
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII letters are folded; any other byte must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The entry of dir whose name matches part without regard to case.
std::string match_entry(const std::string& dir, const std::string& part) {
  std::string exact = dir + "/" + part;
  struct stat st {};
  // The exact spelling is tried first, so the folder is listed only on a miss; with no match the
  // given spelling is kept.
  if (lstat(exact.c_str(), &st) == 0) return part;
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return part;
  std::string found = part;
  while (dirent* e = readdir(d)) {
    if (same_name(e->d_name, part)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string drive_root() {
  if (const auto& root = platform().drive_root) return *root;
  return mount_point(cwd());
}

void set_drive_root(std::optional<std::string> path) {
  if (path) path = std::filesystem::absolute(*path).lexically_normal().string();
  platform().drive_root = std::move(path);
}

std::string resolve(std::string_view name, std::string_view default_ext) {
  std::string n(name);
  for (auto& c : n)
    if (c == '\\') c = '/';
  std::string base;
  if (!n.empty() && n[0] == '/') {
    base = drive_root();
    n.erase(0, 1);
  } else {
    base = cwd();
  }
  // Normalised so that joining with "/" never doubles it; the root becomes empty, so "/" plus
  // "S_PA" gives "/S_PA".
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base.clear();

  std::vector<std::string> parts;
  size_t start = 0;
  // With <=, the text after the last slash is read too; empty and "." parts are dropped.
  while (start <= n.size()) {
    size_t slash = n.find('/', start);
    if (slash == std::string::npos) slash = n.size();
    std::string part = n.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  // Only a last part without a dot takes the extension: "s_pa" with ".dbf" becomes "s_pa.dbf".
  if (!parts.empty() && !default_ext.empty() && parts.back().find('.') == std::string::npos) {
    parts.back() += std::string(default_ext);
  }
  std::string path = base;
  for (const auto& part : parts) {
    if (part == "..") {
      auto pos = path.rfind('/');
      // ".." drops the last component, and above the root the path becomes empty, which is
      // returned as "/".
      path.resize(pos == std::string::npos ? 0 : pos);
      continue;
    }
    const std::string entry = match_entry(path, part);
    path.push_back('/');
    path.append(entry);
  }
  return path.empty() ? "/" : path;
}

bool exists(std::string_view name, std::string_view default_ext) {
  struct stat st {};
  return stat(resolve(name, default_ext).c_str(), &st) == 0;
}

bool remove(std::string_view name, std::string_view default_ext) {
  std::string p = resolve(name, default_ext);
  ::unlink(p.c_str());
  struct stat st {};
  // Success means the file is gone afterwards, so a name that never existed counts as removed.
  return stat(p.c_str(), &st) != 0;
}

bool rename(std::string_view from, std::string_view to, std::string_view default_ext) {
  return ::rename(resolve(from, default_ext).c_str(), resolve(to, default_ext).c_str()) == 0;
}

std::string current_dir() {
  std::string root = drive_root();
  std::string here = cwd();
  std::string rel;
  // A root of "/" would prefix every path, so it is left out; e.g. root /mnt/c and working folder
  // /mnt/c/VUR give "VUR".
  if (root != "/" && here.size() >= root.size() && here.compare(0, root.size(), root) == 0) {
    rel = here.substr(root.size());
    if (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
  } else {
    rel = here.substr(1);
  }
  for (auto& c : rel)
    if (c == '/') c = '\\';
  return rel;
}

char drive_letter() { return 'C'; }

uint64_t free_space() {
  if (const auto free = platform().free_space) return *free;
  struct statvfs s {};
  if (statvfs(".", &s) != 0) return 0;
  // Blocks available to an unprivileged user, times the fragment size.
  return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

void set_free_space(std::optional<uint64_t> bytes) { platform().free_space = bytes; }

}  // namespace rt::fs
