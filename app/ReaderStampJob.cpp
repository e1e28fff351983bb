// Without the engine's stamp job in the build, the batch run's jobs open and
// count files with the reader, as the file check does, and fail to apply:
// a run then reports every file it tries "Failed." and changes none.
#if !defined(TV_HAVE_STAMP_JOB)
#include <memory>
#include <optional>

#include "app/BatchStampJob.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfDocument.h"

namespace tv::app {
namespace {

class ReaderOnlyStampJob : public BatchStampJob {
 public:
  int Open(const std::string& path, const char* password) override {
    if (path.empty()) return 0;
    const std::optional<EngineString> given =
        password != nullptr ? std::optional<EngineString>(EngineString(std::string_view(password)))
                            : std::nullopt;
    const EngineString* passwords = given ? &*given : nullptr;
    const PdfDocument document(EngineString(std::string_view(path)), passwords, passwords);
    if (document.Ok()) {
      pages_ = document.PageCount();
      return kOpened;
    }
    return document.ErrorCode() == kDocErrEncrypted ? kNeedsPassword : kFailed;
  }
  std::int32_t GetPageCount() const override { return pages_; }
  bool SetPageMask(std::span<const std::uint8_t>) override { return pages_ > 0; }
  bool ApplyStamps(const StampList&) override { return false; }
  bool Close() override { return true; }

 private:
  std::int32_t pages_ = 0;
};

}  // namespace

BatchStampJobFactory MakeStampJobFactory() {
  return [] { return std::make_unique<ReaderOnlyStampJob>(); };
}

bool StampJobCanStamp() { return false; }

}  // namespace tv::app
#endif
