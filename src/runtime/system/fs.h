// Files as the program names them.
//
// The program names files the way its original platform did: letters in any
// case ("S_PA.DBF", "s_pa"), backslashes as separators, and a leading
// "\vur\" meaning the folder VUR at the root of the current drive. Here the
// "drive root" is the mount point of the current folder, unless
// set_drive_root() names another folder (the machine's setting, tests and the
// demo place an installation anywhere that way).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt::fs {

// The path on this machine of a file named by the program. The default
// extension (".dbf", ".ntx", or "" for none) is added when the last part of
// the name has no extension. Every existing part of the path is matched
// without regard to letter case; parts that do not exist keep the case
// given (new files keep the program's spelling).
std::string resolve(std::string_view name, std::string_view default_ext = "");

bool exists(std::string_view name, std::string_view default_ext = "");
// Remove a file (no error when it does not exist); true when it is gone.
bool remove(std::string_view name, std::string_view default_ext = "");

// Rename a file over another (replacing it at once); false on failure.
bool rename(std::string_view from, std::string_view to, std::string_view default_ext = "");

// The current folder below the drive root, without a leading separator, with
// backslashes ("VUR" for the folder \VUR); "" at the root itself.
std::string current_dir();
// Letter of the current drive (always "C" here).
char drive_letter();
// Bytes available to the user on the current drive.
uint64_t free_space();

// Settings of the machine (handed in at the start of a run), tests and demos.
void set_drive_root(std::optional<std::string> path);
std::string drive_root();
void set_free_space(std::optional<uint64_t> bytes);

}  // namespace rt::fs
