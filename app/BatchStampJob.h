// What a batch run needs of the stamp job, behind a seam: open a file
// (with a password when one is needed), count its pages, take the page
// mask and the stamp list, and close. The run creates one job per file
// through a factory, so that tests can give it jobs that fail or throw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/job/StampList.h"

namespace tv::app {

class BatchStampJob {
 public:
  // Results of Open, as the stamp job gives them.
  static constexpr int kOpened = 1;
  static constexpr int kFailed = -1;
  static constexpr int kNeedsPassword = -2;
  static constexpr int kInUse = -3;  // another job is stamping the file

  virtual ~BatchStampJob() = default;
  // Opens the work file for an update, which it holds until it is closed
  // or destroyed; password (owner and user) may be null. kOpened,
  // kNeedsPassword, kInUse or another result below 1.
  virtual int Open(const std::string& path, const char* password) = 0;
  virtual std::int32_t GetPageCount() const = 0;
  // One byte per page, nonzero for a page to stamp.
  virtual bool SetPageMask(std::span<const std::uint8_t> mask) = 0;
  // True when every stamp was drawn on every chosen page. On false the job
  // has put the work file back as it was opened.
  virtual bool ApplyStamps(const StampList& list) = 0;
  // True when the update reached the file; on false the work file is as it
  // was opened.
  virtual bool Close() = 0;
};

using BatchStampJobFactory = std::function<std::unique_ptr<BatchStampJob>()>;

// Jobs over the engine's stamp job.
BatchStampJobFactory MakeStampJobFactory();

}  // namespace tv::app
