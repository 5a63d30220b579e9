#include "runtime/table/table_error.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace rt::db {

ErrorRecord make_error(int gen_code, int sub_code, std::string_view description, std::string_view filename,
                       int os_code) {
  ErrorRecord e;
  e.gen_code = gen_code;
  e.os_code = os_code;
  e.severity = 2;
  e.subsystem = "TABLE";
  e.sub_code = sub_code;
  e.description = std::string(description);
  e.filename = std::string(filename);
  return e;
}

void fail(ErrorRecord record) { throw TableFault{std::move(record)}; }

void fail_open(std::string_view file, int os_code, std::string_view why) {
  auto e = make_error(kErrOpen, kSubOpen, why, file, os_code);
  e.can_retry = true;  // another station may close it meanwhile
  e.can_default = true;
  fail(std::move(e));
}

void fail_create(std::string_view file, int os_code, std::string_view why) {
  auto e = make_error(kErrCreate, kSubCreate, why, file, os_code);
  e.can_retry = true;
  e.can_default = true;
  fail(std::move(e));
}

void fail_read(std::string_view file, int os_code, std::string_view why) {
  auto e = make_error(kErrRead, kSubRead, why, file, os_code);
  e.can_retry = true;
  e.can_default = true;
  fail(std::move(e));
}

void fail_damaged(std::string_view file, int sub_code, std::string_view why) {
  // Retrying reads the same bytes again, and going on without the file
  // would answer as if it held nothing: neither is offered.
  auto e = make_error(kErrDamaged, sub_code, why, file, 0);
  e.can_retry = false;
  e.can_default = false;
  fail(std::move(e));
}

void fail_write(std::string_view file, int os_code, std::string_view why) {
  auto e = make_error(kErrWrite, kSubWrite, why, file, os_code);
  e.can_retry = true;  // the user may free space and try again
  e.can_default = true;
  fail(std::move(e));
}

void fail_read_only(std::string_view file, int os_code, std::string_view what) {
  // The open stays read-only whatever the user does meanwhile, and going
  // on would show as written what was not: only "Quit".
  auto e = make_error(kErrWrite, kSubReadOnly, std::string(what) + " is read-only (somente leitura)", file, os_code);
  fail(std::move(e));
}

namespace {

// Whether a file answers to the name, in any letter case, as the program's
// names do.
bool named_anything(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (lower(e.path().filename().string()) == lower(name)) return true;
  return false;
}

}  // namespace

void fail_replaced(std::string_view file, const std::string& path, std::string_view what) {
  const bool gone = !named_anything(path);
  // Nothing is written into the old file, and the new one was never read:
  // the run must start again to open it.
  auto e = make_error(kErrWrite, kSubReplaced,
                      std::string(what) + (gone ? " was removed while open" : " was replaced while open"), file);
  fail(std::move(e));
}

bool refused_for_permission(int os_code) { return os_code == EACCES || os_code == EPERM || os_code == EROFS; }

namespace {

// A field as its layout is written: "N8", "N12.2".
std::string layout_of(char type, uint32_t len, uint32_t dec) {
  std::string layout = std::string(1, type) + std::to_string(len);
  if (dec > 0) layout += "." + std::to_string(dec);
  return layout;
}

}  // namespace

void fail_too_wide(std::string_view file, std::string_view field, char type, uint32_t len, uint32_t dec, double value) {
  // The number as it was given, not as the field would round it: 999.995
  // does not fit a field of 6 with 2 decimals, 999.99 would.
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.15g", value);
  auto e =
      make_error(kErrTooWide, kSubTooWide,
                 "field " + std::string(field) + " (" + layout_of(type, len, dec) + ") cannot hold " + shown, file, 0);
  e.can_retry = false;
  e.can_default = false;
  fail(std::move(e));
}

void fail_asterisks(std::string_view file, std::string_view field, char type, uint32_t len, uint32_t dec,
                    uint32_t recno) {
  auto e = make_error(kErrTooWide, kSubTooWide,
                      "field " + std::string(field) + " (" + layout_of(type, len, dec) + ") of record " +
                          std::to_string(recno) + " holds asterisks: a value too wide for the field",
                      file, 0);
  e.can_retry = false;
  e.can_default = false;
  fail(std::move(e));
}

}  // namespace rt::db
