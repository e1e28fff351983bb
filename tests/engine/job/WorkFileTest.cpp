// The work file of a stamp job (and of a raw update) when jobs meet or are
// cut short: a second job on the file, in another process or this one, fails
// to open and changes nothing; a file replaced, cut or removed under a job
// fails the job and keeps what the others made of it; Close reports success
// only once the update is on the disk; and a job killed while it appends
// leaves the input whole, with a tail that readers open.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/job/HandleStamping.h"
#include "engine/job/StampJob.h"
#include "engine/job/WriterHandles.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/RawUpdateOpen.h"
#include "platform/FileSizeLimit.h"
#include "platform/Files.h"
#include "tests/support/ExtendedAttributes.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileTimes.h"
#include "tests/support/ReportLog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/TestSeed.h"
#include "tests/support/UnprivilegedUser.h"
#include "tests/support/WrittenPdf.h"

namespace {

// Every fsync of this test program passes here, so that the tests see which
// files reached the disk and can make the sync of one fail.
struct SyncProbe {
  std::set<std::pair<dev_t, ino_t>> synced;
  std::vector<std::pair<dev_t, ino_t>> order;  // every sync, the first first
  bool failing = false;                        // every sync fails with EIO
  // Each file's size as it was last synced.
  std::map<std::pair<dev_t, ino_t>, off_t> sizeAtLastSync;
  // Runs once after the next sync, when set: a change made then comes
  // between a synced copy and its rename.
  std::function<void()> afterNextSync;
};
SyncProbe g_sync;

// Every sync fails while one of these lives.
struct FailingSyncs {
  FailingSyncs() { g_sync.failing = true; }
  ~FailingSyncs() { g_sync.failing = false; }
  FailingSyncs(const FailingSyncs&) = delete;
  FailingSyncs& operator=(const FailingSyncs&) = delete;
};

// A full disk, in a child process: writes to the file of this identity
// find room for the file to reach `limit` bytes and no more. As file
// systems do, a write sets the file's modification time before it finds
// no room.
struct FullDisk {
  std::optional<std::pair<dev_t, ino_t>> file;
  off_t limit = 0;
};
FullDisk g_disk;

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
  struct stat status {};
  if (g_disk.file && ::fstat(descriptor, &status) == 0 &&
      std::pair(status.st_dev, status.st_ino) == *g_disk.file) {
    const timespec times[2] = {{0, UTIME_OMIT}, {status.st_mtim.tv_sec + 1, 0}};
    ::futimens(descriptor, times);
    if (status.st_size >= g_disk.limit) {
      errno = ENOSPC;
      return -1;
    }
    count = std::min(count, static_cast<size_t>(g_disk.limit - status.st_size));
  }
  return static_cast<ssize_t>(::syscall(SYS_write, descriptor, bytes, count));
}

extern "C" int fsync(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) == 0) {
    g_sync.synced.emplace(status.st_dev, status.st_ino);
    g_sync.order.emplace_back(status.st_dev, status.st_ino);
    g_sync.sizeAtLastSync[{status.st_dev, status.st_ino}] = status.st_size;
  }
  if (g_sync.failing) {
    errno = EIO;
    return -1;
  }
  const int result = static_cast<int>(::syscall(SYS_fsync, descriptor));
  if (g_sync.afterNextSync) std::exchange(g_sync.afterNextSync, nullptr)();
  return result;
}

namespace tv {
namespace {

using test::ReadAll;

namespace fs = std::filesystem;

std::optional<std::pair<dev_t, ino_t>> IdentityOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return std::pair(status.st_dev, status.st_ino);
}

// Whether the file holds exactly these bytes; the sizes when not (the files
// are too large to show).
::testing::AssertionResult Holds(const std::string& path, const std::string& bytes) {
  const std::string held = ReadAll(path);
  if (held == bytes) return ::testing::AssertionSuccess();
  const auto differ = std::mismatch(held.begin(), held.end(), bytes.begin(), bytes.end());
  return ::testing::AssertionFailure()
         << path << " holds " << held.size() << " bytes where " << bytes.size()
         << " were expected, the first difference at " << (differ.first - held.begin());
}

std::size_t Count(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

// `count` pages with a line of text each, a hundred to a page-tree node.
std::string PagesPdf(std::int32_t count) {
  TestPdfBuilder pdf;
  const std::int32_t nodes = (count + 99) / 100;
  const std::int32_t firstNode = 4;
  const std::int32_t firstPage = firstNode + nodes;
  std::string kids;
  for (std::int32_t n = 0; n < nodes; ++n) kids += std::to_string(firstNode + n) + " 0 R ";
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + kids +
                    "] /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>");
  pdf.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::int32_t n = 0; n < nodes; ++n) {
    std::string members;
    const std::int32_t last = std::min(count, (n + 1) * 100);
    for (std::int32_t p = n * 100; p < last; ++p) {
      members += std::to_string(firstPage + 2 * p) + " 0 R ";
    }
    pdf.Object(firstNode + n, "<< /Type /Pages /Parent 2 0 R /Count " +
                                  std::to_string(last - n * 100) + " /Kids [" + members + "] >>");
  }
  for (std::int32_t p = 0; p < count; ++p) {
    const std::int32_t number = firstPage + 2 * p;
    pdf.Object(number, "<< /Type /Page /Parent " + std::to_string(firstNode + p / 100) +
                           " 0 R /Contents " + std::to_string(number + 1) + " 0 R >>");
    pdf.Stream(number + 1, "", "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(p + 1) + ") Tj ET");
  }
  pdf.EndSection("/Root 1 0 R");
  return pdf.Bytes();
}

// The same document with a cross-reference stream: stamped on the rebuild road.
std::string WithXrefStream(const TempFolder& folder, const std::string& classic) {
  const std::string in = folder.Write("classic-source.pdf", classic);
  const std::string out = (folder / "stream-source.pdf").string();
  int status = -1;
  const std::string said =
      RunCommand("qpdf --object-streams=generate '" + in + "' '" + out + "'", &status);
  EXPECT_EQ(status, 0) << said;
  std::string bytes = ReadAll(out);
  fs::remove(in);
  fs::remove(out);
  return bytes;
}

StampList LineList() {
  LineStamp line;
  line.x = line.y = kPosTopLeft;
  line.percent_width = 10;
  line.line_width = 10;
  StampList list;
  EXPECT_TRUE(list.AddLine(line));
  return list;
}

// Opens a stamp job on path and sets every page in its mask.
int OpenAllPages(StampJob& job, const std::string& path) {
  const int opened = job.Open(path.c_str(), nullptr, nullptr);
  if (opened == kStampJobOpened) {
    const std::vector<std::uint8_t> mask(static_cast<std::size_t>(job.GetPageCount()), 1);
    job.SetOption(kOptPageMask, 0, 0, mask, nullptr);
  }
  return opened;
}

// Stamps every page of path with a line and closes: whether all went well.
bool StampAllPages(const std::string& path, const StampList& list) {
  StampJob job;
  if (OpenAllPages(job, path) != kStampJobOpened) return false;
  const int applied = job.ApplyStamps(&list, 1, 0);
  return job.Close() && applied == 1;
}

// The same through the handle interface (a raw update).
bool StampByHandle(const std::string& path) {
  const std::int32_t handle = pdfw_open_for_stamping(path.c_str());
  if (handle <= 0) return false;
  pdfw_add_text_stamp(handle, kPosTopLeft, kPosTopLeft, 0, 0, "stamped", 0, 0, 0, 0, 0,
                      kLayerOverlay, 0, 300, nullptr, 12, 0, nullptr, 0);
  return pdfw_stamp_and_close(handle);
}

// A pipe whose ends close themselves; one byte tells the other process to
// go on.
class Signal {
 public:
  Signal() { EXPECT_EQ(::pipe(ends_), 0); }
  ~Signal() {
    for (const int end : ends_) ::close(end);
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  void Send(char byte) const { EXPECT_EQ(::write(ends_[1], &byte, 1), 1); }
  char Wait() const {
    char byte = 0;
    return ::read(ends_[0], &byte, 1) == 1 ? byte : '\0';
  }

 private:
  int ends_[2] = {-1, -1};
};

// A child process that waits for the parent's word: given when the test
// says so, or when it ends early, so that no child is left waiting.
class WaitingChild {
 public:
  WaitingChild(pid_t pid, const Signal& go) : pid_(pid), go_(go) {}
  ~WaitingChild() { static_cast<void>(Release()); }
  WaitingChild(const WaitingChild&) = delete;
  WaitingChild& operator=(const WaitingChild&) = delete;
  // Lets it go on and waits for its end: its exit status, or -1 when it did
  // not exit.
  int Release() {
    if (pid_ <= 0) return -1;
    go_.Send('g');
    int status = 0;
    const bool waited = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_;
  const Signal& go_;
};

// ---- two jobs on one file -------------------------------------------------------------------

TEST(WorkFileTest, ASecondJobOnTheFileFailsToOpenAndChangesNothing) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = PagesPdf(30);
  const std::string path = folder.Write("shared.pdf", input);
  const StampList list = LineList();

  // A job in another process opens the file and waits before it stamps.
  Signal opened;
  Signal go;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StampJob job;
    const bool open = OpenAllPages(job, path) == kStampJobOpened;
    opened.Send(open ? 'o' : 'x');
    go.Wait();
    const int applied = job.ApplyStamps(&list, 1, 0);
    ::_exit(job.Close() && applied == 1 ? 0 : 1);
  }
  WaitingChild holder(child, go);
  ASSERT_EQ(opened.Wait(), 'o');

  // Ours fails at Open with its own result, the raw update as well, and the
  // file is as it was.
  StampJob second;
  EXPECT_EQ(second.Open(path.c_str(), nullptr, nullptr), kStampJobInUse);
  EXPECT_EQ(second.GetMode(), StampJob::kModeClosed);
  EXPECT_EQ(second.GetPageCount(), 0);
  int raw = 0;
  EXPECT_EQ(pdfw_open_update(path.c_str(), &raw), nullptr);
  EXPECT_EQ(raw, kRawInUse);
  EXPECT_EQ(pdfw_open_for_stamping(path.c_str()), kRawInUse);
  EXPECT_TRUE(Holds(path, input));

  EXPECT_EQ(holder.Release(), 0);
  // One update, the other job's; the file then opens for the next job.
  const std::string once = ReadAll(path);
  EXPECT_EQ(Count(once, "%%EOF"), 2u);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 30}));
  EXPECT_TRUE(StampAllPages(path, list));
  EXPECT_EQ(Count(ReadAll(path), "%%EOF"), 3u);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 30}));

  // Two jobs of one process meet the same way, as long as the first is open.
  StampJob first;
  ASSERT_EQ(first.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
  StampJob other;
  EXPECT_EQ(other.Open(path.c_str(), nullptr, nullptr), kStampJobInUse);
  EXPECT_TRUE(first.Close());
  EXPECT_EQ(other.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
  EXPECT_TRUE(other.Close());
}

// ---- the file changes under the job ---------------------------------------------------------

enum class Road { kClassic, kRebuild, kRaw };
enum class Change {
  kRenamedOver,
  kTruncated,
  kUnlinked,
  kRewrittenInPlace,
  kAppendedTo,
  kRewrittenTimesKept,
  kRewrittenInTime,
  kRewrittenAtItsSizeTimesKept,
  kAppendedBytesOverwrittenTimesKept,
  kReplacedAtItsSizeTimesKept
};
enum class When {
  kBeforeTheUpdate,
  kWhileItsDigestIsTaken,
  kWhileTheDigestIsCompared,
  kJustBeforeTheFirstAppend,
  kJustBeforeTheSecondAppend,
  kBetweenTwoAppends,
  kWhileItAppends,
  kAcrossAWrite,
  kRightAfterAWrite,
  kAfterItWasWritten,
  kBeforeTheRename,
  kRightAfterTheFirstWrite,
  kWhileTheLastCheckReads,
  kAfterTheLastCheckRead,
  kWhileItIsSynced
};

struct ChangeCase {
  Road road;
  Change change;
  When when;
};

std::string Describe(const ChangeCase& c) {
  static constexpr const char* kRoads[] = {"classic", "rebuild", "raw"};
  static constexpr const char* kChanges[] = {"renamed over",
                                             "truncated",
                                             "unlinked",
                                             "rewritten in place",
                                             "appended to",
                                             "rewritten, its times kept",
                                             "rewritten, its time moved",
                                             "rewritten at its size, its times kept",
                                             "its appended bytes overwritten, its times kept",
                                             "another file written at its size, its times kept"};
  static constexpr const char* kWhens[] = {"before the update",
                                           "while its digest is taken at the open",
                                           "while the digest is compared",
                                           "just before the first append",
                                           "just before the second append",
                                           "between two appends",
                                           "while it appends",
                                           "across one of its writes",
                                           "right after a write",
                                           "after it was written",
                                           "before the rename",
                                           "right after the first write",
                                           "after the last write, as the last check reads",
                                           "after the last check read the file",
                                           "while the update is synced"};
  return std::string(kRoads[static_cast<int>(c.road)]) + ", " +
         kChanges[static_cast<int>(c.change)] + ", " + kWhens[static_cast<int>(c.when)];
}

// What another program appends, as a logger would: 10 bytes.
constexpr std::string_view kAppendedBytes = "%appended\n";

// Another file takes the work file's name, the work file is cut into the
// input's bytes, it is removed, another program writes other bytes into it
// (as `cp other.pdf work.pdf` does), or appends to it, or writes as many
// other bytes with its times set back to what they were: all that size and
// modification time show of a rewrite within the same second on a file
// system that keeps whole seconds (the change time shows it, where it
// moves); or as many other bytes a second later, which the modification
// time shows. So too, once the update has appended to it: another program
// writes its header's comment over in place, or writes another PDF's bytes
// over it at the size it has by then,
// or writes spaces over every byte after the input's. Returns what the name
// must hold afterwards (nothing when it must not exist).
std::optional<std::string> ChangeWorkFile(const TempFolder& folder, const std::string& path,
                                          const std::string& input, Change change) {
  switch (change) {
    case Change::kRenamedOver: {
      const std::string other = PagesPdf(2);
      const std::string replacement = folder.Write("replacement.pdf", other);
      EXPECT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
      return other;
    }
    case Change::kTruncated: {
      const std::string half = input.substr(0, input.size() / 2);
      EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(half.size())), 0);
      return half;
    }
    case Change::kUnlinked:
      EXPECT_EQ(::unlink(path.c_str()), 0);
      return std::nullopt;
    case Change::kRewrittenInPlace: {
      const std::string other = PagesPdf(2);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << other;
      return other;
    }
    case Change::kAppendedTo: {
      const std::string now = ReadAll(path) + std::string(kAppendedBytes);
      std::ofstream(path, std::ios::binary | std::ios::app) << kAppendedBytes;
      return now;
    }
    case Change::kRewrittenTimesKept:
    case Change::kRewrittenInTime:
    case Change::kRewrittenAtItsSizeTimesKept:
    case Change::kAppendedBytesOverwrittenTimesKept:
    case Change::kReplacedAtItsSizeTimesKept: {
      std::string other =
          change == Change::kRewrittenTimesKept || change == Change::kRewrittenInTime
              ? input
              : ReadAll(path);
      if (change == Change::kAppendedBytesOverwrittenTimesKept) {
        EXPECT_GT(other.size(), input.size());
        other.replace(input.size(), std::string::npos, other.size() - input.size(), ' ');
      } else if (change == Change::kReplacedAtItsSizeTimesKept) {
        const std::string pdf = PagesPdf(3);
        std::string replacement;
        while (replacement.size() < other.size()) replacement += pdf;
        other = replacement.substr(0, other.size());
      } else {
        // The bytes of the header's comment line differ.
        const std::size_t comment = other.find("\n%");
        EXPECT_LT(comment + 6, other.size());
        other.replace(comment + 2, 4, "Leaf");
        EXPECT_NE(other.substr(0, input.size()), input);
      }
      struct stat seen {};
      EXPECT_EQ(::stat(path.c_str(), &seen), 0);
      EXPECT_EQ(static_cast<std::size_t>(seen.st_size), other.size());
      std::ofstream(path, std::ios::binary | std::ios::trunc) << other;
      if (change == Change::kRewrittenInTime) {
        const timespec times[2] = {seen.st_atim, {seen.st_mtim.tv_sec + 1, seen.st_mtim.tv_nsec}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      } else {
        EXPECT_TRUE(test::SetTimesBack(path, seen));
      }
      return other;
    }
  }
  return std::nullopt;
}

// cp's way of rewriting a file, in two steps: it opens the file emptied,
// then writes the other bytes through its own descriptor.
class CopyOver {
 public:
  CopyOver() = default;
  CopyOver(const CopyOver&) = delete;
  CopyOver& operator=(const CopyOver&) = delete;
  ~CopyOver() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  void Empty(const std::string& path) {
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    EXPECT_GE(descriptor_, 0);
  }
  // Returns the bytes written.
  std::string Write() {
    const std::string other = PagesPdf(2);
    EXPECT_EQ(::write(descriptor_, other.data(), other.size()), static_cast<ssize_t>(other.size()));
    ::close(std::exchange(descriptor_, -1));
    return other;
  }

 private:
  int descriptor_ = -1;
};

// Runs `atStart` as the update's append number `nth` begins, before it
// looks at the file; `before` once that append found the file as expected,
// before its bytes reach the file; and `after` right after its write number
// `nth` did: another program changes the file while the update is
// appended. Counts the writes that reach the file after `atStart` ran.
class ChangeWhileAppending {
 public:
  ChangeWhileAppending(std::function<void()> before, std::function<void()> after, int nth = 2,
                       std::function<void()> atStart = nullptr) {
    platform::LockedFile::SetAppendStartHookForTesting([this, atStart, nth](const std::string&) {
      if (++starts_ == nth && atStart) {
        atStart();
        started_ = true;
      }
    });
    platform::LockedFile::SetBeforeAppendHookForTesting([this, before, nth](const std::string&) {
      if (++appends_ == nth && before) before();
    });
    platform::LockedFile::SetAfterWriteHookForTesting([this, after, nth](const std::string&) {
      if (started_) ++writesAfterTheStart_;
      if (++writes_ == nth && after) after();
    });
  }
  ~ChangeWhileAppending() {
    platform::LockedFile::SetAppendStartHookForTesting(nullptr);
    platform::LockedFile::SetBeforeAppendHookForTesting(nullptr);
    platform::LockedFile::SetAfterWriteHookForTesting(nullptr);
  }
  ChangeWhileAppending(const ChangeWhileAppending&) = delete;
  ChangeWhileAppending& operator=(const ChangeWhileAppending&) = delete;

  int WritesAfterTheStart() const { return writesAfterTheStart_; }

 private:
  int starts_ = 0;
  int appends_ = 0;
  int writes_ = 0;
  bool started_ = false;
  int writesAfterTheStart_ = 0;
};

// Runs `change` once digest read number `nth` of the file of that name has
// taken in its first block (1: the read at the open; 2: the first that
// compares the file with it): the file is changed with part of it read.
// The inputs here are shorter than a block: each read is one.
class ChangeWhileTheDigestReads {
 public:
  ChangeWhileTheDigestReads(std::string path, int nth, std::function<void()> change) {
    platform::LockedFile::SetDigestReadHookForTesting(
        [this, path = std::move(path), nth, change = std::move(change)](const std::string& name) {
          if (name == path && ++reads_ == nth) change();
        });
  }
  ~ChangeWhileTheDigestReads() { platform::LockedFile::SetDigestReadHookForTesting(nullptr); }
  ChangeWhileTheDigestReads(const ChangeWhileTheDigestReads&) = delete;
  ChangeWhileTheDigestReads& operator=(const ChangeWhileTheDigestReads&) = delete;

 private:
  int reads_ = 0;
};

// The digest reads of an update of that road, made by `stamp` on a copy of
// the input: the one that takes the file's digest at the open, the one
// that compares it before the first append, and the blocks of the last
// check (of the rebuilt copy's close, on the rebuild road).
int DigestReadsOf(const TempFolder& folder, const std::string& input,
                  const std::function<bool(const std::string&)>& stamp) {
  const std::string counted = folder.Write("counted.pdf", input);
  int reads = 0;
  platform::LockedFile::SetDigestReadHookForTesting([&](const std::string& name) {
    if (name == counted) ++reads;
  });
  EXPECT_TRUE(stamp(counted));
  platform::LockedFile::SetDigestReadHookForTesting(nullptr);
  fs::remove(counted);
  return reads;
}

// Whatever is done to the work file while a job works on it (before the
// update, while it appends, after it was written, or between the sync of
// the stamped copy and its rename), the job fails and leaves the name's
// file exactly as the change made it: another file renamed over it, written
// into it or appended to is neither cut, padded nor replaced by a copy; a
// file cut short gets no hole; a removed file stays removed. A write of the
// update that landed after the change is taken back; bytes another program
// appended keep the update's earlier ones ahead of them. Nothing else is
// left in the folder.
TEST(WorkFileTest, AFileChangedUnderTheJobFailsItAndIsLeftAsTheChangeMadeIt) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string classic = PagesPdf(60);
  const std::string stream = WithXrefStream(folder, classic);
  const StampList list = LineList();
  std::vector<ChangeCase> cases;
  for (const Change change :
       {Change::kRenamedOver, Change::kTruncated, Change::kUnlinked, Change::kRewrittenInPlace}) {
    for (const Road road : {Road::kClassic, Road::kRebuild}) {
      for (const When when :
           {When::kBeforeTheUpdate, When::kWhileItAppends, When::kAfterItWasWritten}) {
        cases.push_back({road, change, when});
      }
    }
    cases.push_back({Road::kRebuild, change, When::kBeforeTheRename});
    // A raw update writes all in one call: changed before it or meanwhile.
    cases.push_back({Road::kRaw, change, When::kBeforeTheUpdate});
    cases.push_back({Road::kRaw, change, When::kWhileItAppends});
  }
  // Another program writes the file in place as the update is appended to
  // it: cp's rewrite, a cut or 10 more bytes right after one of the update's
  // writes, or 10 more bytes just before one (the write lands after them),
  // and cp emptying the file before a write and filling it after.
  for (const Road road : {Road::kClassic, Road::kRaw}) {
    for (const Change change :
         {Change::kRewrittenInPlace, Change::kTruncated, Change::kAppendedTo}) {
      cases.push_back({road, change, When::kRightAfterAWrite});
    }
    cases.push_back({road, Change::kAppendedTo, When::kWhileItAppends});
    cases.push_back({road, Change::kRewrittenInPlace, When::kAcrossAWrite});
  }
  // The rebuild road replaces the file whole: what it holds is checked
  // once the copy was made from it, not only its size and times.
  for (const When when :
       {When::kWhileItAppends, When::kAfterItWasWritten, When::kBeforeTheRename}) {
    cases.push_back({Road::kRebuild, Change::kRewrittenTimesKept, when});
  }
  // Every road writes only to, or replaces only, a file that holds what the
  // job opened: a rewrite that size and modification time do not show is
  // seen from the open on (before the copy is made or the first byte
  // appended; while the digest of the open is read, part of the file read
  // already), and its change time shows it at the next look (while the
  // file is compared before the first append, the bytes read already; after
  // the rebuilt copy's close read the file). Made just before the first
  // append, after the last look, it is seen by the check after the last
  // append, and every byte appended after it is taken back. A rewrite that
  // the modification time shows, made while the file is compared (before
  // the rename, or before the first append), is seen by the size and time
  // checks that follow.
  for (const Road road : {Road::kClassic, Road::kRebuild, Road::kRaw}) {
    cases.push_back({road, Change::kRewrittenTimesKept, When::kBeforeTheUpdate});
    cases.push_back({road, Change::kRewrittenTimesKept, When::kWhileItsDigestIsTaken});
    if (road != Road::kRebuild) {
      cases.push_back({road, Change::kRewrittenTimesKept, When::kJustBeforeTheFirstAppend});
      cases.push_back({road, Change::kRewrittenTimesKept, When::kWhileTheDigestIsCompared});
    } else {
      cases.push_back({road, Change::kRewrittenTimesKept, When::kAfterTheLastCheckRead});
    }
    cases.push_back({road, Change::kRewrittenInTime, When::kWhileTheDigestIsCompared});
  }
  // Once bytes were appended, another program rewrites the file at the size
  // it has by then, with size and modification time as they were: the job
  // fails, and takes back its bytes after the change, no more. Made between
  // two appends, the change time shows it at the next look, and nothing
  // more is written; made after the look, right before a write or right
  // after one, the later writes land and are taken back with those the
  // change left as they were; the check after the last append reads the
  // appended bytes too, once the update is on the disk, so a change made
  // while it is synced is seen as well; made after that check read the
  // file, the change time shows it. The header's comment rewritten, the
  // rest as it was, holds the update's first bytes where they were, as they
  // were: they are taken back too.
  for (const Road road : {Road::kClassic, Road::kRaw}) {
    for (const Change change :
         {Change::kRewrittenAtItsSizeTimesKept, Change::kAppendedBytesOverwrittenTimesKept}) {
      cases.push_back({road, change, When::kRightAfterTheFirstWrite});
    }
    for (const When when : {When::kWhileTheLastCheckReads, When::kWhileItIsSynced}) {
      cases.push_back({road, Change::kAppendedBytesOverwrittenTimesKept, when});
    }
    for (const When when : {When::kJustBeforeTheSecondAppend, When::kBetweenTwoAppends,
                            When::kAfterTheLastCheckRead}) {
      cases.push_back({road, Change::kReplacedAtItsSizeTimesKept, when});
    }
  }
  const auto stampOn = [&list](Road road) {
    return [&list, road](const std::string& path) {
      return road == Road::kRaw ? StampByHandle(path) : StampAllPages(path, list);
    };
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    const std::string& input = c.road == Road::kRebuild ? stream : classic;
    // Counted first, on a copy: the read after which the last check has
    // read the whole file.
    const int lastRead =
        c.when == When::kAfterTheLastCheckRead ? DigestReadsOf(folder, input, stampOn(c.road)) : 0;
    const std::string path = folder.Write("work.pdf", input);
    std::optional<std::string> expected;
    bool changed = false;
    const auto change = [&] {
      expected = ChangeWorkFile(folder, path, input, c.change);
      changed = true;
    };
    CopyOver copy;
    std::optional<ChangeWhileAppending> whileAppending;
    std::optional<ChangeWhileTheDigestReads> whileDigestReads;
    switch (c.when) {
      case When::kWhileItsDigestIsTaken:
        ASSERT_LT(input.size(), 64u * 1024);
        whileDigestReads.emplace(path, 1, change);
        break;
      case When::kWhileTheDigestIsCompared:
        ASSERT_LT(input.size(), 64u * 1024);
        whileDigestReads.emplace(path, 2, change);
        break;
      case When::kWhileTheLastCheckReads:
        // Reads before: the digest at the open, the comparison before the
        // first append; the last check's first block holds the input.
        ASSERT_LT(input.size(), 64u * 1024);
        whileDigestReads.emplace(path, 3, change);
        break;
      case When::kAfterTheLastCheckRead:
        whileDigestReads.emplace(path, lastRead, change);
        break;
      case When::kRightAfterTheFirstWrite:
        whileAppending.emplace(nullptr, change, 1);
        break;
      case When::kJustBeforeTheFirstAppend:
        whileAppending.emplace(change, nullptr, 1);
        break;
      case When::kJustBeforeTheSecondAppend:
        whileAppending.emplace(change, nullptr, 2);
        break;
      case When::kBetweenTwoAppends:
        whileAppending.emplace(nullptr, nullptr, 2, change);
        break;
      case When::kWhileItAppends:
        whileAppending.emplace(change, nullptr);
        break;
      case When::kRightAfterAWrite:
        whileAppending.emplace(nullptr, change);
        break;
      case When::kAcrossAWrite:
        // cp's bytes go over the update's write, which landed in the
        // emptied file, and end after it.
        whileAppending.emplace([&] { copy.Empty(path); },
                               [&] {
                                 expected = copy.Write();
                                 changed = true;
                               });
        break;
      default:
        break;
    }
    bool stamped = false;
    if (c.road == Road::kRaw) {
      // Opened before the change, as a job would be, and stamped after it.
      int result = 0;
      PdfWriter* raw = pdfw_open_update(path.c_str(), &result);
      ASSERT_NE(raw, nullptr);
      const std::int32_t handle = pdfw_handle_register(raw);
      ASSERT_GT(handle, 0);
      if (c.when == When::kBeforeTheUpdate) change();
      pdfw_add_text_stamp(handle, kPosTopLeft, kPosTopLeft, 0, 0, "stamped", 0, 0, 0, 0, 0,
                          kLayerOverlay, 0, 300, nullptr, 12, 0, nullptr, 0);
      if (c.when == When::kWhileItIsSynced) g_sync.afterNextSync = change;
      stamped = pdfw_stamp_and_close(handle);
      g_sync.afterNextSync = nullptr;
    } else {
      StampJob job;
      ASSERT_EQ(OpenAllPages(job, path), kStampJobOpened);
      if (c.when == When::kBeforeTheUpdate) change();
      const int applied = job.ApplyStamps(&list, 1, 0);
      if (c.when == When::kAfterItWasWritten) {
        // The classic road has appended pages by now; the rebuild road has
        // its stamped copy waiting beside the work file.
        if (c.road == Road::kClassic) {
          EXPECT_GT(fs::file_size(path), input.size());
        } else {
          EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()),
                    2);
        }
        change();
      }
      // The copy is synced once more as the job closes, just before it
      // would take the work file's name; an update is synced as it closes.
      if (c.when == When::kBeforeTheRename || c.when == When::kWhileItIsSynced) {
        g_sync.afterNextSync = change;
      }
      stamped = job.Close() && applied == 1;
      g_sync.afterNextSync = nullptr;
    }
    // Seen at the look that followed it, the change ends the writes.
    if (c.when == When::kBetweenTwoAppends) {
      EXPECT_EQ(whileAppending->WritesAfterTheStart(), 0);
    }
    whileAppending.reset();
    whileDigestReads.reset();
    ASSERT_TRUE(changed);
    // The comment written over in place left the update's first bytes as
    // they were: they are taken back with the rest.
    if (c.change == Change::kRewrittenAtItsSizeTimesKept) {
      expected = expected->substr(0, input.size());
    }
    EXPECT_FALSE(stamped);
    if (expected) {
      EXPECT_TRUE(Holds(path, *expected));
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()),
              expected ? 1 : 0);
    fs::remove(path);
  }
}

// ---- the rebuilt copy in the work file's place ------------------------------------------------

// The rebuilt copy is to everyone what the work file was: it takes the
// file's owner, group and permissions, set-id bits too (a change of owner
// clears them). A user who cannot give it the owner and group (a member of
// the file's group stamping another user's file) would take the file from
// its owner: the job then fails, says why, and leaves the file as it was.
TEST(WorkFileTest, TheRebuiltCopyKeepsTheOwnerGroupAndModeOrReplacesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file another owner";
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string stream = WithXrefStream(folder, PagesPdf(3));
  const StampList list = LineList();
  struct Owned {
    uid_t owner;
    gid_t group;
    mode_t mode;
  };
  const auto ownedAs = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return std::tuple(status.st_uid, status.st_gid, status.st_mode & 07777);
  };
  for (const Owned& row :
       {Owned{1234, 2345, 0640}, Owned{1234, 2345, 06750}, Owned{0, 2345, 0604}}) {
    SCOPED_TRACE(row.mode);
    const std::string path = folder.Write("owned.pdf", stream);
    ASSERT_EQ(::chown(path.c_str(), row.owner, row.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
    EXPECT_TRUE(StampAllPages(path, list));
    EXPECT_EQ(ownedAs(path), std::tuple(row.owner, row.group, row.mode));
    EXPECT_NE(ReadAll(path), stream);
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
    fs::remove(path);
  }

  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
  const std::string path = folder.Write("shared.pdf", stream);
  ASSERT_EQ(::chown(path.c_str(), 1111, nobody->pw_gid), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  const ReportLog log;
  bool stamped = true;
  {
    const test::UnprivilegedUser user;
    stamped = StampAllPages(path, list);
  }
  EXPECT_FALSE(stamped);
  EXPECT_EQ(log.Count("the stamped copy cannot take the owner and group of {0:s}: the file is "
                      "left as it was"),
            1);
  EXPECT_TRUE(Holds(path, stream));
  EXPECT_EQ(ownedAs(path), std::tuple(uid_t{1111}, nobody->pw_gid, mode_t{0660}));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

// Whether a process of that user and group (and no other group) opens the
// file for reading; asked in a child process, which takes their ids.
bool OpensForReadingAs(uid_t user, gid_t group, const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
        ::setresuid(user, user, user) != 0) {
      ::_exit(2);
    }
    ::_exit(::open(path.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
  }
  int status = -1;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child took no other ids";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The rebuilt copy takes the file's access list and extended attributes
// with its owner, group and permissions: a user whom only the access list
// lets read the file still reads it once it is stamped.
TEST(WorkFileTest, TheRebuiltCopyKeepsTheAccessListAndAttributes) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file another owner";
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  const std::string stream = WithXrefStream(folder, PagesPdf(3));
  const StampList list = LineList();
  for (const mode_t mode : {mode_t{0640}, mode_t{06750}}) {
    SCOPED_TRACE(mode);
    const std::string path = folder.Write("listed.pdf", stream);
    ASSERT_EQ(::chown(path.c_str(), 1234, 2345), 0);
    if (!test::SetAttribute(path, "user.note", "checked by 3333")) {
      GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    }
    ASSERT_TRUE(
        test::SetAttribute(path, test::kAccessListAttribute, test::AccessList(mode, {{3333, 4}})));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const std::map<std::string, std::string> attributes = test::AttributesOf(path);
    ASSERT_EQ(attributes.size(), 2u);
    ASSERT_TRUE(OpensForReadingAs(3333, 3333, path));

    EXPECT_TRUE(StampAllPages(path, list));
    EXPECT_NE(ReadAll(path), stream);
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(std::tuple(status.st_uid, status.st_gid, status.st_mode & 07777),
              std::tuple(uid_t{1234}, gid_t{2345}, mode));
    EXPECT_EQ(test::AttributesOf(path), attributes);
    EXPECT_TRUE(OpensForReadingAs(3333, 3333, path));
    EXPECT_FALSE(OpensForReadingAs(3334, 3333, path));
    fs::remove(path);
  }
}

// A rebuilt copy that cannot take an attribute of the file (a security.*
// attribute that only root may set, stamped by the file's owner) replaces
// nothing: the job fails, says why, and the file keeps its bytes and
// attributes.
TEST(WorkFileTest, ARebuiltCopyThatCannotTakeAnAttributeReplacesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file an attribute its owner cannot set";
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  if (!test::MaySetAttribute(folder.Path(), "security.tv-mark", "probe")) {
    GTEST_SKIP() << "the system does not let this process set security.* attributes (root "
                    "without CAP_SYS_ADMIN)";
  }
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
  const std::string stream = WithXrefStream(folder, PagesPdf(3));
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string path = folder.Write("marked.pdf", stream);
  ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_TRUE(test::SetAttribute(path, "security.tv-mark", "set by root"));
  ASSERT_TRUE(test::SetAttribute(path, "user.note", "kept"));
  const std::map<std::string, std::string> attributes = test::AttributesOf(path);
  const ReportLog log;
  bool stamped = true;
  {
    const test::UnprivilegedUser user;
    stamped = StampAllPages(path, LineList());
  }
  EXPECT_FALSE(stamped);
  EXPECT_EQ(log.Count("the stamped copy cannot take the access lists and extended attributes of "
                      "{0:s}: the file is left as it was"),
            1);
  EXPECT_TRUE(Holds(path, stream));
  EXPECT_EQ(test::AttributesOf(path), attributes);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

// A work file named through a link, stamped on the rebuild road: while the
// copy is made, another program moves the file the link leads to and puts
// a link to it in its place. The rebuilt copy would replace that link, not
// the file the job opened: nothing is renamed, the job fails, and the
// names are as the other program left them.
TEST(WorkFileTest, ALinkSwappedInForTheFileReplacesNothing) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string stream = WithXrefStream(folder, PagesPdf(3));
  const std::string real = folder.Write("real.pdf", stream);
  const std::string moved = (folder / "moved.pdf").string();
  const std::string link = (folder / "link.pdf").string();
  fs::create_symlink("real.pdf", link);
  const StampList list = LineList();
  StampJob job;
  ASSERT_EQ(OpenAllPages(job, link), kStampJobOpened);
  const int applied = job.ApplyStamps(&list, 1, 0);
  ASSERT_EQ(std::rename(real.c_str(), moved.c_str()), 0);
  fs::create_symlink("moved.pdf", real);
  EXPECT_FALSE(job.Close() && applied == 1);
  EXPECT_EQ(fs::read_symlink(link), "real.pdf");
  ASSERT_TRUE(fs::is_symlink(real));
  EXPECT_EQ(fs::read_symlink(real), "moved.pdf");
  EXPECT_TRUE(Holds(moved, stream));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 3);
}

// Puts another file under the work file's name as the job reads what the
// rebuilt copy is to take of the file (owner, attributes, mode): the file
// moved away and a link to another file put in its place, or another file
// renamed over it.
enum class Swap { kLinkToAnother, kAnotherRenamedOver };

class SwapAtTheAttributeRead {
 public:
  SwapAtTheAttributeRead(Swap swap, const std::string& path, const std::string& moved,
                         const std::string& other) {
    platform::LockedFile::SetAttributeReadHookForTesting([=, this](const std::string&) {
      ++reads_;
      EXPECT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
      if (swap == Swap::kLinkToAnother) {
        fs::create_symlink(fs::path(other).filename(), path);
      } else {
        EXPECT_EQ(std::rename(other.c_str(), path.c_str()), 0);
      }
    });
  }
  ~SwapAtTheAttributeRead() { platform::LockedFile::SetAttributeReadHookForTesting(nullptr); }
  SwapAtTheAttributeRead(const SwapAtTheAttributeRead&) = delete;
  SwapAtTheAttributeRead& operator=(const SwapAtTheAttributeRead&) = delete;
  int Reads() const { return reads_; }

 private:
  int reads_ = 0;
};

// The rebuilt copy takes the owner, attributes and mode of the file the job
// opened, through the file it holds, and the name is looked at last: a file
// swapped in under the name while they are read is neither replaced nor
// copied from. The job fails, the file it opened keeps its bytes and
// attributes under the name it was moved to, and the name and the other
// file are as the other program left them.
TEST(WorkFileTest, TheRebuiltCopyTakesTheAttributesOfTheFileTheJobOpened) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string stream = WithXrefStream(folder, PagesPdf(3));
  const std::string another = PagesPdf(2);
  using Attributes = std::map<std::string, std::string>;
  const Attributes jobs{{"user.note", "the job's"}};
  const Attributes others{{"user.note", "another's"}};
  for (const Swap swap : {Swap::kLinkToAnother, Swap::kAnotherRenamedOver}) {
    SCOPED_TRACE(swap == Swap::kLinkToAnother ? "a link to another file" : "another file");
    const std::string path = folder.Write("work.pdf", stream);
    const std::string other = folder.Write("other.pdf", another);
    const std::string moved = (folder / "moved.pdf").string();
    if (!test::SetAttribute(path, "user.note", "the job's")) {
      GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    }
    ASSERT_TRUE(test::SetAttribute(other, "user.note", "another's"));
    bool stamped = true;
    {
      const SwapAtTheAttributeRead swapped(swap, path, moved, other);
      stamped = StampAllPages(path, LineList());
      EXPECT_EQ(swapped.Reads(), 1);
    }
    EXPECT_FALSE(stamped);
    EXPECT_TRUE(Holds(moved, stream));
    EXPECT_EQ(test::AttributesOf(moved), jobs);
    const std::string othersName = swap == Swap::kLinkToAnother ? other : path;
    EXPECT_EQ(fs::is_symlink(path), swap == Swap::kLinkToAnother);
    EXPECT_TRUE(Holds(othersName, another));
    EXPECT_EQ(test::AttributesOf(othersName), others);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()),
              swap == Swap::kLinkToAnother ? 3 : 2);
    for (const std::string& name : {path, other, moved}) fs::remove(name);
  }
}

// ---- durability --------------------------------------------------------------------------------

// Where the first and the last sync of a file or folder came among all.
std::pair<std::ptrdiff_t, std::ptrdiff_t> SyncedAt(const std::pair<dev_t, ino_t>& identity) {
  const auto& order = g_sync.order;
  const auto first = std::find(order.begin(), order.end(), identity);
  const auto last = std::find(order.rbegin(), order.rend(), identity);
  return {first - order.begin(), order.rend() - last - 1};
}

// Close reports success only once the work file is on the disk, on every
// road, and on the rebuild road once the folder holds the copy under the
// work file's name; when the sync fails the job fails, and the work file is
// as it was.
TEST(WorkFileTest, CloseReportsSuccessOnlyOnceTheUpdateIsOnTheDisk) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string classic = PagesPdf(12);
  const std::string stream = WithXrefStream(folder, classic);
  const StampList list = LineList();
  for (const Road road : {Road::kClassic, Road::kRebuild, Road::kRaw}) {
    SCOPED_TRACE(static_cast<int>(road));
    const std::string& input = road == Road::kRebuild ? stream : classic;
    const auto stamp = [&](const std::string& path) {
      return road == Road::kRaw ? StampByHandle(path) : StampAllPages(path, list);
    };

    const std::string path = folder.Write("synced.pdf", input);
    g_sync.synced.clear();
    g_sync.order.clear();
    ASSERT_TRUE(stamp(path));
    const auto identity = IdentityOf(path);
    ASSERT_TRUE(identity);
    EXPECT_TRUE(g_sync.synced.contains(*identity));
    if (road == Road::kRebuild) {
      // The copy was synced before it took the name, the folder after.
      const auto folderIdentity = IdentityOf(folder.Path());
      ASSERT_TRUE(folderIdentity);
      ASSERT_TRUE(g_sync.synced.contains(*folderIdentity));
      EXPECT_GT(SyncedAt(*folderIdentity).second, SyncedAt(*identity).first);
    }
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 12}));

    const std::string failing = folder.Write("unsynced.pdf", input);
    {
      const FailingSyncs failingSyncs;
      EXPECT_FALSE(stamp(failing));
    }
    EXPECT_TRUE(Holds(failing, input));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
    fs::remove(path);
    fs::remove(failing);
  }
}

// An update whose writes fail part-way (the file may not grow beyond a
// limit, or the disk is full) is taken back through the file it opened,
// whatever part of a write reached the file: the file is as it was, and the
// job fails. The limits fall inside the first write, across the first
// writes and inside the last one. The update runs in a child process,
// whose limits the test process does not share; like the programs that
// stamp, it lets writes past the file-size limit fail as it starts, and
// must then end by itself, not by the limit's signal. What was taken back
// is on the disk: the file was last synced at its size before the update,
// so that a crash soon after brings none of the update's bytes back. The
// rebuild road writes no byte to the work file: only its copy meets the
// file-size limit.
TEST(WorkFileTest, AnUpdateWhoseWritesFailIsTakenBack) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string classic = PagesPdf(400);
  const std::string stream = WithXrefStream(folder, classic);
  const StampList list = LineList();
  enum class Limit { kFileSize, kFullDisk };
  const std::pair<Road, Limit> runs[] = {{Road::kClassic, Limit::kFileSize},
                                         {Road::kRaw, Limit::kFileSize},
                                         {Road::kRebuild, Limit::kFileSize},
                                         {Road::kClassic, Limit::kFullDisk},
                                         {Road::kRaw, Limit::kFullDisk}};
  for (const auto& [road, kind] : runs) {
    SCOPED_TRACE(std::to_string(static_cast<int>(road)) +
                 (kind == Limit::kFullDisk ? ", full disk" : ", file-size limit"));
    const std::string& input = road == Road::kRebuild ? stream : classic;
    const auto stamp = [&](const std::string& path) {
      return road == Road::kRaw ? StampByHandle(path) : StampAllPages(path, list);
    };
    const std::string measured = folder.Write("measured.pdf", input);
    ASSERT_TRUE(stamp(measured));
    const auto update = static_cast<std::int64_t>(fs::file_size(measured)) -
                        static_cast<std::int64_t>(input.size());
    fs::remove(measured);
    ASSERT_GT(update, 0);
    const std::int64_t chunk = SharedFile::kHeldBytes;
    for (const std::int64_t room : {std::int64_t{0}, std::int64_t{10}, std::int64_t{4097},
                                    chunk - 1, chunk + 10, update / 2, update - 1}) {
      if (room >= update) continue;
      SCOPED_TRACE(room);
      const std::string path = folder.Write("limited.pdf", input);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const std::int64_t limit = static_cast<std::int64_t>(input.size()) + room;
        if (kind == Limit::kFullDisk) {
          g_disk = {IdentityOf(path), static_cast<off_t>(limit)};
        } else {
          std::signal(SIGXFSZ, SIG_DFL);  // as a program starts
          platform::FailWritesPastTheFileSizeLimit();
          const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
          ::setrlimit(RLIMIT_FSIZE, &size);
        }
        const bool stamped = stamp(path);
        const auto synced = g_sync.sizeAtLastSync.find(*IdentityOf(path));
        const bool takenBackSynced =
            road == Road::kRebuild || room == 0 ||
            (synced != g_sync.sizeAtLastSync.end() &&
             synced->second == static_cast<off_t>(input.size()));
        ::_exit(stamped ? 1 : takenBackSynced ? 0 : 2);
      }
      int status = -1;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_NE(WEXITSTATUS(status), 1) << "the update reported success";
      EXPECT_NE(WEXITSTATUS(status), 2) << "what the update took back was not synced";
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_TRUE(Holds(path, input));
      EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
      fs::remove(path);
    }
  }
}

// Child processes for the test below: each is started by a function that
// returns its id, at most `atOnce` run together, and every one's exit status
// comes back in the order they were given.
std::vector<int> RunChildren(const std::vector<std::function<pid_t()>>& starts, int atOnce) {
  std::vector<int> statuses(starts.size(), -1);
  std::vector<std::pair<pid_t, std::size_t>> running;
  std::size_t next = 0;
  while (next < starts.size() || !running.empty()) {
    while (next < starts.size() && static_cast<int>(running.size()) < atOnce) {
      running.emplace_back(starts[next](), next);
      ++next;
    }
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended < 0) break;
    const auto found = std::find_if(running.begin(), running.end(),
                                    [ended](const auto& child) { return child.first == ended; });
    if (found == running.end()) continue;
    statuses[found->second] = status;
    running.erase(found);
  }
  return statuses;
}

// Starts a program with its standard output (and errors) going to a file.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& output) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// A job killed at random points while it stamps a 10,000-page file: the file
// is then the input, the stamped file, or the input with a cut tail, and
// our reader, qpdf and mutool find the input's pages in every one. Each
// point is drawn among the bytes of the update, and the job is killed once
// the file has grown to it (a job hands what it wrote to the system every
// few kilobytes). Child processes stamp and check a few files at a time, so
// that the test takes seconds.
TEST(WorkFileTest, AJobKilledWhileItAppendsLeavesTheInputWholeWithATailReadersOpen) {
  constexpr std::int32_t kPages = 10000;
  constexpr int kKills = 20;
  constexpr int kAtOnce = 4;
  ASSERT_TRUE(ToolInstalled("qpdf"));
  ASSERT_TRUE(ToolInstalled("mutool"));
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = PagesPdf(kPages);
  const StampList list = LineList();
  const std::string reference = folder.Write("reference.pdf", input);
  ASSERT_TRUE(StampAllPages(reference, list));
  const std::string stamped = ReadAll(reference);
  fs::remove(reference);

  const unsigned seed = test::TestSeed();
  SCOPED_TRACE(test::SeedTrace(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::uintmax_t> point(input.size(), stamped.size());
  std::vector<std::string> changed;
  int complete = 0;
  for (int first = 0; first < kKills; first += kAtOnce) {
    struct Kill {
      std::string path;
      std::uintmax_t at = 0;
      pid_t child = -1;
      int status = 0;
    };
    std::vector<Kill> kills(static_cast<std::size_t>(std::min(kAtOnce, kKills - first)));
    for (std::size_t i = 0; i < kills.size(); ++i) {
      kills[i].path = folder.Write("killed-" + std::to_string(first + i) + ".pdf", input);
      kills[i].at = point(random);
      kills[i].child = ::fork();
      if (kills[i].child == 0) ::_exit(StampAllPages(kills[i].path, list) ? 0 : 1);
      ASSERT_GT(kills[i].child, 0);
    }
    for (std::size_t running = kills.size(); running > 0;) {
      for (Kill& kill : kills) {
        if (kill.child < 0) continue;
        std::error_code error;
        const pid_t ended = ::waitpid(kill.child, &kill.status, WNOHANG);
        if (ended == 0 && fs::file_size(kill.path, error) >= kill.at) {
          ::kill(kill.child, SIGKILL);
          EXPECT_EQ(::waitpid(kill.child, &kill.status, 0), kill.child);
        } else if (ended != kill.child) {
          continue;
        }
        kill.child = -1;
        --running;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    for (const Kill& kill : kills) {
      EXPECT_TRUE(WIFSIGNALED(kill.status) ||
                  (WIFEXITED(kill.status) && WEXITSTATUS(kill.status) == 0));
      const std::string bytes = ReadAll(kill.path);
      ASSERT_GE(bytes.size(), input.size()) << kill.path;
      ASSERT_EQ(bytes.compare(0, input.size(), input), 0)
          << kill.path << ": the input is not whole";
      if (bytes.size() == input.size()) {
        fs::remove(kill.path);  // killed before it appended
      } else if (bytes.size() == stamped.size() && bytes.ends_with("%%EOF\r\n")) {
        // The job had written all: one such file is checked below.
        if (++complete == 1) {
          changed.push_back(kill.path);
        } else {
          fs::remove(kill.path);
        }
      } else {
        changed.push_back(kill.path);
      }
    }
  }
  EXPECT_GT(changed.size(), static_cast<std::size_t>(complete > 0 ? 1 : 0))
      << "no kill fell while the job appended";

  // Every file is read by our reader and by qpdf, a process each, and
  // mutool counts the pages of a few files in each process of its own.
  const std::string script =
      folder.Write("count.js",
                   "for (var i = 0; i < scriptArgs.length; ++i)\n"
                   "  print(new PDFDocument(scriptArgs[i]).countPages());\n");
  std::vector<std::function<pid_t()>> checks;
  std::vector<std::string> mutoolOutputs;
  for (std::size_t i = 0; i < changed.size(); i += kAtOnce) {
    std::vector<std::string> argv{"mutool", "run", script};
    for (std::size_t j = i; j < std::min(changed.size(), i + kAtOnce); ++j) {
      argv.push_back(changed[j]);
    }
    mutoolOutputs.push_back((folder / ("mutool-" + std::to_string(i) + ".txt")).string());
    checks.emplace_back(
        [argv, output = mutoolOutputs.back()] { return StartProgram(argv, output); });
  }
  const std::size_t firstFileCheck = checks.size();
  for (const std::string& path : changed) {
    checks.emplace_back([&path] {
      const pid_t child = ::fork();
      if (child == 0) {
        const PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()),
                                   nullptr, nullptr);
        ::_exit(document.Ok() && document.PageCount() == kPages ? 0 : 1);
      }
      return child;
    });
    checks.emplace_back([&path] {
      return StartProgram({"qpdf", "--show-npages", path}, path + ".qpdf");
    });
  }
  const std::vector<int> statuses = RunChildren(checks, kAtOnce);

  const std::string pages = std::to_string(kPages) + "\n";
  for (std::size_t i = 0; i < changed.size(); ++i) {
    SCOPED_TRACE(changed[i]);
    const int reader = statuses[firstFileCheck + 2 * i];
    EXPECT_TRUE(WIFEXITED(reader) && WEXITSTATUS(reader) == 0) << "our reader";
    const int qpdf = statuses[firstFileCheck + 2 * i + 1];
    const std::string said = ReadAll(changed[i] + ".qpdf");
    // Exit status 3: opened with warnings (a cut tail).
    EXPECT_TRUE(WIFEXITED(qpdf) && (WEXITSTATUS(qpdf) == 0 || WEXITSTATUS(qpdf) == 3)) << said;
    EXPECT_NE(("\n" + said).find("\n" + pages), std::string::npos) << said;
  }
  std::string printed;
  std::string mutoolSaid;
  for (std::size_t i = 0; i < mutoolOutputs.size(); ++i) {
    const std::string said = ReadAll(mutoolOutputs[i]);
    EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << said;
    mutoolSaid += said;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("warning") == std::string::npos && line.find("error") == std::string::npos) {
        printed += line + "\n";
      }
    }
  }
  std::string counts;
  for (std::size_t i = 0; i < changed.size(); ++i) counts += pages;
  EXPECT_EQ(printed, counts) << mutoolSaid;
}

}  // namespace
}  // namespace tv
