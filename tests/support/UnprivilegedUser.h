// A stretch of a test run as a user who is not root, for what depends on
// file modes: root reads and writes every file whatever its mode says.
//
// Run as root, the process takes the real and effective user and group of
// "nobody" while the object lives, with the supplementary groups given (none
// unless given), and root's ids again when it goes; the saved user id stays
// root's, so that the way back is open. Run as any other user, nothing
// changes. A switch that fails ends the test program: such a test never
// passes, nor is skipped, as root.
//
// Files and folders the test makes as root before the switch must let that
// user through (a folder of mode 0755 or 0777, say).
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tv::test {

class UnprivilegedUser {
 public:
  explicit UnprivilegedUser(const std::vector<gid_t>& memberOf = {}) {
    if (::geteuid() != 0) return;
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    const int count = ::getgroups(0, nullptr);
    groups_.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count < 0 || ::getgroups(count, groups_.data()) != count) Die("getgroups");
    if (::getresgid(&real_gid_, &effective_gid_, &saved_gid_) != 0) Die("getresgid");
    if (::setgroups(memberOf.size(), memberOf.data()) != 0) Die("setgroups");
    if (::setresgid(gid, gid, static_cast<gid_t>(-1)) != 0) Die("setresgid");
    if (::setresuid(uid, uid, 0) != 0) Die("setresuid");
    if (::geteuid() == 0 || ::getuid() == 0) Die("the switch");
    switched_ = true;
  }
  ~UnprivilegedUser() {
    if (!switched_) return;
    if (::setresuid(0, 0, 0) != 0) Die("setresuid back to root");
    if (::setresgid(real_gid_, effective_gid_, saved_gid_) != 0) Die("setresgid back");
    if (::setgroups(groups_.size(), groups_.data()) != 0) Die("setgroups back");
  }
  UnprivilegedUser(const UnprivilegedUser&) = delete;
  UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

 private:
  [[noreturn]] static void Die(const char* what) {
    std::fprintf(stderr, "UnprivilegedUser: %s failed; the test cannot run as another user\n",
                 what);
    std::abort();
  }

  bool switched_ = false;
  std::vector<gid_t> groups_;
  gid_t real_gid_ = 0;
  gid_t effective_gid_ = 0;
  gid_t saved_gid_ = 0;
};

}  // namespace tv::test
