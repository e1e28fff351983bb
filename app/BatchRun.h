// One batch run, on the worker thread: every row of the file list in turn,
// its work file chosen by output mode (a backup or an output copy made
// first), opened by a stamp job (with the row's password when one is
// needed), stamped on the chosen pages with the enabled stamps, closed, and
// its provenance markers patched. The window is reached only through a
// BatchView; the run reads nothing but the snapshot it was given.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/BatchStampJob.h"
#include "app/FileList.h"
#include "app/StampRecord.h"
#include "engine/job/StampList.h"
#include "platform/Clock.h"

namespace tv::app {

// What the run shows; calls come from the worker thread.
class BatchView {
 public:
  virtual ~BatchView() = default;
  virtual void SelectRow(int row) = 0;
  virtual void SetStatus(int row, const char* text) = 0;
  virtual void SetProgress(int percent) = 0;
};

// An image stamp's picture, converted before the first file.
struct PreparedPicture {
  std::string jpeg_path;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A folder of our own in the temporary folder (mode 0700, a fresh name),
// removed with everything in it when the owner goes.
class PrivateFolder {
 public:
  static std::optional<PrivateFolder> Create(const std::string& parent);
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  PrivateFolder& operator=(PrivateFolder&& other) noexcept {
    std::swap(path_, other.path_);  // ours goes with other
    return *this;
  }
  ~PrivateFolder();
  const std::string& Path() const { return path_; }  // ends in "/"

 private:
  explicit PrivateFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Everything a run reads, taken at Start.
struct BatchSnapshot {
  std::vector<FileEntry> files;
  std::vector<std::string> pages_texts;                  // the "Pages" column, row by row
  std::vector<StampRecord> stamps;                       // the enabled stamps, in order
  std::vector<std::optional<PreparedPicture>> pictures;  // per stamp; image stamps only
  int output_mode = OutputMode::kOverwrite;
  std::string output_folder;  // ends in "/"
  int page_selection = 0;
  std::string custom_pages;
};

// Converts the picture of every image stamp into its own JPEG in folder:
// "mtp.jpg", then "mtp1.jpg", ... The index of the first stamp whose
// picture does not convert, when one does not.
std::optional<std::size_t> PreparePictures(const std::vector<StampRecord>& stamps,
                                           const std::string& folder,
                                           std::vector<std::optional<PreparedPicture>>& pictures);

// A number stored as text: leading blanks and a sign, then digits up to
// the first other character (saturated); 0 when there are none.
std::int32_t StoredNumber(const std::string& text);

// The position code of a stamp position index (0 top-left .. 8
// bottom-right); top-left for any other index.
std::int32_t PositionCode(std::int32_t spos);

// The stamp list of the enabled stamps, in order, on the default page setup.
StampList BuildStampList(const std::vector<StampRecord>& stamps,
                         const std::vector<std::optional<PreparedPicture>>& pictures);

// The chosen pages (1-based) of a document of pageCount pages, in order.
std::vector<std::int32_t> BuildPageList(int pageSelection, const std::string& customPages,
                                        std::int32_t pageCount);

// The status texts of the "Status" column.
inline constexpr const char* kStatusStamping1 = "Stamping.";
inline constexpr const char* kStatusStamping2 = "Stamping..";
inline constexpr const char* kStatusStamping3 = "Stamping...";
inline constexpr const char* kStatusStamping4 = "Stamping....";
inline constexpr const char* kStatusFailed = "Failed.";
inline constexpr const char* kStatusSucceeded = "Succeed.";

class BatchRun {
 public:
  BatchRun(BatchSnapshot snapshot, BatchStampJobFactory factory,
           const std::atomic<int>& stopRequested, const platform::Clock& clock);

  // The rows in order until the last or a stop; the progress after each.
  // The end of the run (progress 0, flags, controls) is the caller's.
  void RunBatch(BatchView& view);
  // One row; 0 when it was skipped (its pages read as 0), else 1.
  int StampFile(int row, BatchView& view);

  // The wait between "Stamping..." and "Stamping....".
  std::chrono::milliseconds pause{200};

 private:
  // What a copy is for.
  enum class CopyKind {
    // Made while the row's job holds the input, and on the disk before it
    // is renamed into place.
    kBackup,
    // Read under a shared lock of its own: an input that another job is
    // stamping is not copied.
    kOutput,
  };

  // The stamping of an opened job; false when anything failed or threw.
  bool StampOpenedJob(BatchStampJob& job);
  // Makes the copy atomically (a fresh name beside it, then renamed). A
  // backup takes what the input is to its users (owner, group, permissions,
  // access lists and extended attributes) as far as this user may give it.
  // An output copy is a new file of this user's, as cp makes one: it takes
  // the input's permissions, or those of the file it replaces, and its
  // owner may write it whatever they say, since it is the work file. A file
  // of that name that another job is stamping is not replaced.
  static bool CopyFile(const std::string& from, const std::string& to, CopyKind kind);

  BatchSnapshot snapshot_;
  BatchStampJobFactory factory_;
  const std::atomic<int>& stop_requested_;
  const platform::Clock& clock_;
  // Mode 2: the copies this run made (device and inode).
  std::set<std::pair<dev_t, ino_t>> outputs_written_;
};

}  // namespace tv::app
