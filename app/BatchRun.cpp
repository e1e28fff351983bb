#include "app/BatchRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <thread>

#include "app/AppUtils.h"
#include "app/PageRangeParser.h"
#include "app/Picture.h"
#include "platform/Files.h"

namespace tv::app {

namespace fs = std::filesystem;

namespace {

// Position codes by position index, in the order of the position lists.
constexpr std::array<std::int32_t, 9> kPositionCodes{
    kPosTopLeft,     kPosTopCentre,  kPosTopRight,     kPosCentreLeft,  kPosCentre,
    kPosCentreRight, kPosBottomLeft, kPosBottomCentre, kPosBottomRight,
};

enum StampType { kTextStampType = 0, kImageStampType = 1, kLineStampType = 2 };

// The identity of an existing file (after symbolic links).
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::pair(info.st_dev, info.st_ino);
}

// Whether the two files hold the same bytes, read in blocks.
bool SameContents(const std::string& a, const std::string& b) {
  platform::OwnedFile left = platform::OpenRegularFile(a.c_str(), "rb");
  platform::OwnedFile right = platform::OpenRegularFile(b.c_str(), "rb");
  if (!left || !right) return false;
  std::array<char, 1 << 16> leftBlock{};
  std::array<char, 1 << 16> rightBlock{};
  for (;;) {
    const std::size_t l = std::fread(leftBlock.data(), 1, leftBlock.size(), left.get());
    const std::size_t r = std::fread(rightBlock.data(), 1, rightBlock.size(), right.get());
    if (l != r || !std::equal(leftBlock.begin(), leftBlock.begin() + static_cast<long>(l),
                              rightBlock.begin())) {
      return false;
    }
    if (l < leftBlock.size()) return std::ferror(left.get()) == 0 && std::ferror(right.get()) == 0;
  }
}

// The input's file name without folder and extension.
std::string StemOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// The permissions an output copy is created with: as cp creates a new
// file, the input's, which the system narrows by the umask or, in a folder
// with a default access list, gives that list within; and the user may
// write it. Over an earlier copy it is created private, to take that
// copy's permissions before it holds a byte.
unsigned OutputPermissions(std::FILE* input, const std::string& to) {
  struct stat status {};
  if (::stat(to.c_str(), &status) == 0 || ::fstat(::fileno(input), &status) != 0) {
    return platform::kPrivatePermissions;
  }
  return (status.st_mode & 0777) | S_IWUSR;
}

// Gives the new output copy what an earlier copy it replaces keeps when cp
// writes over it (its group where the user may give it, its permissions
// and access list), and makes sure the user may write it, whatever the
// umask, the folder's default access list or the earlier copy withheld.
bool TakeOutputPermissions(std::FILE* copy, const std::string& to) {
  struct stat status {};
  if (!platform::TakePermissionsOfReplaced(copy, to) || ::fstat(::fileno(copy), &status) != 0) {
    return false;
  }
  return (status.st_mode & S_IWUSR) != 0 ||
         ::fchmod(::fileno(copy), (status.st_mode & 07777) | S_IWUSR) == 0;
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::Create(const std::string& parent) {
  std::string pattern = parent;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += "vellumark-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return PrivateFolder(pattern + "/");
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code error;
  fs::remove_all(path_, error);
}

std::optional<std::size_t> PreparePictures(const std::vector<StampRecord>& stamps,
                                           const std::string& folder,
                                           std::vector<std::optional<PreparedPicture>>& pictures) {
  pictures.assign(stamps.size(), std::nullopt);
  int made = 0;
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    if (stamps[i].stype != kImageStampType) continue;
    const std::optional<Picture> picture = LoadPicture(stamps[i].stext);
    const std::string path =
        folder + (made == 0 ? std::string("mtp") : "mtp" + std::to_string(made)) + ".jpg";
    if (!picture || !platform::WriteFileAtomically(path, picture->jpeg)) return i;
    ++made;
    pictures[i] = PreparedPicture{path, picture->width, picture->height};
  }
  return std::nullopt;
}

std::int32_t StoredNumber(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = std::min(value * 10 + (text[at] - '0'), kLimit);
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

std::int32_t PositionCode(std::int32_t spos) {
  if (spos < 0 || spos >= static_cast<std::int32_t>(kPositionCodes.size())) return kPosTopLeft;
  return kPositionCodes[static_cast<std::size_t>(spos)];
}

StampList BuildStampList(const std::vector<StampRecord>& stamps,
                         const std::vector<std::optional<PreparedPicture>>& pictures) {
  StampList list{PageSetup{}};
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    const StampRecord& record = stamps[i];
    const std::int32_t position = PositionCode(record.spos);
    switch (record.stype) {
      case kTextStampType: {
        TextStamp text;
        text.font_name = record.sfont != 0 ? record.syfont : record.safont;
        text.text = record.stext;
        text.x = text.y = position;
        text.color = record.sfcolor;
        text.font_size = StoredNumber(record.sfsize);
        text.outline = record.soutline;
        text.rotation = StoredNumber(record.srotate);
        text.layer = record.soverlay;
        text.box_width = 0;  // computed from the text
        text.box_height = 0;
        text.reserved_box_value = -1;
        text.alignment = record.salign + kAlignLeft;
        text.offset_x = StoredNumber(record.soffx);
        text.offset_y = StoredNumber(record.soffy);
        text.link_action = record.sact;
        text.link_text = record.slink;
        text.link_page = StoredNumber(record.stopage);
        static_cast<void>(list.AddText(text));  // always taken
        break;
      }
      case kImageStampType: {
        ImageStamp image;
        const std::optional<PreparedPicture>& picture =
            i < pictures.size() ? pictures[i] : std::nullopt;
        if (picture) image.path = picture->jpeg_path;
        image.x = image.y = position;
        if (record.sicus == 1) {
          // The size typed, as typed.
          image.width = StoredNumber(record.simgw);
          image.height = StoredNumber(record.simgh);
        } else if (picture) {
          image.width = picture->width;
          image.height = picture->height;
        }
        image.offset_x = StoredNumber(record.soffx);
        image.offset_y = StoredNumber(record.soffy);
        image.rotation = StoredNumber(record.srotate);
        image.layer = record.soverlay;
        image.link_action = record.sact;
        image.link_text = record.slink;
        image.link_page = StoredNumber(record.stopage);
        // A path record is always taken; a refusal would leave the item out.
        static_cast<void>(list.AddImage(image));
        break;
      }
      case kLineStampType: {
        LineStamp line;
        line.x = line.y = line.x2 = line.y2 = position;
        line.color = record.slcolor;
        line.line_width = StoredNumber(record.slw);
        line.offset_x = StoredNumber(record.soffx);
        line.offset_y = StoredNumber(record.soffy);
        line.rotation = StoredNumber(record.srotate);
        line.layer = record.soverlay;
        const std::int32_t zoom = StoredNumber(record.slzoom);
        line.percent_width = record.slwoh == 0 ? zoom : 0;
        line.percent_height = record.slwoh != 0 ? zoom : 0;
        static_cast<void>(list.AddLine(line));  // always taken
        break;
      }
      default:
        break;  // no such stamp: nothing added
    }
  }
  return list;
}

std::vector<std::int32_t> BuildPageList(int pageSelection, const std::string& customPages,
                                        std::int32_t pageCount) {
  std::vector<std::int32_t> pages;
  if (pageCount < 1) return pages;
  switch (pageSelection) {
    case 1:
      pages.push_back(1);
      break;
    case 2:
      pages.push_back(pageCount);
      break;
    case 3:
    case 4:
      for (std::int32_t p = pageSelection == 3 ? 2 : 1; p <= pageCount; p += 2) {
        pages.push_back(p);
        if (pageCount - p < 2) break;
      }
      break;
    case 5: {
      PageRangeParser parser;
      if (parser.Parse(customPages, pageCount)) {
        for (std::int32_t i = 0, n = parser.GetCount(); i < n; ++i) pages.push_back(parser.Next());
      }
      break;
    }
    default:
      pages.reserve(static_cast<std::size_t>(pageCount));
      for (std::int32_t p = 1; p <= pageCount; ++p) {
        pages.push_back(p);
        if (p == pageCount) break;
      }
      break;
  }
  return pages;
}

BatchRun::BatchRun(BatchSnapshot snapshot, BatchStampJobFactory factory,
                   const std::atomic<int>& stopRequested, const platform::Clock& clock)
    : snapshot_(std::move(snapshot)),
      factory_(std::move(factory)),
      stop_requested_(stopRequested),
      clock_(clock) {}

void BatchRun::RunBatch(BatchView& view) {
  const int rows = static_cast<int>(snapshot_.files.size());
  for (int i = 0; i < rows && stop_requested_ != 1; ++i) {
    view.SelectRow(i);
    StampFile(i, view);
    view.SetProgress(static_cast<int>(std::int64_t{100} * (i + 1) / rows));
  }
}

bool BatchRun::CopyFile(const std::string& from, const std::string& to, CopyKind kind) {
  const bool backup = kind == CopyKind::kBackup;
  std::optional<platform::LockedFile> inputLock;
  platform::OwnedFile source;
  if (backup) {
    source = platform::OpenRegularFile(from.c_str(), "rb");
  } else if (platform::LockedFile::Open(from.c_str(), platform::LockedFile::Kind::kShared,
                                        inputLock) == platform::LockedOpen::kOpened) {
    source = inputLock->Stream("rb");
  }
  if (!source) return false;
  // Held until it is replaced: no job starts on the old file meanwhile.
  std::optional<platform::LockedFile> replaced;
  if (platform::LockedFile::Open(to.c_str(), platform::LockedFile::Kind::kShared, replaced) ==
      platform::LockedOpen::kInUse) {
    return false;
  }
  // The rename needs only the folder: an earlier copy that this user may not
  // write is not theirs to replace, as cp would not write over it.
  if (!backup && ::faccessat(AT_FDCWD, to.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    return false;
  }
  std::optional<platform::TemporaryFile> copy = platform::CreateTemporaryFileBeside(
      to, platform::SystemEntropy(),
      backup ? platform::kPrivatePermissions : OutputPermissions(source.get(), to));
  if (!copy) return false;
  // An old backup gives the new one nothing; an output copy takes what an
  // earlier one keeps when cp writes over it.
  bool copied = backup || TakeOutputPermissions(copy->file.get(), to);
  std::array<char, 1 << 16> block{};
  while (copied) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), source.get());
    if (got > 0 && std::fwrite(block.data(), 1, got, copy->file.get()) != got) copied = false;
    if (got < block.size()) break;
  }
  copied = copied && std::ferror(source.get()) == 0 && std::fflush(copy->file.get()) == 0;
  if (backup) {
    // The backup is to everyone what the input is, as far as this user may
    // make it so; what it cannot take does not keep it from being made.
    static_cast<void>(
        platform::GiveOwnerAttributesAndModeAsAllowed(source.get(), copy->file.get()));
    copied = copied && ::fsync(::fileno(copy->file.get())) == 0;
  }
  if (!platform::CloseFile(copy->file) || !copied ||
      std::rename(copy->path.c_str(), to.c_str()) != 0) {
    ::unlink(copy->path.c_str());
    return false;
  }
  return true;
}

bool BatchRun::StampOpenedJob(BatchStampJob& job) {
  const std::int32_t pageCount = job.GetPageCount();
  const std::vector<std::int32_t> pages =
      BuildPageList(snapshot_.page_selection, snapshot_.custom_pages, pageCount);
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(std::max(pageCount, 0)), 0);
  for (const std::int32_t page : pages) {
    if (page >= 1 && page <= pageCount) mask[static_cast<std::size_t>(page - 1)] = 1;
  }
  job.SetPageMask(mask);
  const StampList list = BuildStampList(snapshot_.stamps, snapshot_.pictures);
  const bool applied = job.ApplyStamps(list);
  // Closed whatever the apply gave: a job that failed has put the file back.
  const bool closed = job.Close();
  return applied && closed;
}

int BatchRun::StampFile(int row, BatchView& view) {
  const auto r = static_cast<std::size_t>(row);
  if (r < snapshot_.pages_texts.size() &&
      PagesReadAsZero(QString::fromStdString(snapshot_.pages_texts[r]))) {
    return 0;
  }
  view.SetStatus(row, kStatusStamping1);
  const FileEntry& entry = snapshot_.files[r];
  const std::string& input = entry.path;

  std::string work = input;
  std::string copy;  // the backup or the output copy
  std::optional<std::pair<dev_t, ino_t>> outputCopy;  // the output copy as made
  if (snapshot_.output_mode == OutputMode::kBackup) {
    copy = input + ".bak";
  } else if (snapshot_.output_mode == OutputMode::kSaveToFolder) {
    copy = snapshot_.output_folder + StemOf(input) + ".pdf";
    // An existing file of that name that is the input, or an output of this
    // run, is not written over.
    const auto existing = FileIdentity(copy);
    const bool taken =
        existing && (existing == FileIdentity(input) || outputs_written_.contains(*existing));
    // An output copy guards nothing: the input stays as it is.
    if (taken || !CopyFile(input, copy, CopyKind::kOutput)) {
      view.SetStatus(row, kStatusFailed);
      return 1;
    }
    outputCopy = FileIdentity(copy);
    if (outputCopy) outputs_written_.insert(*outputCopy);
    work = copy;
  }
  view.SetStatus(row, kStatusStamping2);

  bool stamped = false;
  bool backedUp = false;
  try {
    std::unique_ptr<BatchStampJob> job = factory_();
    int result = job->Open(work, nullptr);
    if (result == BatchStampJob::kNeedsPassword) result = job->Open(work, entry.password.c_str());
    const bool opened = result >= BatchStampJob::kOpened;
    const bool backup = snapshot_.output_mode == OutputMode::kBackup;
    // The backup is made while the job holds the input, so it is never a
    // copy of a file that another job is stamping; and it is what is left
    // should the stamping of the input in place be cut short: it is on the
    // disk before the input is touched.
    if (opened && backup) backedUp = CopyFile(input, copy, CopyKind::kBackup);
    if (opened && (!backup || backedUp)) {
      view.SetStatus(row, kStatusStamping3);
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
      view.SetStatus(row, kStatusStamping4);
      stamped = StampOpenedJob(*job);
    } else if (opened) {
      static_cast<void>(job->Close());  // nothing was stamped: nothing is written
    }
  } catch (...) {
    // A job that throws has failed; its destructor has put the file back.
    stamped = false;
  }

  if (!stamped) {
    std::error_code error;
    if (outputCopy && FileIdentity(copy) == outputCopy) {
      fs::remove(copy, error);  // only the copy made here, never what replaced it
    } else if (backedUp && SameContents(input, copy)) {
      fs::remove(copy, error);  // the input is as it was: the backup is not needed
    }
    view.SetStatus(row, kStatusFailed);
    return 1;
  }
  view.SetStatus(row, kStatusSucceeded);
  AppUtils::PatchOutputMarkers(work, clock_);
  return 1;
}

}  // namespace tv::app
