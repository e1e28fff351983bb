// The platform seams of the writer and the stamp job: clock, entropy,
// temporary files beside a file, atomic replacement and code-page conversion.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/CodePages.h"
#include "platform/Entropy.h"
#include "platform/Files.h"
#include "tests/support/ExtendedAttributes.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileTimes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnprivilegedUser.h"

namespace tv::platform {
namespace {

using tv::test::ReadAll;

namespace fs = std::filesystem;

TEST(ClockTest, SystemClockIsMonotonicAndCarriesTheZoneOffset) {
  const Clock& clock = SystemClock();
  const auto first = clock.MonotonicMilliseconds();
  EXPECT_GE(clock.MonotonicMilliseconds(), first);

  const char* saved = std::getenv("TZ");
  const std::string savedValue = saved ? saved : "";
  // A zone without daylight saving, so the offset is the same all year.
  ::setenv("TZ", "IST-5:30", 1);
  ::tzset();
  const LocalTime now = clock.Now();
  EXPECT_EQ(now.utcOffsetMinutes, 330);
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  if (saved)
    ::setenv("TZ", savedValue.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(ClockTest, FixedClockShowsWhatItIsSetTo) {
  FixedClock clock(12345, LocalTime{2026, 12, 12, 14, 30, 5, -300});
  EXPECT_EQ(clock.MonotonicMilliseconds(), 12345u);
  EXPECT_EQ(clock.Now().utcOffsetMinutes, -300);
  clock.SetMilliseconds(7);
  EXPECT_EQ(clock.MonotonicMilliseconds(), 7u);
}

TEST(EntropyTest, DeterministicSourceRepeatsPerSeedAndSystemSourceVaries) {
  std::vector<std::uint8_t> a(32), b(32), c(32);
  DeterministicEntropy(42).Fill(a);
  DeterministicEntropy(42).Fill(b);
  DeterministicEntropy(43).Fill(c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  std::vector<std::uint8_t> x(32), y(32);
  SystemEntropy().Fill(x);
  SystemEntropy().Fill(y);
  EXPECT_NE(x, y);
}

// A temporary file is made in the folder of the file it is made beside,
// private, under a short random name of the program's own, hidden where
// that file's name is: it fits wherever that name fits, up to the file
// system's longest.
TEST(FilesTest, TemporaryFilesAreCreatedBesideTheFileWithShortDistinctNames) {
  TempFolder folder;
  const long longest = ::pathconf(folder.Path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 12);
  const std::string longestName = std::string(static_cast<std::size_t>(longest) - 4, 'n') + ".pdf";
  const std::pair<std::string, const char*> rows[] = {
      {"doc.pdf", "vellumark-"},
      {longestName, "vellumark-"},
      {".hidden.pdf", ".vellumark-"},
  };
  for (const auto& [name, start] : rows) {
    SCOPED_TRACE(name.size());
    const std::string target = folder.Write(name, "x");
    std::set<std::string> names;
    std::vector<TemporaryFile> files;
    for (int i = 0; i < 5; ++i) {
      auto temporary = CreateTemporaryFileBeside(target);
      ASSERT_TRUE(temporary);
      const fs::path made(temporary->path);
      EXPECT_EQ(made.parent_path(), fs::path(target).parent_path());
      const std::string madeName = made.filename().string();
      EXPECT_TRUE(madeName.starts_with(start) && madeName.ends_with(".tmp")) << madeName;
      EXPECT_EQ(madeName.size(), std::string_view(start).size() + 12) << madeName;
      EXPECT_EQ(fs::status(made).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
      names.insert(madeName);
      files.push_back(std::move(*temporary));
    }
    EXPECT_EQ(names.size(), 5u);
    for (const TemporaryFile& file : files) fs::remove(file.path);
  }
}

TEST(FilesTest, AnExistingFileIsNeverOpenedAndTheAttemptsAreBounded) {
  TempFolder folder;
  const std::string target = (folder / "doc.pdf").string();
  // Every attempt draws the same name: the first creates it, the rest clash.
  DeterministicEntropy seeded(1);
  auto first = CreateTemporaryFileBeside(target, seeded);
  ASSERT_TRUE(first);
  std::fputs("keep", first->file.get());
  first->file.reset();

  class SameName : public EntropySource {
   public:
    void Fill(std::span<std::uint8_t> bytes) override {
      DeterministicEntropy(1).Fill(bytes);
      ++calls;
    }
    int calls = 0;
  } same;
  EXPECT_FALSE(CreateTemporaryFileBeside(target, same));
  EXPECT_EQ(same.calls, kMaxTemporaryNameAttempts);
  EXPECT_EQ(ReadAll(first->path), "keep");
  EXPECT_FALSE(CreateTemporaryFileBeside((folder / "missing/doc.pdf").string()));
  EXPECT_FALSE(CreateTemporaryFileBeside(""));
}

// A file written anew holds the new bytes under its name, and no temporary
// file is left beside it; where the rename cannot be made (a folder has
// that name), nothing changes, and where the folder is missing, nothing is
// made.
TEST(FilesTest, WriteFileAtomicallyPutsTheNewContentInPlace) {
  TempFolder folder;
  const std::string target = folder.Write("doc.pdf", "old");
  EXPECT_TRUE(WriteFileAtomically(target, "new"));
  EXPECT_EQ(ReadAll(target), "new");
  const std::string occupied = folder.Write("occupied/inside", "kept");
  EXPECT_FALSE(WriteFileAtomically((folder / "occupied").string(), "new"));
  EXPECT_EQ(ReadAll(occupied), "kept");
  EXPECT_FALSE(WriteFileAtomically((folder / "missing/doc.pdf").string(), "new"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

// A new content is renamed to the file a symbolic link leads to at last, so
// that the link stays; any other name is its own, a file or not; a link
// that leads round in a circle gives nothing.
TEST(FilesTest, ReplacedFileNameFollowsSymbolicLinksToTheFile) {
  TempFolder folder;
  const std::string file = folder.Write("sub/doc.pdf", "x");
  const std::string canonical = fs::canonical(file).string();
  fs::create_symlink("sub/doc.pdf", folder / "link.pdf");
  fs::create_symlink(folder / "link.pdf", folder / "sub/second.pdf");
  fs::create_symlink("loop-b", folder / "loop-a");
  fs::create_symlink("loop-a", folder / "loop-b");
  const std::string missing = (folder / "missing.pdf").string();
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {file, file},
      {(folder / "link.pdf").string(), canonical},
      {(folder / "sub/second.pdf").string(), canonical},
      {missing, missing},
      {(folder / "loop-a").string(), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, replaced] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReplacedFileName(name), replaced);
  }
}

// The folder synced is the one whose entry a rename into it changed: the
// current folder for a bare name; nothing for a folder that is not there.
TEST(FilesTest, SyncFolderOfSyncsTheFolderThatHoldsTheName) {
  TempFolder folder;
  std::ofstream(folder / "file.txt") << "not a folder";
  struct Row {
    std::string name;
    bool synced;
  };
  const Row rows[] = {
      {(folder / "doc.pdf").string(), true},
      {folder.Path() + "/", true},
      {"doc.pdf", true},
      {(folder / "missing" / "doc.pdf").string(), false},
      {(folder / "file.txt" / "doc.pdf").string(), false},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SyncFolderOf(row.name), row.synced);
  }
}

// The mode of the file of that name, set-id bits included.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// A file written anew keeps its permissions, set-gid bit too, as a file
// written over in place does; a new file is private.
TEST(FilesTest, AFileWrittenAnewKeepsItsPermissions) {
  const std::pair<std::optional<mode_t>, mode_t> rows[] = {
      {0644, 0644}, {0400, 0400}, {02640, 02640}, {std::nullopt, 0600}};
  for (const auto& [before, after] : rows) {
    SCOPED_TRACE(before.value_or(0));
    TempFolder folder;
    const std::string target = (folder / "doc.pdf").string();
    if (before) {
      folder.Write("doc.pdf", "old");
      ASSERT_EQ(::chmod(target.c_str(), *before), 0);
    }
    ASSERT_TRUE(WriteFileAtomically(target, "new"));
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(ModeOf(target), after);
  }
}

// A file written anew keeps its access list, as a file written over in place
// does: without it the mode's group bits, the list's mask, would give the
// owning group what the list gives its named users. A list the new file
// inherited from its folder's default goes where the file had none.
TEST(FilesTest, AFileWrittenAnewKeepsItsAccessList) {
  TempFolder folder;
  // Named user 3333 may read and write; the owning group only read.
  const std::string list = test::AccessList(0660, {{3333, 6}}, 4);
  if (!test::MaySetAttribute(folder.Path(), test::kAccessListAttribute, list)) {
    GTEST_SKIP() << "the temporary folder's file system keeps no access lists";
  }
  fs::create_directories(folder / "plain");
  fs::create_directories(folder / "inheriting");
  ASSERT_TRUE(test::SetAttribute((folder / "inheriting").string(),
                                 test::kDefaultAccessListAttribute,
                                 test::AccessList(0770, {{4444, 7}})));
  struct Row {
    const char* what;
    const char* folder;  // "inheriting" has a default access list
    mode_t mode;
    bool listed;  // the file has the list
  };
  const Row rows[] = {
      {"a list", "plain", 0660, true},
      {"a list, beside a default one", "inheriting", 0660, true},
      {"no list, beside a default one", "inheriting", 0640, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string target = folder.Write(std::string(row.folder) + "/doc.pdf", "old");
    ::removexattr(target.c_str(), test::kAccessListAttribute);  // one it inherited
    if (row.listed) {
      ASSERT_TRUE(test::SetAttribute(target, test::kAccessListAttribute, list));
    }
    ASSERT_EQ(::chmod(target.c_str(), row.mode), 0);
    const std::map<std::string, std::string> before = test::AttributesOf(target);
    ASSERT_EQ(before.size(), row.listed ? 1u : 0u);

    ASSERT_TRUE(WriteFileAtomically(target, "new"));
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(test::AttributesOf(target), before);
    EXPECT_EQ(ModeOf(target), row.mode);
    fs::remove(target);
  }
}

// A file written anew keeps its group where the user may give it (a member
// of it), as a file written over in place does, with its permissions,
// set-gid bit too, and access list. In a group the user is not a member of
// it is in the user's own group and gives that group no rights (none in
// its permissions, or in the access list's entry for the owning group,
// whose named entries and mask stay), nor a set-gid bit; everyone else, the
// old group among them, is given no more than that group had.
TEST(FilesTest, AFileWrittenAnewKeepsItsGroupOrGivesItNoRights) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root gives a file a group and writes as a member of another group";
  }
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // Two groups that are not the user's own: one the user is a member of.
  std::vector<gid_t> groups;
  for (gid_t id = 7777; groups.size() < 2; ++id) {
    if (id != nobody->pw_gid) groups.push_back(id);
  }
  TempFolder folder;
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
  const std::string named = "user::rw- user:3333:rw- ";
  struct Row {
    const char* what;
    bool member;  // the user is a member of the file's group
    mode_t mode;
    int listedGroup;  // the list's entry for the owning group; -1: no list
    mode_t after;
    std::string list;  // the new file's list in its short text form; empty: none
  };
  const Row rows[] = {
      {"0660, a group of the user's", true, 0660, -1, 0660, ""},
      {"set-gid, a group of the user's", true, 02660, -1, 02660, ""},
      {"access list, a group of the user's", true, 0660, 04, 0660,
       named + "group::r-- mask::rw- other::---"},
      {"0660, another group", false, 0660, -1, 0600, ""},
      {"set-gid, others read as the group, another group", false, 02664, -1, 0604, ""},
      {"others write, the group not, another group", false, 0606, -1, 0600, ""},
      {"access list, another group", false, 0664, 04, 0664,
       named + "group::--- mask::rw- other::r--"},
      {"access list, the group kept out, another group", false, 0664, 0, 0660,
       named + "group::--- mask::rw- other::---"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const gid_t group = row.member ? groups[0] : groups[1];
    const std::string target = folder.Write("doc.pdf", "old");
    ASSERT_EQ(::chown(target.c_str(), nobody->pw_uid, group), 0);
    if (row.listedGroup >= 0 &&
        !test::SetAttribute(
            target, test::kAccessListAttribute,
            test::AccessList(row.mode, {{3333, 6}}, static_cast<std::uint16_t>(row.listedGroup)))) {
      GTEST_SKIP() << "the temporary folder's file system keeps no access lists";
    }
    ASSERT_EQ(::chmod(target.c_str(), row.mode), 0);

    bool written = false;
    {
      const test::UnprivilegedUser user({groups[0]});
      written = WriteFileAtomically(target, "new");
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadAll(target), "new");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, nobody->pw_uid);
    EXPECT_EQ(status.st_gid, row.member ? group : nobody->pw_gid);
    EXPECT_EQ(status.st_mode & 07777, row.after);
    const std::map<std::string, std::string> attributes = test::AttributesOf(target);
    const auto list = attributes.find(test::kAccessListAttribute);
    EXPECT_EQ(list == attributes.end() ? "" : test::AccessListText(list->second), row.list);
    EXPECT_EQ(attributes.size(), row.list.empty() ? 0u : 1u);
    fs::remove(target);
  }
}

// Replaces the file by a new one holding "new", which takes the file's
// owner, attributes and mode from the file held open: how that ended, and
// the new file's name when nothing was renamed.
std::pair<Replaced, std::string> ReplaceTakingOwner(const std::string& target) {
  std::optional<LockedFile> held;
  EXPECT_EQ(LockedFile::Open(target.c_str(), LockedFile::Kind::kShared, held), LockedOpen::kOpened);
  std::optional<TemporaryFile> temporary = CreateTemporaryFileBeside(target);
  EXPECT_TRUE(temporary);
  if (!held || !temporary) return {Replaced::kFailed, ""};
  std::fputs("new", temporary->file.get());
  temporary->file.reset();
  Replaced replaced = held->GiveOwnerAttributesAndModeTo(temporary->path);
  if (replaced == Replaced::kDone && std::rename(temporary->path.c_str(), target.c_str()) != 0) {
    replaced = Replaced::kFailed;
  }
  return {replaced, temporary->path};
}

// A file replaced taking its owner keeps every extended attribute, its
// access list included, and its permissions, set-gid bit too (an access
// list written sets the permission bits; the permissions set the list's
// mask). A new file made in a folder with a default access list inherits
// one, which it loses where the file it replaces had none.
TEST(FilesTest, AFileReplacedTakingItsOwnerKeepsItsAttributesAndAccessList) {
  TempFolder folder;
  if (!test::SetAttribute(folder.Write("probe", ""), "user.probe", "x")) {
    GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
  }
  fs::create_directories(folder / "inheriting");
  ASSERT_TRUE(test::SetAttribute((folder / "inheriting").string(),
                                 test::kDefaultAccessListAttribute,
                                 test::AccessList(0750, {{3333, 7}})));
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  Attributes many{{"user.large", std::string(2000, 'L')}};
  for (int i = 0; i < 24; ++i) many.emplace_back("user.n" + std::to_string(i), std::to_string(i));
  struct Row {
    const char* what;
    mode_t mode;
    Attributes attributes;
    const char* folder;  // "inheriting" has a default access list
  };
  const Row rows[] = {
      {"none", 0640, {}, "plain"},
      {"a plain attribute", 0640, {{"user.note", "checked"}}, "plain"},
      {"an access list",
       0640,
       {{test::kAccessListAttribute, test::AccessList(0640, {{3333, 4}})}},
       "plain"},
      {"both, set-gid",
       02750,
       {{test::kAccessListAttribute, test::AccessList(0750, {{3333, 6}})}, {"user.note", ""}},
       "plain"},
      {"many, one large", 0600, many, "plain"},
      {"none, beside a default access list", 0640, {}, "inheriting"},
      {"an access list, beside a default one",
       0604,
       {{test::kAccessListAttribute, test::AccessList(0604, {{4444, 5}})}},
       "inheriting"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string target = folder.Write(std::string(row.folder) + "/doc.pdf", "old");
    ::removexattr(target.c_str(), test::kAccessListAttribute);  // one it inherited
    for (const auto& [name, value] : row.attributes) {
      ASSERT_TRUE(test::SetAttribute(target, name, value)) << name;
    }
    ASSERT_EQ(::chmod(target.c_str(), row.mode), 0);
    const std::map<std::string, std::string> before = test::AttributesOf(target);
    ASSERT_EQ(before.size(), row.attributes.size());

    EXPECT_EQ(ReplaceTakingOwner(target).first, Replaced::kDone);
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(test::AttributesOf(target), before);
    EXPECT_EQ(ModeOf(target), row.mode);
    fs::remove(target);
  }
}

// Run as root: a trusted.* attribute is carried, a file capability is not
// (it vouches for the program the file held; an append drops it too). A
// user who may not set an attribute the file has (a security.* one that is
// no label) replaces nothing, and the file keeps its bytes and attributes.
TEST(FilesTest, AFileIsReplacedOnlyWithTheAttributesItMayTake) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root sets trusted and security attributes";
  TempFolder folder;
  // Revision 2 of a file capability: CAP_NET_BIND_SERVICE permitted.
  std::string capability("\x00\x00\x00\x02\x00\x04\x00\x00", 8);
  capability.append(12, '\0');
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"trusted.note", "probe"},
                                    {"security.tv-note", "probe"},
                                    {"security.capability", capability}}) {
    if (!test::MaySetAttribute(folder.Path(), name, value)) {
      GTEST_SKIP() << "the system does not let this process set " << name
                   << " (root without CAP_SYS_ADMIN or CAP_SETFCAP, or a file system without)";
    }
  }
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
  const std::string kept = folder.Write("kept.pdf", "old");
  ASSERT_TRUE(test::SetAttribute(kept, "security.capability", capability));
  ASSERT_TRUE(test::SetAttribute(kept, "trusted.note", "kept"));
  ASSERT_TRUE(test::SetAttribute(kept, "user.note", "kept"));
  EXPECT_EQ(ReplaceTakingOwner(kept).first, Replaced::kDone);
  EXPECT_EQ(ReadAll(kept), "new");
  EXPECT_EQ(test::AttributesOf(kept),
            (std::map<std::string, std::string>{{"trusted.note", "kept"}, {"user.note", "kept"}}));

  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string refused = folder.Write("refused.pdf", "old");
  ASSERT_TRUE(test::SetAttribute(refused, "security.tv-note", "root's"));
  ASSERT_TRUE(test::SetAttribute(refused, "user.note", "kept"));
  ASSERT_EQ(::chown(refused.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const std::map<std::string, std::string> before = test::AttributesOf(refused);
  std::pair<Replaced, std::string> replaced;
  {
    const test::UnprivilegedUser user;
    replaced = ReplaceTakingOwner(refused);
  }
  EXPECT_EQ(replaced.first, Replaced::kAttributesNotKept);
  EXPECT_EQ(ReadAll(refused), "old");
  EXPECT_EQ(test::AttributesOf(refused), before);
  EXPECT_TRUE(fs::exists(replaced.second));  // the caller removes it
}

// The attribute lists the tests compare hold what the tests set and the
// code carried, not a label the system gives every file (as SELinux does):
// such a label, set here as the system would, is left out; the tests' own
// security.* attributes and a file capability are not.
TEST(FilesTest, AttributeListsLeaveOutTheLabelsTheSystemGivesEveryFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root sets security attributes";
  TempFolder folder;
  const std::string file = folder.Write("labelled.pdf", "x");
  if (!test::SetAttribute(file, "user.note", "kept")) {
    GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
  }
  if (!test::MaySetAttribute(folder.Path(), "security.tv-note", "probe")) {
    GTEST_SKIP() << "the system does not let this process set security.* attributes (root "
                    "without CAP_SYS_ADMIN)";
  }
  ASSERT_TRUE(test::SetAttribute(file, "security.tv-note", "the test's own"));
  // Refused where the system labels files itself: the file has its label then.
  static_cast<void>(
      test::SetAttribute(file, "security.selinux", "system_u:object_r:user_tmp_t:s0"));
  EXPECT_EQ(test::AttributesOf(file),
            (std::map<std::string, std::string>{{"security.tv-note", "the test's own"},
                                                {"user.note", "kept"}}));
}

// A held file gives a copy its own owner, attributes and mode, read
// through the file it holds: once its name names another file (a link to
// one put in its place), the copy still takes them from the held file.
TEST(FilesTest, AHeldFileGivesACopyWhatItHasWhateverItsNameNamesByNow) {
  TempFolder folder;
  const std::string path = folder.Write("doc.pdf", "old");
  if (!test::SetAttribute(path, "user.note", "held")) {
    GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
  }
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::optional<LockedFile> held;
  ASSERT_EQ(LockedFile::Open(path.c_str(), LockedFile::Kind::kShared, held), LockedOpen::kOpened);
  const std::string moved = (folder / "moved.pdf").string();
  ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
  const std::string other = folder.Write("other.pdf", "other");
  ASSERT_TRUE(test::SetAttribute(other, "user.note", "another's"));
  ASSERT_EQ(::chmod(other.c_str(), 0604), 0);
  fs::create_symlink("other.pdf", path);

  std::optional<TemporaryFile> copy = CreateTemporaryFileBeside(moved);
  ASSERT_TRUE(copy);
  copy->file.reset();
  EXPECT_EQ(held->GiveOwnerAttributesAndModeTo(copy->path), Replaced::kDone);
  EXPECT_EQ(test::AttributesOf(copy->path),
            (std::map<std::string, std::string>{{"user.note", "held"}}));
  EXPECT_EQ(ModeOf(copy->path), mode_t{0640});
}

TEST(FilesTest, LockedFilesMeetAsTheirKindsSay) {
  TempFolder folder;
  const std::string path = (folder / "doc.pdf").string();
  std::ofstream(path) << "0123456789";
  std::optional<LockedFile> update;
  ASSERT_EQ(LockedFile::Open(path.c_str(), LockedFile::Kind::kExclusive, update),
            LockedOpen::kOpened);
  // An update excludes every other open under a lock, in this process too;
  // shared opens exclude an update and not each other.
  std::optional<LockedFile> other;
  EXPECT_EQ(LockedFile::Open(path.c_str(), LockedFile::Kind::kExclusive, other),
            LockedOpen::kInUse);
  EXPECT_EQ(LockedFile::Open(path.c_str(), LockedFile::Kind::kShared, other), LockedOpen::kInUse);
  EXPECT_FALSE(other);
  // The lock outlives a stream made from it.
  OwnedFile stream = update->Stream("r+b");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(CloseFile(stream));
  EXPECT_EQ(LockedFile::Open(path.c_str(), LockedFile::Kind::kShared, other), LockedOpen::kInUse);
  update.reset();
  std::optional<LockedFile> reader;
  ASSERT_EQ(LockedFile::Open(path.c_str(), LockedFile::Kind::kShared, reader),
            LockedOpen::kOpened);
  EXPECT_EQ(LockedFile::Open(path.c_str(), LockedFile::Kind::kShared, other), LockedOpen::kOpened);
  EXPECT_EQ(LockedFile::Open(path.c_str(), LockedFile::Kind::kExclusive, update),
            LockedOpen::kInUse);
  // What is no regular file does not open.
  EXPECT_EQ(LockedFile::Open(folder.Path().c_str(), LockedFile::Kind::kShared, other),
            LockedOpen::kFailed);
  EXPECT_EQ(LockedFile::Open((folder / "missing").c_str(), LockedFile::Kind::kShared, other),
            LockedOpen::kFailed);
}

TEST(FilesTest, ALockedFileTellsWhetherItsNameStillNamesItAsItLeftIt) {
  TempFolder folder;
  const std::string path = (folder / "doc.pdf").string();
  std::ofstream(path) << "0123456789";
  std::optional<LockedFile> file;
  ASSERT_EQ(LockedFile::Open(path.c_str(), LockedFile::Kind::kExclusive, file),
            LockedOpen::kOpened);
  EXPECT_TRUE(file->Unchanged(10));
  EXPECT_FALSE(file->Unchanged(9));
  EXPECT_FALSE(file->Appended());
  EXPECT_TRUE(file->TakeBack());  // nothing to take back
  EXPECT_EQ(file->Append("abc", 3), 3u);
  EXPECT_TRUE(file->Appended());
  EXPECT_TRUE(file->Unchanged(13));
  EXPECT_TRUE(file->Sync());
  EXPECT_TRUE(file->TakeBack());
  EXPECT_EQ(ReadAll(path), "0123456789");
  // Another file renamed over the name: this one is no longer what it names,
  // and taking back what was appended to this one leaves the other alone.
  EXPECT_EQ(file->Append("abc", 3), 3u);
  const std::string other = (folder / "other.pdf").string();
  std::ofstream(other) << "abcd";
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  EXPECT_FALSE(file->Unchanged(13));
  EXPECT_TRUE(file->TakeBack());
  EXPECT_EQ(ReadAll(path), "abcd");
  fs::remove(path);
  EXPECT_FALSE(file->Unchanged(10));
}

// An update takes the digest of what its file held when opened, and appends
// only to those bytes: another program's rewrite that leaves size and times
// as they were (within the same second, on a file system that keeps whole
// seconds) is seen by them alone. Bytes appended after them keep it; a file
// rewritten or cut is no longer the one opened, and gets nothing.
TEST(FilesTest, ALockedFileIsAppendedToOnlyWhileItHoldsTheBytesItWasOpenedWith) {
  struct Case {
    const char* what;
    std::string other;  // what another program writes over the file; empty: nothing
    bool holds;
  };
  const Case cases[] = {
      {"left alone", "", true},
      {"a byte rewritten, size and times kept", "0123X56789", false},
      {"cut, times kept", "01234", false},
  };
  TempFolder folder;
  const std::string path = (folder / "doc.pdf").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path) << "0123456789";
    std::optional<LockedFile> file;
    ASSERT_EQ(LockedFile::Open(path.c_str(), LockedFile::Kind::kExclusive, file),
              LockedOpen::kOpened);
    EXPECT_FALSE(file->HoldsOpenedBytes());  // no digest taken
    ASSERT_TRUE(file->TakeOpenedDigest());
    if (!c.other.empty()) {
      struct stat seen {};
      ASSERT_EQ(::stat(path.c_str(), &seen), 0);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << c.other;
      const timespec times[2] = {seen.st_atim, seen.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    EXPECT_EQ(file->HoldsOpenedBytes(), c.holds);
    EXPECT_EQ(file->Append("abc", 3), c.holds ? 3u : 0u);
    EXPECT_EQ(file->HoldsOpenedBytes(), c.holds);
    EXPECT_EQ(ReadAll(path), c.holds ? "0123456789abc" : c.other);
    EXPECT_EQ(file->Appended(), c.holds);
  }
}

// A name is the file itself, or a symbolic link that leads to it: only the
// first is the file a rename over that name would replace.
TEST(FilesTest, ALockedFileTellsANameOfItsOwnFromALinkToIt) {
  TempFolder folder;
  const std::string path = (folder / "real.pdf").string();
  const std::string moved = (folder / "moved.pdf").string();
  const std::string link = (folder / "link.pdf").string();
  std::ofstream(path) << "0123456789";
  fs::create_symlink("real.pdf", link);
  std::optional<LockedFile> file;
  ASSERT_EQ(LockedFile::Open(link.c_str(), LockedFile::Kind::kExclusive, file),
            LockedOpen::kOpened);
  EXPECT_TRUE(file->Names(link.c_str()));
  EXPECT_FALSE(file->NamesItself(link.c_str()));
  EXPECT_TRUE(file->NamesItself(path.c_str()));
  // The file moves, and a link to it takes its old name.
  ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
  fs::create_symlink("moved.pdf", path);
  EXPECT_TRUE(file->Names(path.c_str()));
  EXPECT_FALSE(file->NamesItself(path.c_str()));
  EXPECT_TRUE(file->NamesItself(moved.c_str()));
  // Still the file of the name it was opened by, through both links (a
  // job's own look at it also compares its change time, which a move sets
  // on some file systems and not on others).
  EXPECT_TRUE(file->Names(link.c_str()));
}

// Writes the bytes over the file of that name from `at`, within its size,
// and sets its times back to what they were: all that size and
// modification time show of a rewrite within the same second on a file
// system that keeps whole seconds. Its change time moves.
void RewriteKeepingTimes(const std::string& name, std::int64_t at, const std::string& bytes) {
  struct stat seen {};
  ASSERT_EQ(::stat(name.c_str(), &seen), 0);
  ASSERT_LE(at + static_cast<std::int64_t>(bytes.size()), seen.st_size);
  {
    std::fstream file(name, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(at);
    file << bytes;
  }
  ASSERT_TRUE(tv::test::SetTimesBack(name, seen));
}

// The file of that name holding "0123456789", opened for an update with the
// digest of those bytes taken; nothing when it did not open so.
std::optional<LockedFile> OpenedForUpdate(const std::string& path) {
  std::ofstream(path) << "0123456789";
  std::optional<LockedFile> file;
  if (LockedFile::Open(path.c_str(), LockedFile::Kind::kExclusive, file) != LockedOpen::kOpened ||
      !file->TakeOpenedDigest()) {
    file.reset();
  }
  return file;
}

// How another program writes a file: a whole write at once; a change that
// starts before one of the appends' writes and ends right after it (cp opens
// the file emptied, then writes its bytes); a cut; bytes appended; bytes
// written in place, its size and times kept.
struct OtherWriter {
  std::string content;  // what it writes; empty: cuts the file to 4 bytes
  bool appends = false;
  std::int64_t at = -1;  // where it writes in place, its times kept; -1: not in place
  int descriptor = -1;   // the file it opened emptied and writes later

  void Change(const std::string& name) const {
    if (at >= 0) {
      RewriteKeepingTimes(name, at, content);
    } else if (appends) {
      std::ofstream(name, std::ios::binary | std::ios::app) << content;
    } else if (content.empty()) {
      ASSERT_EQ(::truncate(name.c_str(), 4), 0);
    } else {
      std::ofstream(name, std::ios::binary | std::ios::trunc) << content;
    }
  }
  void OpenEmptied(const std::string& name) {
    descriptor = ::open(name.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(descriptor, 0);
  }
  void WriteOpened() {
    ASSERT_EQ(::write(descriptor, content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    ::close(std::exchange(descriptor, -1));
  }
};

// Another program cuts, rewrites or appends to the file while it is
// appended to: between two appends, after an append looked at the file and
// before its bytes reach the system, across one of its writes, or right
// after one. Its change shows in the size or the times (the change time
// too, where size and modification time were kept) at the next look, and
// nothing more is appended; no hole is made. Taking back leaves the file
// exactly as the other program made it: a write that landed after its
// change is cut, and so is every write of the appends still where it
// landed at the end, while bytes the other program wrote after the
// appends' stay, with these ahead of them. A change made after the last
// look and before the write, or before the file is looked at after it,
// that keeps size and times shows in the bytes alone: the later appends
// land, and taking back cuts them with the earlier ones still intact.
TEST(FilesTest, ALockedFileChangedByAnotherIsNeitherPaddedNorCut) {
  enum class When { kBetweenAppends, kBeforeAWrite, kAcrossAWrite, kAfterAWrite };
  struct Case {
    const char* what;
    When when;
    OtherWriter other;
    bool laterLand;  // the appends after the change land, unseen
    bool back;       // taking back leaves the file at the size it was opened with
    std::string expected;
  };
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const Case cases[] = {
      {"cut between appends", When::kBetweenAppends, {}, false, false, "0123"},
      {"rewritten between appends", When::kBetweenAppends, {alphabet}, false, false, alphabet},
      {"appended to between appends", When::kBetweenAppends, {"%appended\n", true}, false, false,
       "0123456789abc%appended\n"},
      {"cut before a write", When::kBeforeAWrite, {}, false, false, "0123"},
      {"rewritten shorter before a write", When::kBeforeAWrite, {"abcd"}, false, false, "abcd"},
      {"rewritten longer before a write", When::kBeforeAWrite, {alphabet}, false, false,
       alphabet},
      {"appended to before a write", When::kBeforeAWrite, {"%appended\n", true}, false, false,
       "0123456789abc%appended\n"},
      {"copied over across a write", When::kAcrossAWrite, {alphabet}, false, false, alphabet},
      {"cut right after a write", When::kAfterAWrite, {}, false, false, "0123"},
      {"rewritten right after a write", When::kAfterAWrite, {"abcd"}, false, false, "abcd"},
      {"appended to right after a write", When::kAfterAWrite, {"%appended\n", true}, false,
       false, "0123456789abcdef%appended\n"},
      {"first bytes rewritten, times kept, between appends", When::kBetweenAppends,
       {"X", false, 3}, false, true, "012X456789"},
      {"first bytes rewritten, times kept, before a write", When::kBeforeAWrite, {"X", false, 3},
       true, true, "012X456789"},
      {"appended bytes rewritten, times kept, between appends", When::kBetweenAppends,
       {"   ", false, 10}, false, false, "0123456789   "},
      {"appended bytes rewritten, times kept, before a write", When::kBeforeAWrite,
       {"   ", false, 10}, true, false, "0123456789   "},
      {"appended bytes rewritten, times kept, right after a write", When::kAfterAWrite,
       {"   ", false, 13}, true, false, "0123456789abc   "},
      {"rewritten whole at its size, times kept, right after a write", When::kAfterAWrite,
       {"ABCDEFGHIJKLMNOP", false, 0}, true, false, "ABCDEFGHIJKLMNOP"},
  };
  TempFolder folder;
  const std::string path = (folder / "doc.pdf").string();
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<LockedFile> file = OpenedForUpdate(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Append("abc", 3), 3u);
    const auto change = [&c](const std::string& name) { c.other.Change(name); };
    switch (c.when) {
      case When::kBetweenAppends:
        change(path);
        break;
      case When::kBeforeAWrite:
        LockedFile::SetBeforeAppendHookForTesting(change);
        break;
      case When::kAcrossAWrite:
        LockedFile::SetBeforeAppendHookForTesting(
            [&c](const std::string& name) { c.other.OpenEmptied(name); });
        LockedFile::SetAfterWriteHookForTesting([&c](const std::string&) { c.other.WriteOpened(); });
        break;
      case When::kAfterAWrite:
        LockedFile::SetAfterWriteHookForTesting(change);
        break;
    }
    EXPECT_EQ(file->Append("def", 3), c.laterLand ? 3u : 0u);
    LockedFile::SetBeforeAppendHookForTesting(nullptr);
    LockedFile::SetAfterWriteHookForTesting(nullptr);
    EXPECT_EQ(file->Append("ghi", 3), c.laterLand ? 3u : 0u);
    EXPECT_TRUE(file->Appended());
    EXPECT_EQ(file->Unchanged(file->Size().value_or(-1)), c.laterLand);
    EXPECT_FALSE(file->HoldsOpenedAndAppendedBytes());
    EXPECT_EQ(file->TakeBack(), c.back);
    EXPECT_EQ(ReadAll(path), c.expected);
  }
}

// Taking back cuts exactly the appends' own bytes at the end of the file:
// the writes that end it, one after another, each still where it landed and
// holding what it wrote, whatever the bytes before them hold and whatever
// the times say. Where another program's bytes are in place of the last
// write's or after it (a file cut within a write, say), nothing is cut;
// where they are in place of an earlier write's, only the writes after it
// go. Only a file as the appends left it holds their bytes.
TEST(FilesTest, ALockedFileTakesBackExactlyItsOwnBytesAtItsEnd) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;  // null: none
    bool holds;  // the opened and the appended bytes, as they were, and no more
    bool back;   // taken back to the size it was opened with
    std::string expected;
  };
  const auto cutTo = [](off_t size) {
    return [size](const std::string& name) { ASSERT_EQ(::truncate(name.c_str(), size), 0); };
  };
  const auto timesKept = [](std::int64_t at, std::string bytes) {
    return [at, bytes](const std::string& name) { RewriteKeepingTimes(name, at, bytes); };
  };
  const Case cases[] = {
      {"left alone", nullptr, true, true, "0123456789"},
      {"its times moved, its bytes as they were",
       [](const std::string& name) {
         ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), nullptr, 0), 0);
       },
       true, true, "0123456789"},
      {"cut where the first write ended", cutTo(13), false, true, "0123456789"},
      {"cut to the bytes it was opened with", cutTo(10), false, true, "0123456789"},
      {"cut within a write", cutTo(14), false, false, "0123456789abcd"},
      {"cut into the bytes it was opened with", cutTo(5), false, false, "01234"},
      {"an opened byte rewritten, times kept", timesKept(3, "X"), false, true, "012X456789"},
      {"a byte of the first write rewritten, times kept", timesKept(11, " "), false, false,
       "0123456789a c"},
      {"a byte of the last write rewritten, times kept", timesKept(14, " "), false, false,
       "0123456789abcd f"},
      {"rewritten whole at its size, times kept", timesKept(0, "ABCDEFGHIJKLMNOP"), false, false,
       "ABCDEFGHIJKLMNOP"},
      {"appended to", [](const std::string& name) { std::ofstream(name, std::ios::app) << "+"; },
       false, false, "0123456789abcdef+"},
  };
  TempFolder folder;
  const std::string path = (folder / "doc.pdf").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<LockedFile> file = OpenedForUpdate(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Append("abc", 3), 3u);
    ASSERT_EQ(file->Append("def", 3), 3u);
    EXPECT_TRUE(file->HoldsOpenedAndAppendedBytes());
    if (c.change) c.change(path);
    EXPECT_EQ(file->HoldsOpenedAndAppendedBytes(), c.holds);
    EXPECT_EQ(file->TakeBack(), c.back);
    EXPECT_EQ(ReadAll(path), c.expected);
    EXPECT_EQ(file->Appended(), !c.back);
  }
}

// Another program's change that keeps size and modification time shows in
// the change time: a file rewritten so, or given its permissions again, is
// no longer as the job left it, and nothing more is appended to it.
TEST(FilesTest, ALockedFileSeesAChangeThatOnlyItsChangeTimeShows) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
  };
  const Case cases[] = {
      {"rewritten, times kept", [](const std::string& name) { RewriteKeepingTimes(name, 0, "9"); }},
      {"its permissions set again",
       [](const std::string& name) {
         struct stat seen {};
         ASSERT_EQ(::stat(name.c_str(), &seen), 0);
         ASSERT_EQ(::chmod(name.c_str(), seen.st_mode & 07777), 0);
         ASSERT_TRUE(tv::test::SetTimesBack(name, seen));
       }},
  };
  TempFolder folder;
  const std::string path = (folder / "doc.pdf").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<LockedFile> file = OpenedForUpdate(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Append("abc", 3), 3u);
    EXPECT_TRUE(file->Unchanged(13));
    c.change(path);
    EXPECT_FALSE(file->Unchanged(13));
    EXPECT_EQ(file->Append("def", 3), 0u);
    EXPECT_EQ(fs::file_size(path), 13u);
  }
}

TEST(CodePagesTest, ConvertsBetweenUnicodeAnsiAndCjkCodePages) {
  struct Case {
    const char* what;
    std::string utf8;
    CodePage page;
    std::string encoded;
  };
  const Case cases[] = {
      {"euro sign in CP1252", "\xE2\x82\xAC", CodePage::kWindows1252, "\x80"},
      {"e acute in CP1252", "\xC3\xA9", CodePage::kWindows1252, "\xE9"},
      {"UTF-16BE", "A\xC3\xA9", CodePage::kUtf16BigEndian,
       std::string("\x00"
                   "A\x00\xE9",
                   4)},
      {"UTF-16LE", "A", CodePage::kUtf16LittleEndian, std::string("A\x00", 2)},
      {"Japanese in CP932", "\xE6\x97\xA5\xE6\x9C\xAC", CodePage::kShiftJis, "\x93\xFA\x96\x7B"},
      {"Chinese in CP936", "\xE4\xB8\xAD\xE6\x96\x87", CodePage::kGbk, "\xD6\xD0\xCE\xC4"},
      {"Korean in CP949", "\xED\x95\x9C", CodePage::kKorean, "\xC7\xD1"},
      {"Chinese in CP950", "\xE4\xB8\xAD\xE6\x96\x87", CodePage::kBig5, "\xA4\xA4\xA4\xE5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertCodePage(c.utf8, CodePage::kUtf8, c.page), c.encoded) << c.what;
    EXPECT_EQ(ConvertCodePage(c.encoded, c.page, CodePage::kUtf8), c.utf8) << c.what;
  }
  // Long text passes through the fixed chunk in several rounds.
  const std::string longText(5000, 'x');
  EXPECT_EQ(ConvertCodePage(longText, CodePage::kUtf8, CodePage::kUtf16BigEndian)->size(), 10000u);
}

TEST(CodePagesTest, InvalidOrUnrepresentableTextIsRefused) {
  EXPECT_FALSE(ConvertCodePage("\xC3", CodePage::kUtf8, CodePage::kUtf16BigEndian));
  EXPECT_FALSE(ConvertCodePage("\xFF\xFE", CodePage::kUtf8, CodePage::kWindows1252));
  EXPECT_FALSE(ConvertCodePage("\xE6\x97\xA5", CodePage::kUtf8, CodePage::kWindows1252));
  EXPECT_EQ(ConvertCodePage("", CodePage::kUtf8, CodePage::kGbk), "");
}

}  // namespace
}  // namespace tv::platform
