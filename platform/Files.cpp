#include "platform/Files.h"

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Hash64.h"

namespace tv::platform {

namespace {

// The name of a temporary file made beside the file of that path: the
// program's own and short, whatever that file's name ("vellumark-", eight
// random letters, ".tmp"), so that it fits wherever that name fits; hidden
// where that name is.
std::string TemporaryNameBeside(std::string_view besidePath, EntropySource& entropy) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<std::uint8_t, 8> bytes{};
  entropy.Fill(bytes);
  const std::size_t slash = besidePath.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string name(besidePath.substr(0, nameStart));
  if (besidePath.substr(nameStart).starts_with('.')) name += '.';
  name += "vellumark-";
  for (std::uint8_t byte : bytes) name += kLetters[byte % 36];
  return name + ".tmp";
}

// What runs as an append begins, before its bytes reach the system, after
// each of its writes, after each block of a digest read, and before the
// attributes are read (tests only).
struct LockedFileHooks {
  std::function<void(const std::string&)> appendStart;
  std::function<void(const std::string&)> beforeAppend;
  std::function<void(const std::string&)> afterWrite;
  std::function<void(const std::string&)> digestRead;
  std::function<void(const std::string&)> attributeRead;
};
LockedFileHooks& Hooks() {
  static LockedFileHooks hooks;
  return hooks;
}

// How often LockedFile::Open opens a name again that was replaced under it.
constexpr int kLockedOpenAttempts = 4;

// Bytes read at a time for the digest of a locked file.
constexpr std::size_t kDigestBlockBytes = 64 * 1024;

FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

int FlockWithoutWaiting(int descriptor, int operation) {
  int result;
  do {
    result = ::flock(descriptor, operation | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Opens the regular file of that name as OpenRegularFile does: a FIFO is
// never waited for; -1 for anything else than a regular file.
int OpenRegularDescriptor(const char* name, bool update) {
  const int descriptor =
      ::open(name, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

OwnedFile OpenFile(const char* name, const char* mode) { return OwnedFile(std::fopen(name, mode)); }

OwnedFile OpenRegularFile(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr || mode[0] != 'r') return nullptr;
  const bool update = std::string_view(mode).find('+') != std::string_view::npos;
  // Without O_NONBLOCK opening a FIFO waits for a writer; the descriptor is
  // switched back to blocking once it is known to be a regular file.
  const int descriptor = OpenRegularDescriptor(name, update);
  if (descriptor < 0) return nullptr;
  std::FILE* file = ::fdopen(descriptor, mode);
  if (file == nullptr) ::close(descriptor);
  return OwnedFile(file);
}

std::optional<std::uint64_t> RegularFileSize(const char* name) {
  struct stat status {};
  if (name == nullptr || ::stat(name, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

LockedOpen LockedFile::Open(const char* name, Kind kind, std::optional<LockedFile>& opened) {
  opened.reset();
  if (name == nullptr || *name == '\0') return LockedOpen::kFailed;
  const bool exclusive = kind == Kind::kExclusive;
  for (int attempt = 0; attempt < kLockedOpenAttempts; ++attempt) {
    const int descriptor = OpenRegularDescriptor(name, exclusive);
    if (descriptor < 0) return LockedOpen::kFailed;
    if (FlockWithoutWaiting(descriptor, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      const bool held = errno == EWOULDBLOCK;
      ::close(descriptor);
      return held ? LockedOpen::kInUse : LockedOpen::kFailed;
    }
    // The holder before us may have replaced the file by a rename and let
    // its lock go: what we locked is then no longer the file of that name.
    struct stat locked {};
    struct stat named {};
    if (::fstat(descriptor, &locked) == 0 && ::stat(name, &named) == 0 &&
        IdentityOf(locked) == IdentityOf(named)) {
      opened.emplace(LockedFile(descriptor, name, IdentityOf(locked)));
      return LockedOpen::kOpened;
    }
    ::close(descriptor);
  }
  return LockedOpen::kFailed;
}

LockedFile::LockedFile(int descriptor, std::string name, FileIdentity identity)
    : descriptor_(descriptor), name_(std::move(name)), identity_(identity) {
  left_ = Now().value_or(State{});
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      name_(std::move(other.name_)),
      identity_(other.identity_),
      left_(other.left_),
      sizeBeforeAppends_(other.sizeBeforeAppends_),
      appending_(other.appending_),
      diverted_(other.diverted_),
      openedSize_(other.openedSize_),
      openedDigest_(other.openedDigest_),
      writes_(std::move(other.writes_)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);  // ours goes with other
  std::swap(name_, other.name_);
  std::swap(identity_, other.identity_);
  std::swap(left_, other.left_);
  std::swap(sizeBeforeAppends_, other.sizeBeforeAppends_);
  std::swap(appending_, other.appending_);
  std::swap(diverted_, other.diverted_);
  std::swap(openedSize_, other.openedSize_);
  std::swap(openedDigest_, other.openedDigest_);
  std::swap(writes_, other.writes_);
  return *this;
}

LockedFile::~LockedFile() {
  // Closing the last descriptor of this open of the file lets the lock go.
  if (descriptor_ >= 0) ::close(descriptor_);
}

OwnedFile LockedFile::Stream(const char* mode) const {
  if (descriptor_ < 0 || mode == nullptr) return nullptr;
  const int own = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  std::FILE* file = ::fdopen(own, mode);
  if (file == nullptr) ::close(own);
  return OwnedFile(file);
}

std::optional<LockedFile::State> LockedFile::Now() const {
  struct stat status {};
  if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0) return std::nullopt;
  const auto time = [](const timespec& at) {
    return Time{static_cast<std::int64_t>(at.tv_sec), static_cast<std::int64_t>(at.tv_nsec)};
  };
  return State{static_cast<std::int64_t>(status.st_size), time(status.st_mtim),
               time(status.st_ctim)};
}

std::optional<std::int64_t> LockedFile::Size() const {
  const std::optional<State> now = Now();
  return now ? std::optional(now->size) : std::nullopt;
}

bool LockedFile::Unchanged(std::int64_t size) const {
  return !diverted_ && Names(name_.c_str()) && left_.size == size && AsLeft();
}

bool LockedFile::Names(const char* name) const {
  struct stat named {};
  return descriptor_ >= 0 && name != nullptr && ::stat(name, &named) == 0 &&
         IdentityOf(named) == identity_;
}

bool LockedFile::NamesItself(const char* name) const {
  struct stat named {};
  return descriptor_ >= 0 && name != nullptr && ::lstat(name, &named) == 0 &&
         IdentityOf(named) == identity_;
}

bool LockedFile::ReadBlocks(std::int64_t start, std::int64_t end,
                            const std::function<void(std::span<const std::uint8_t>)>& take) const {
  if (descriptor_ < 0 || start < 0 || end < start) return false;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(
      std::min(end - start, static_cast<std::int64_t>(kDigestBlockBytes))));
  for (std::int64_t at = start; at < end;) {
    const auto wanted =
        static_cast<std::size_t>(std::min(end - at, static_cast<std::int64_t>(kDigestBlockBytes)));
    const ssize_t got = ::pread(descriptor_, block.data(), wanted, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // a read failed, or the file ends early
    take({block.data(), static_cast<std::size_t>(got)});
    at += got;
    if (Hooks().digestRead) Hooks().digestRead(name_);
  }
  return true;
}

std::optional<std::uint64_t> LockedFile::DigestOf(std::int64_t start, std::int64_t count) const {
  Hash64 hash;
  if (count < 0 || !ReadBlocks(start, start + count, [&hash](std::span<const std::uint8_t> bytes) {
        hash.Update(bytes);
      })) {
    return std::nullopt;
  }
  return hash.Value();
}

bool LockedFile::TakeOpenedDigest() {
  if (Appended() || left_.size < 0) return false;
  openedSize_ = left_.size;
  openedDigest_ = DigestOf(0, openedSize_);
  return openedDigest_.has_value();
}

bool LockedFile::HoldsOpenedBytes() const {
  return openedDigest_ && DigestOf(0, openedSize_) == openedDigest_;
}

bool LockedFile::HoldsOpenedAndAppendedBytes() const {
  if (!openedDigest_ || diverted_) return false;
  // Not diverted, the writes follow one another from where they began.
  const std::int64_t end = writes_.empty() ? openedSize_ : writes_.back().End();
  const std::optional<State> now = Now();
  if (!now || now->size != end || (!writes_.empty() && writes_.front().start != openedSize_) ||
      !HoldsOpenedBytes()) {
    return false;
  }
  return AfterLastChangedWrite(0, writes_.size()) == std::optional<std::size_t>(0);
}

std::optional<std::size_t> LockedFile::AfterLastChangedWrite(std::size_t first,
                                                             std::size_t last) const {
  if (first >= last) return first;
  std::size_t after = first;
  std::size_t current = first;  // the write whose bytes are being taken in
  std::int64_t taken = 0;       // of its bytes
  Hash64 hash;
  const auto take = [&](std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const Write& write = writes_[current];
      const auto part = static_cast<std::size_t>(
          std::min(static_cast<std::int64_t>(bytes.size()), write.count - taken));
      hash.Update(bytes.first(part));
      bytes = bytes.subspan(part);
      taken += static_cast<std::int64_t>(part);
      if (taken == write.count) {
        if (hash.Value() != write.digest) after = current + 1;
        ++current;
        taken = 0;
        hash = Hash64();
      }
    }
  };
  if (!ReadBlocks(writes_[first].start, writes_[last - 1].End(), take)) return std::nullopt;
  return after;
}

std::optional<std::size_t> LockedFile::OwnWritesAtEnd(std::int64_t size) const {
  // By where they landed: the last writes whose bytes are still in the file
  // (another program may have cut the later ones away), the last of them
  // ending the file, each ending where the next began.
  std::size_t last = writes_.size();
  while (last > 0 && writes_[last - 1].start >= size) --last;
  std::size_t first = last;
  for (std::int64_t end = size; first > 0 && writes_[first - 1].End() == end;) {
    end = writes_[--first].start;
  }
  if (first == last) return writes_.size();
  // By their bytes: only the writes after the last one that another program
  // wrote over are still all the appends'.
  const std::optional<std::size_t> after = AfterLastChangedWrite(first, last);
  return after && *after == last ? writes_.size() : after;
}

std::size_t LockedFile::Append(const void* bytes, std::size_t count) {
  if (Hooks().appendStart) Hooks().appendStart(name_);
  if (descriptor_ < 0 || diverted_) return 0;
  // The first bytes go only to the file the update was made from: a
  // rewrite that kept its size and times shows in its bytes alone. Size
  // and times come last, right before the write, so that a change made
  // while the bytes are read is still seen.
  if (!Appended() && openedDigest_ && !HoldsOpenedBytes()) return 0;
  if (!AsLeft()) return 0;
  if (!appending_) {
    const int flags = ::fcntl(descriptor_, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor_, F_SETFL, flags | O_APPEND) != 0) return 0;
    appending_ = true;
  }
  if (Hooks().beforeAppend) Hooks().beforeAppend(name_);
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t written = ::write(descriptor_, data + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write the disk had no room for may still have set the file's
      // times: that change is ours while the size shows none.
      const std::optional<State> now = Now();
      if (now && now->size == left_.size) left_ = *now;
      break;
    }
    if (writes_.empty()) sizeBeforeAppends_ = left_.size;
    // The write put its bytes at the end the file had then; the offset it
    // left ends them. They are kept with their place, wherever that is, so
    // that they can be taken back.
    const off_t end = ::lseek(descriptor_, 0, SEEK_CUR);
    const std::int64_t start = static_cast<std::int64_t>(end) - written;
    if (end >= 0) {
      Hash64 hash;
      hash.Update({data + done, static_cast<std::size_t>(written)});
      writes_.push_back({start, written, hash.Value()});
    }
    if (Hooks().afterWrite) Hooks().afterWrite(name_);
    const std::optional<State> now = Now();
    // Landed elsewhere than the last bytes ended, or the file changed right
    // after: another program cut or wrote it meanwhile, and nothing more
    // goes after its bytes.
    if (end < 0 || start != left_.size || !now || now->size != end) {
      diverted_ = true;
      return 0;
    }
    left_ = *now;
    done += static_cast<std::size_t>(written);
  }
  return done;
}

bool LockedFile::TakeBack() {
  if (!Appended()) return true;
  // The bytes are read first; the size and times they were read at must
  // still be the file's right before the cut, so that a change made while
  // they were read is seen.
  const std::optional<State> read = Now();
  if (!read) return false;
  const std::optional<std::size_t> first = OwnWritesAtEnd(read->size);
  if (!first) return false;
  std::int64_t size = read->size;
  if (*first < writes_.size()) {
    size = writes_[*first].start;
    if (Now() != read || ::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) return false;
    writes_.resize(*first);
    left_ = Now().value_or(State{});
  }
  const bool back = sizeBeforeAppends_ >= 0 && size == sizeBeforeAppends_;
  if (back && !diverted_) {
    // Every write landed at or after that size: none is left in the file,
    // which may be appended to again as if never.
    writes_.clear();
    sizeBeforeAppends_ = -1;
  }
  return back;
}

bool LockedFile::TakeBackAndSync() {
  if (!Appended()) return true;
  const bool back = TakeBack();
  return Sync() && back;
}

bool LockedFile::Sync() const { return descriptor_ >= 0 && ::fsync(descriptor_) == 0; }

void LockedFile::SetAppendStartHookForTesting(std::function<void(const std::string&)> hook) {
  Hooks().appendStart = std::move(hook);
}

void LockedFile::SetBeforeAppendHookForTesting(std::function<void(const std::string&)> hook) {
  Hooks().beforeAppend = std::move(hook);
}

void LockedFile::SetAfterWriteHookForTesting(std::function<void(const std::string&)> hook) {
  Hooks().afterWrite = std::move(hook);
}

void LockedFile::SetDigestReadHookForTesting(std::function<void(const std::string&)> hook) {
  Hooks().digestRead = std::move(hook);
}

void LockedFile::SetAttributeReadHookForTesting(std::function<void(const std::string&)> hook) {
  Hooks().attributeRead = std::move(hook);
}

bool IsWritableFolder(const char* name) {
  struct stat status {};
  return name != nullptr && ::stat(name, &status) == 0 && S_ISDIR(status.st_mode) &&
         ::access(name, W_OK | X_OK) == 0;
}

bool CloseFile(OwnedFile& file) {
  if (file == nullptr) return true;
  return std::fclose(file.release()) == 0;
}

std::optional<TemporaryFile> CreateTemporaryFileBeside(std::string_view besidePath,
                                                       EntropySource& entropy,
                                                       unsigned permissions) {
  if (besidePath.empty()) return std::nullopt;
  for (int attempt = 0; attempt < kMaxTemporaryNameAttempts; ++attempt) {
    std::string candidate = TemporaryNameBeside(besidePath, entropy);
    const int descriptor = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                  static_cast<mode_t>(permissions & 0777));
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;  // the folder is not writable or does not exist
    }
    std::FILE* file = ::fdopen(descriptor, "w+b");
    if (file == nullptr) {
      ::close(descriptor);
      ::unlink(candidate.c_str());
      return std::nullopt;
    }
    return TemporaryFile{std::move(candidate), OwnedFile(file)};
  }
  return std::nullopt;
}

bool SyncFileToDisk(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  const int descriptor = ::open(name, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  return ::close(descriptor) == 0 && synced;
}

bool SyncFolderOf(std::string_view name) {
  if (name.empty()) return false;
  std::filesystem::path folder = std::filesystem::path(name).parent_path();
  if (folder.empty()) folder = ".";
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  return ::close(descriptor) == 0 && synced;
}

std::optional<std::string> ReplacedFileName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path path(name);
  if (!std::filesystem::is_symlink(path, error)) return std::string(name);
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return target.string();
}

namespace {

// No list of attribute names and no attribute value is larger than the
// kernel allows (XATTR_LIST_MAX, XATTR_SIZE_MAX): a buffer of that size
// reads any in one call, so no size is asked for first that the attribute
// could outgrow before it is read.
constexpr std::size_t kAttributeNamesBytes = XATTR_LIST_MAX;
constexpr std::size_t kAttributeValueBytes = XATTR_SIZE_MAX;

// Attributes that vouch for the content a file held or grant its program
// privileges: the system drops or rewrites them when a file's content is
// written (an append drops a file capability), so new content does not
// take them from the old.
constexpr std::array<std::string_view, 3> kContentBoundAttributes = {
    "security.capability", "security.ima", "security.evm"};

bool IsContentBound(std::string_view name) {
  return std::find(kContentBoundAttributes.begin(), kContentBoundAttributes.end(), name) !=
         kContentBoundAttributes.end();
}

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int Get() const { return descriptor_; }

 private:
  int descriptor_;
};

// The names a call of listxattr or flistxattr put in `buffer`, or that
// failed with; none where the file system keeps no attributes.
std::optional<std::vector<std::string>> AttributeNames(ssize_t listed,
                                                       const std::vector<char>& buffer) {
  if (listed < 0) {
    if (errno == ENOTSUP) return std::vector<std::string>{};
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::string_view list(buffer.data(), static_cast<std::size_t>(listed));
  while (!list.empty()) {
    const std::size_t end = std::min(list.find('\0'), list.size());
    if (end > 0) names.emplace_back(list.substr(0, end));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// How much of what a file is to its users a copy takes.
enum class Taking {
  kAll,        // all of it, or the copy is not to be used: the first failure ends it
  kAsAllowed,  // as much as this process may give; the rest is left out
};

// Gives the open copy every extended attribute this process sees on the
// file open as `original` (access lists, system.posix_acl_access, and
// security labels included; not the content-bound ones), and takes from
// it those outside security.* that the file lacks (an access list the copy
// inherited from its folder's default). False when the copy cannot take
// one of them or an attribute cannot be read; taking all, it stops there.
bool TakeAttributes(int original, int copy, Taking taking) {
  std::vector<char> listed(kAttributeNamesBytes);
  const std::optional<std::vector<std::string>> wanted =
      AttributeNames(::flistxattr(original, listed.data(), listed.size()), listed);
  if (!wanted) return false;
  const std::optional<std::vector<std::string>> held =
      AttributeNames(::flistxattr(copy, listed.data(), listed.size()), listed);
  if (!held) return false;
  bool all = true;
  // Notes a step that failed; whether the taking ends there.
  const auto ends = [&all, taking] {
    all = false;
    return taking == Taking::kAll;
  };
  for (const std::string& name : *held) {
    if (Contains(*wanted, name) || name.starts_with("security.")) continue;
    if (::fremovexattr(copy, name.c_str()) != 0 && errno != ENODATA && ends()) return false;
  }
  std::vector<char> value(kAttributeValueBytes);
  std::vector<char> own(kAttributeValueBytes);
  for (const std::string& name : *wanted) {
    if (IsContentBound(name)) continue;
    const ssize_t size = ::fgetxattr(original, name.c_str(), value.data(), value.size());
    if (size < 0 && errno == ENODATA) continue;  // removed since it was listed
    if (size < 0) {
      if (ends()) return false;
      continue;
    }
    if (Contains(*held, name)) {
      // A label the system gave the copy already may be one this process
      // could not set: the same value is left as it is.
      const ssize_t ownSize = ::fgetxattr(copy, name.c_str(), own.data(), own.size());
      if (ownSize == size && std::equal(value.begin(), value.begin() + size, own.begin())) {
        continue;
      }
    }
    if (::fsetxattr(copy, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0 &&
        ends()) {
      return false;
    }
  }
  return all;
}

// An access list's value (system.posix_acl_access): a version word, then
// entries of a 16-bit tag, 16-bit permissions and a 32-bit id, all
// little-endian.
constexpr const char* kAccessListAttribute = "system.posix_acl_access";
constexpr std::uint32_t kAccessListVersion = 2;
constexpr std::size_t kAccessListHeaderBytes = 4;
constexpr std::size_t kAccessEntryBytes = 8;
constexpr std::uint16_t kOwningGroupTag = 0x04;
constexpr std::uint16_t kMaskTag = 0x10;
constexpr std::uint16_t kOtherTag = 0x20;

std::uint32_t LittleEndianAt(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// Where the entry of that tag begins in the access list; nothing without
// one.
std::optional<std::size_t> EntryOf(const std::string& list, std::uint16_t tag) {
  for (std::size_t at = kAccessListHeaderBytes; at < list.size(); at += kAccessEntryBytes) {
    if (LittleEndianAt(list, at, 2) == tag) return at;
  }
  return std::nullopt;
}

std::uint16_t PermissionsAt(const std::string& list, std::size_t entry) {
  return static_cast<std::uint16_t>(LittleEndianAt(list, entry + 2, 2) & 07);
}

// The access list of those bytes (the value of system.posix_acl_access)
// when it is an extended one (with a mask entry, which the mode's group
// bits stand for) in a form this system writes; nothing otherwise.
std::optional<std::string> AsExtendedAccessList(std::string list) {
  if (list.size() < kAccessListHeaderBytes ||
      (list.size() - kAccessListHeaderBytes) % kAccessEntryBytes != 0 ||
      LittleEndianAt(list, 0, 4) != kAccessListVersion || !EntryOf(list, kMaskTag) ||
      !EntryOf(list, kOwningGroupTag) || !EntryOf(list, kOtherTag)) {
    return std::nullopt;
  }
  return list;
}

// The extended access list of the open file; nothing for a file without one.
std::optional<std::string> ExtendedAccessListOf(int file) {
  std::vector<char> value(kAttributeValueBytes);
  const ssize_t size = ::fgetxattr(file, kAccessListAttribute, value.data(), value.size());
  if (size < 0) return std::nullopt;
  return AsExtendedAccessList(std::string(value.data(), static_cast<std::size_t>(size)));
}

// What the members of the owning group of a file of that mode and extended
// access list may do (read 4, write 2, execute 1): the list's entry for
// the owning group within its mask, as the system grants it; without a
// list, the mode's group bits.
mode_t OwningGroupPermissions(mode_t mode, const std::optional<std::string>& list) {
  if (!list) return (mode & S_IRWXG) >> 3;
  return PermissionsAt(*list, *EntryOf(*list, kOwningGroupTag)) &
         PermissionsAt(*list, *EntryOf(*list, kMaskTag));
}

// Gives the open copy the extended access list with no rights in its
// owning group's entry and the permissions `other` in its entry for
// everyone else; its named entries and mask stay. False, the copy's list
// left as it was, when the copy cannot take it.
bool GiveAccessListForAnotherGroup(std::string list, mode_t other, int copy) {
  const std::size_t group = *EntryOf(list, kOwningGroupTag);
  list[group + 2] = list[group + 3] = '\0';
  const std::size_t everyone = *EntryOf(list, kOtherTag);
  list[everyone + 2] = static_cast<char>(other & 07);
  list[everyone + 3] = '\0';
  return ::fsetxattr(copy, kAccessListAttribute, list.data(), list.size(), 0) == 0;
}

// Narrows the permissions `mode`, of a file with the extended access list
// `list` (nothing without one), for a copy that is not in that file's
// group, so that no one reaches the copy who could not reach the file: the
// copy's own group is given no rights, as the file gave its rights to its
// own group alone, and everyone else, the file's group among them, no more
// than the file gave that group. An extended access list loses its owning
// group's entry instead of the group bits, which are its mask that its
// named users and groups need: the open copy is given the list so. Whether
// the copy took that list; without it, the permissions lose their group
// bits.
bool GiveAnotherGroupNoRights(mode_t& mode, const std::optional<std::string>& list, int copy) {
  mode &= static_cast<mode_t>(~S_IRWXO) | OwningGroupPermissions(mode, list);
  if (list && GiveAccessListForAnotherGroup(*list, mode & S_IRWXO, copy)) return true;
  mode &= ~S_IRWXG;
  return false;
}

// Gives the open file that group where this process may (a member of it,
// or root); whether the file is in it.
bool TakeGroup(int file, gid_t group) {
  struct stat own {};
  return ::fstat(file, &own) == 0 &&
         (own.st_gid == group || ::fchown(file, static_cast<uid_t>(-1), group) == 0);
}

// Takes the access list off the open file; true also where it has none or
// its file system keeps none.
bool RemoveAccessList(int file) {
  return ::fremovexattr(file, kAccessListAttribute) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// Gives the new regular file open as `copy` the owner and group, extended
// attributes and permissions of the file open as `original`. The owner
// comes first: a change of owner clears the set-id bits. The permissions
// come last: an access list written sets the permission bits from its
// entries and may clear the set-gid bit, while permissions set after it set
// only its mask, from their group bits, which match the mask of the file's
// own list. Taking as allowed, what fails is left out, and the first of
// that is said; a copy whose group is not the original's gives that group
// no rights (GiveAnotherGroupNoRights).
Replaced TakeOwnerAttributesAndMode(int original, int copy, Taking taking) {
  struct stat from {};
  struct stat own {};
  if (::fstat(original, &from) != 0 || ::fstat(copy, &own) != 0 || !S_ISREG(own.st_mode)) {
    return Replaced::kFailed;
  }
  Replaced taken = Replaced::kDone;
  if ((own.st_uid != from.st_uid || own.st_gid != from.st_gid) &&
      ::fchown(copy, from.st_uid, from.st_gid) != 0) {
    if (taking == Taking::kAll) return errno == EPERM ? Replaced::kOwnerNotKept : Replaced::kFailed;
    // The group alone, where this process is a member of it.
    static_cast<void>(::fchown(copy, static_cast<uid_t>(-1), from.st_gid));
    taken = Replaced::kOwnerNotKept;
  }
  if (!TakeAttributes(original, copy, taking)) {
    if (taking == Taking::kAll) return Replaced::kAttributesNotKept;
    if (taken == Replaced::kDone) taken = Replaced::kAttributesNotKept;
  }
  if (::fstat(copy, &own) != 0) return Replaced::kFailed;
  mode_t mode = from.st_mode & 07777;
  // A set-id bit runs the file as its owner or group: never as one that is
  // not the original's.
  if (own.st_uid != from.st_uid) mode &= ~S_ISUID;
  if (own.st_gid != from.st_gid) mode &= ~S_ISGID;
  if (taking == Taking::kAsAllowed && own.st_gid != from.st_gid &&
      GiveAnotherGroupNoRights(mode, ExtendedAccessListOf(original), copy) &&
      ::fstat(copy, &own) != 0) {  // the list written set the permission bits
    return Replaced::kFailed;
  }
  if ((own.st_mode & 07777) != mode && ::fchmod(copy, mode) != 0) return Replaced::kFailed;
  return taken;
}

}  // namespace

Replaced LockedFile::GiveOwnerAttributesAndModeTo(std::string_view copy) const {
  if (descriptor_ < 0 || copy.empty()) return Replaced::kFailed;
  const Descriptor copied(
      ::open(std::string(copy).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (copied.Get() < 0) return Replaced::kFailed;
  if (Hooks().attributeRead) Hooks().attributeRead(name_);
  return TakeOwnerAttributesAndMode(descriptor_, copied.Get(), Taking::kAll);
}

bool GiveOwnerAttributesAndModeAsAllowed(std::FILE* original, std::FILE* copy) {
  return original != nullptr && copy != nullptr &&
         TakeOwnerAttributesAndMode(::fileno(original), ::fileno(copy), Taking::kAsAllowed) ==
             Replaced::kDone;
}

bool TakePermissionsOfReplaced(std::FILE* copy, std::string_view target) {
  if (copy == nullptr) return false;
  const int file = ::fileno(copy);
  const std::string name(target);
  struct stat replaced {};
  if (name.empty() || ::stat(name.c_str(), &replaced) != 0) return true;  // nothing replaced
  std::vector<char> value(kAttributeValueBytes);
  const ssize_t size = ::getxattr(name.c_str(), kAccessListAttribute, value.data(), value.size());
  if (size < 0 && errno != ENODATA && errno != ENOTSUP) {
    return false;  // a list that cannot be read: what it gives is not known
  }
  std::optional<std::string> list;
  if (size >= 0) list.emplace(value.data(), static_cast<std::size_t>(size));
  mode_t mode = replaced.st_mode & 07777;
  if (!TakeGroup(file, replaced.st_gid)) {
    // Written in place the file keeps its group, which this process may not
    // give the copy: the copy's group, one the file did not give its rights,
    // is given none, nor a set-gid bit that runs the copy as that group.
    mode &= ~S_ISGID;
    if (!GiveAnotherGroupNoRights(mode, list ? AsExtendedAccessList(*list) : std::nullopt, file) &&
        !RemoveAccessList(file)) {
      return false;
    }
  } else if (list) {
    // Written in place the file keeps its list, whose mask the mode's group
    // bits are: without the list they would give the group the mask.
    if (::fsetxattr(file, kAccessListAttribute, list->data(), list->size(), 0) != 0) {
      // A list of a form this system does not write gives its group nothing.
      const std::optional<std::string> extended = AsExtendedAccessList(*list);
      const mode_t group = extended ? OwningGroupPermissions(mode, extended) : 0;
      mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | (group << 3);
      if (!RemoveAccessList(file)) return false;
    }
  } else if (!RemoveAccessList(file)) {
    return false;  // one inherited from the folder's default
  }
  // Set after the list: the permissions set its owner, mask and other entries.
  return ::fchmod(file, mode) == 0;
}

bool WriteFileAtomically(std::string_view target, std::string_view bytes) {
  const std::optional<std::string> destination = ReplacedFileName(target);
  if (!destination) return false;
  std::optional<TemporaryFile> temporary = CreateTemporaryFileBeside(*destination);
  if (!temporary) return false;
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), temporary->file.get()) == bytes.size() &&
      std::fflush(temporary->file.get()) == 0 &&
      TakePermissionsOfReplaced(temporary->file.get(), *destination) &&
      ::fsync(::fileno(temporary->file.get())) == 0;
  if (!CloseFile(temporary->file) || !written ||
      std::rename(temporary->path.c_str(), destination->c_str()) != 0) {
    ::unlink(temporary->path.c_str());
    return false;
  }
  return true;
}

}  // namespace tv::platform
