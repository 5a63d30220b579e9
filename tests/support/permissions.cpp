/*
 * Opens a test's folder to every user when the test runs as root, and makes the listed paths
 * read-only. It then runs the body in a timed child that first drops to an unprivileged user id
 * when root, so permission bits hold as they would for an ordinary user.
 */
#include "support/permissions.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "support/child.h"

namespace scn {
namespace sfs = std::filesystem;

void as_ordinary_user(const sfs::path& tree, const std::vector<sfs::path>& read_only, double seconds,
                      const std::function<void()>& body) {
  const bool root = ::geteuid() == 0;
  if (root) {
    const auto files = sfs::perms::owner_read | sfs::perms::owner_write | sfs::perms::group_read |
                       sfs::perms::group_write | sfs::perms::others_read | sfs::perms::others_write;
    // The tree's own root gets every bit here, since the recursive walk visits only what lies
    // inside it.
    sfs::permissions(tree, sfs::perms::all);
    for (const auto& e : sfs::recursive_directory_iterator(tree))
      sfs::permissions(e.path(), e.is_directory() ? sfs::perms::all : files);
  }
  for (const auto& p : read_only) {
    // Folders keep their execute bits so they can still be entered and listed.
    const auto kept = sfs::is_directory(p) ? sfs::perms::owner_exec | sfs::perms::group_exec | sfs::perms::others_exec
                                           : sfs::perms::none;
    sfs::permissions(p, sfs::perms::owner_read | sfs::perms::group_read | sfs::perms::others_read | kept);
  }
  within(seconds, [&] {
    if (root) {
      constexpr uid_t kNobody = 65534;
      ASSERT_EQ(::setgroups(0, nullptr), 0);
      ASSERT_EQ(::setresgid(kNobody, kNobody, kNobody), 0);
      ASSERT_EQ(::setresuid(kNobody, kNobody, kNobody), 0);
    }
    body();
  });
}

}  // namespace scn
