// File operations the engine and the stamp job need beyond C stdio: the one
// owner of an open C file, a file held under an advisory lock while it is
// updated or copied, exclusive creation of a temporary file beside another
// file, and atomic replacement of one file by another.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Entropy.h"

namespace tv::platform {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
// An open C file that closes itself: every FILE* the program opens is held
// by one of these.
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file of that UTF-8 name with a C mode text ("rb", "r+b", ...);
// the name is used as it is, whole. Null when it does not open.
OwnedFile OpenFile(const char* name, const char* mode);

// Closes the file now and empties the owner; false when the close failed
// (buffered data was not written). An empty owner closes successfully.
bool CloseFile(OwnedFile& file);

// Opens an existing file for reading ("rb") or for reading and writing
// ("r+b") only when it is a regular file (after symbolic links): a folder, a
// FIFO or a device gives null, and opening never waits for a writer to
// appear. Null also when it does not open, and for any other mode.
OwnedFile OpenRegularFile(const char* name, const char* mode);

// The size in bytes of the regular file (after symbolic links) of that name;
// nothing for anything else or when it cannot be read.
std::optional<std::uint64_t> RegularFileSize(const char* name);

// Where a file lives: two names of one file have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// How opening a file under a lock ended.
enum class LockedOpen {
  kOpened,
  kInUse,   // another holder has the file locked (in this process or another)
  kFailed,  // no such regular file, no permission, or the lock cannot be taken
};

// How a new file that is to replace another took what the other is to its
// users besides its bytes (LockedFile::GiveOwnerAttributesAndModeTo): only
// a new file that took all of it may replace the other.
enum class Replaced {
  kDone,
  // This process may not give the new file the owner and group of the one
  // it replaces (another user's file, say): renamed, it would take the file
  // from its owner.
  kOwnerNotKept,
  // The new file cannot take an extended attribute of the one it replaces
  // (its access list, say, or a security label this process may not set):
  // renamed, it would not be the same file to everyone.
  kAttributesNotKept,
  kFailed,
};

// A regular file held open under an advisory lock (flock), so that two
// jobs never update one file at once and no file is copied while a job
// updates it: exclusive for an update, shared for reading it whole. The
// lock belongs to this open of the file, not to the process, so a second
// open of the same file is refused in the holding process too. It is held
// until the object goes, also after a C stream made from it was closed.
// The object remembers the name it opened, what the name named, the file
// as it was opened or as its own last append left it (size, modification
// and change time), when an update takes it, a digest of the bytes it was
// opened with, and for each write of its appends where the bytes landed and
// a digest of them, so that an update can tell whether its file was
// replaced, cut, removed or written by another while it worked, and take
// back exactly its own bytes.
class LockedFile {
 public:
  enum class Kind { kShared, kExclusive };

  // Opens the regular file of that name (after symbolic links) for reading,
  // and for writing too when exclusive, and takes the lock without waiting.
  // A name that no longer names the file once it is locked (another holder
  // replaced it by a rename meanwhile) is opened again, a few times.
  static LockedOpen Open(const char* name, Kind kind, std::optional<LockedFile>& opened);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  // A C stream of the given mode ("rb", "r+b", "a+b") over the same open
  // file, with a descriptor of its own; null when it cannot be made.
  // Closing the stream leaves the lock held. Bytes are written through
  // Append, never through such a stream.
  OwnedFile Stream(const char* mode) const;
  // The file's size now; nothing when it cannot be read.
  std::optional<std::int64_t> Size() const;
  // Whether the name it was opened under still names this file, nobody
  // else wrote to it or changed what it is to its users since it was opened
  // or last appended to (its size, modification and change time are as
  // they were), and it holds exactly `size` bytes.
  bool Unchanged(std::int64_t size) const;
  // Whether that name names this file (after symbolic links).
  bool Names(const char* name) const;
  // Whether that name itself names this file: a symbolic link found there
  // does not, wherever it leads.
  bool NamesItself(const char* name) const;
  // Takes a hash (Hash64) of the bytes the file holds as it was opened (as
  // many as it held then), read through its own descriptor, for
  // HoldsOpenedBytes to compare the file with later. Taken before anything
  // else reads the file, it shows a byte changed after any read of it, also
  // where size and times cannot (another program's rewrite within the same
  // second, on a file system that keeps whole seconds). Call it before the
  // first append; false when the file is shorter by then or a read fails.
  bool TakeOpenedDigest();
  // Whether the file's first bytes, as many as it held when opened, still
  // hash as TakeOpenedDigest found them, read through its own descriptor,
  // whatever its name names by now. False without that digest, when the
  // file is shorter or a read fails.
  bool HoldsOpenedBytes() const;
  // HoldsOpenedBytes, and after those bytes every byte the appends wrote,
  // exactly as they wrote it, and nothing more, read through its own
  // descriptor: the check an update makes before it tells of success, which
  // sees another program's bytes over the appended ones where size and
  // times show nothing. False once another program wrote the file during an
  // append.
  bool HoldsOpenedAndAppendedBytes() const;
  // Appends the bytes to the file, only while it is as it was opened or as
  // the last append left it; before the first append, once the opened
  // digest was taken, also only while it holds the opened bytes (compared
  // first, its size and times right before the write). Each write lands at
  // the file's end in one step, so a file cut or rewritten meanwhile gets
  // no hole; where each write's bytes landed, and their digest, are kept
  // for TakeBack. Bytes that land elsewhere than where the last ones ended,
  // or a file whose size shows a change right after a write, tell that
  // another program writes the file: nothing more is appended. Returns the
  // bytes appended where expected.
  std::size_t Append(const void* bytes, std::size_t count);
  // Whether any appended byte may have reached the file.
  bool Appended() const { return !writes_.empty() || diverted_; }
  // Takes back exactly the appends' own bytes at the end of the file,
  // whatever its name names by now: from the end backwards, over the writes
  // that follow one another there, each where it landed and still holding
  // what it wrote (read through its own descriptor and compared with the
  // digests taken as they were written), and cuts the file to where that
  // run begins, whatever the bytes before it hold. A byte another program
  // wrote is never cut: where its bytes come after the appends' (it
  // appended, or wrote over the last of them), nothing is; where it wrote
  // over an earlier write, only the writes after that one go. So the file
  // is left as the other program made it, with the appends' bytes it
  // wrote after kept ahead of its own. Bytes another program wrote where
  // the appends' were, exactly as they were, cannot be told from them and
  // go with them. True when the file ends, after it, where it ended before
  // the first append; also when nothing was appended.
  bool TakeBack();
  // TakeBack, then what it cut goes to the disk, also where only the writes
  // after another program's change could go, so that a crash soon after
  // brings back none of the bytes reported taken back. True when the file
  // is back where it ended before the first append and synced; also when
  // nothing was appended.
  bool TakeBackAndSync();
  // Writes what the system holds of the file to the disk.
  bool Sync() const;
  // Gives the new regular file of that name (not a symbolic link), a copy
  // that is to replace this file, this file's owner and group, extended
  // attributes, access lists included, and permissions, set-id bits too,
  // all read through its own descriptor, whatever its name names by now, so
  // that the copy is the same file to everyone who could use this one. The
  // attributes are those this process sees (not a trusted.* one without the
  // privilege to see it), less a file capability or an integrity hash,
  // which vouch for the old content; the copy loses an access list this
  // file does not have (one inherited from its folder's default). Stops at
  // the first that cannot be given, and says which: the copy is then not to
  // replace this file.
  Replaced GiveOwnerAttributesAndModeTo(std::string_view copy) const;

  // Run as each append begins, before it looks at the file; before the
  // bytes of each append reach the system, once the file was found as
  // expected; and right after each of its writes, before the file is
  // looked at again; each with the name it was opened under: tests change
  // the file there, as another program could at those moments.
  static void SetAppendStartHookForTesting(std::function<void(const std::string&)> hook);
  static void SetBeforeAppendHookForTesting(std::function<void(const std::string&)> hook);
  static void SetAfterWriteHookForTesting(std::function<void(const std::string&)> hook);
  // Run after each block a digest read took in (TakeOpenedDigest,
  // HoldsOpenedBytes, HoldsOpenedAndAppendedBytes, TakeBack), before the next
  // is read, with the name the file was opened under: tests change the file
  // there, part of it read already.
  static void SetDigestReadHookForTesting(std::function<void(const std::string&)> hook);
  // Run right before the owner, attributes and mode of the file are read to
  // be given to a copy that is to replace it, with the name it was opened
  // under: tests put another file under that name there.
  static void SetAttributeReadHookForTesting(std::function<void(const std::string&)> hook);

 private:
  struct Time {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const Time&) const = default;
  };
  // What another program's change shows in: the size, the modification
  // time, and the change time, which the system sets at every change of
  // the bytes or of what the file is to its users, and which no program
  // can set back. Only a change within the same tick of the file system's
  // clock (a whole second on some) keeps all three.
  struct State {
    std::int64_t size = -1;
    Time modified;
    Time changed;
    bool operator==(const State&) const = default;
  };
  // One of the appends' writes: where its bytes landed, how many, and their
  // hash (Hash64).
  struct Write {
    std::int64_t start = 0;
    std::int64_t count = 0;
    std::uint64_t digest = 0;
    std::int64_t End() const { return start + count; }
  };

  LockedFile(int descriptor, std::string name, FileIdentity identity);
  std::optional<State> Now() const;
  bool AsLeft() const { return Now() == left_; }
  // Reads the bytes the file holds from `start` to before `end` through its
  // own descriptor, a block at a time, and hands each block to `take`; false
  // when the file is shorter or a read fails.
  bool ReadBlocks(std::int64_t start, std::int64_t end,
                  const std::function<void(std::span<const std::uint8_t>)>& take) const;
  // The hash of the `count` bytes the file holds from `start`; nothing when
  // it is shorter or a read fails.
  std::optional<std::uint64_t> DigestOf(std::int64_t start, std::int64_t count) const;
  // Reads the writes from `first` to before `last`, which follow one another
  // in the file, in one pass: the index after the last of them that no
  // longer holds what it wrote (`first` when all do); nothing when a read
  // fails.
  std::optional<std::size_t> AfterLastChangedWrite(std::size_t first, std::size_t last) const;
  // Where the run of writes that ends a file of `size` bytes begins: the
  // index of its first write, each where it landed and holding what it
  // wrote; the number of writes when the file does not end with one. Later
  // writes whose bytes are no longer in the file at all (it was cut before
  // them) do not count. Nothing when a read fails.
  std::optional<std::size_t> OwnWritesAtEnd(std::int64_t size) const;

  int descriptor_ = -1;
  std::string name_;
  FileIdentity identity_;
  State left_;  // the file as it was opened or as the last append left it
  // The file's size where the first write was to land; -1 before it.
  std::int64_t sizeBeforeAppends_ = -1;
  bool appending_ = false;  // the descriptor writes at the end (O_APPEND)
  // Another program wrote the file during an append: nothing more is
  // appended.
  bool diverted_ = false;
  // The file's size as it was opened, and the hash of those bytes
  // (TakeOpenedDigest).
  std::int64_t openedSize_ = -1;
  std::optional<std::uint64_t> openedDigest_;
  // Every write of the appends, in the order they were made.
  std::vector<Write> writes_;
};

// Whether new files can be made in the folder of that name.
bool IsWritableFolder(const char* name);

// Names tried before giving up: each try is a fresh random name, so a clash
// is only a sign of a hostile or broken folder.
inline constexpr int kMaxTemporaryNameAttempts = 64;

// The permissions of a file only its owner may read and write.
inline constexpr unsigned kPrivatePermissions = 0600;

struct TemporaryFile {
  std::string path;
  OwnedFile file;  // open for reading and writing ("w+b")
};

// Creates a new file in the folder of `besidePath` under a short random
// name of the program's own ("vellumark-k3f0q9za.tmp", hidden when the
// file's name is), which fits wherever that file's name fits, failing
// rather than opening a file that exists already. The system makes it as
// it makes every new file: with the permissions asked for (private unless
// said otherwise) less those the umask withholds, or, in a folder with a
// default access list, with that list within them in place of the umask.
[[nodiscard]] std::optional<TemporaryFile> CreateTemporaryFileBeside(
    std::string_view besidePath, EntropySource& entropy = SystemEntropy(),
    unsigned permissions = kPrivatePermissions);

// Writes what the system holds of the named file to the disk; false when it
// cannot be opened or synchronised.
bool SyncFileToDisk(const char* name);

// Writes the folder that holds the named file to the disk, so that a file
// renamed into it stays there after a crash; false when the folder cannot
// be opened or synchronised.
bool SyncFolderOf(std::string_view name);

// The name that a new content of the file of that name is renamed to: for
// a symbolic link, the file it leads to at last, so that the link stays a
// link and the new file is made in that file's folder (a rename does not
// leave its file system); any other name as it is. Nothing when a link
// cannot be followed.
std::optional<std::string> ReplacedFileName(std::string_view name);

// Gives the new file open as `copy`, which is to be renamed over the file
// of name `target` (after symbolic links), what that file keeps when it is
// written over in place: its group, its permissions, set-id bits too, and
// its access list; a list the copy inherited from its folder's default goes
// where that file has none. Where the copy cannot take the list, its group
// is given no more than the list's entry for the owning group within its
// mask, and named users and groups nothing. Where this process may not give
// the copy that file's group (it is not a member of it, nor root), the
// copy's own group is given no rights, nor a set-group-id bit, and others
// (that file's group among them) no more than that file gave its group, as
// GiveOwnerAttributesAndModeAsAllowed gives them. Nothing changes where no
// file has that name. False when the copy's permissions could not be set
// so.
bool TakePermissionsOfReplaced(std::FILE* copy, std::string_view target);

// Gives the new regular file open as `copy` what the file open as
// `original` is to its users, as LockedFile::GiveOwnerAttributesAndModeTo
// does, but as far as this process may give it, leaving out the rest: the
// owner and group where it may give them (the group alone where this
// process is a member of it), each attribute it may set, and the
// permissions, less a set-user-id or set-group-id bit for an owner or group
// the copy did not take. A copy that did not take the group gives its own
// group no rights, and others (the original's group among them) only what
// the original gave its owning group too, so that no one reaches it who
// could not reach the original: an extended access list (one with a mask)
// keeps its named entries and mask, gives its owning group's entry none
// and narrows its entry for others so; without one, or where the copy
// cannot take it so, the permissions lose their group bits and narrow
// their bits for others. What the original's owning group was given is,
// with an extended list, that group's entry within the mask, whatever
// the mode's group bits (the mask) show. Whether the copy took all of it.
bool GiveOwnerAttributesAndModeAsAllowed(std::FILE* original, std::FILE* copy);

// Writes the bytes as the whole new content of `target` in one step: into a
// temporary file beside it, flushed to the disk, then renamed over it; on
// the same file system readers see either the old or the new content,
// never a mixture. A new file is private; one written over keeps its
// group, permissions and access list (TakePermissionsOfReplaced). A
// symbolic link is written through (ReplacedFileName). False when a step
// fails; `target` is then as it was and no temporary file is left.
bool WriteFileAtomically(std::string_view target, std::string_view bytes);

}  // namespace tv::platform
