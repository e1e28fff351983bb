// The batch run's jobs over the engine's stamp job.
#include <memory>

#include "app/BatchStampJob.h"
#include "engine/job/StampJob.h"

namespace tv::app {
namespace {

class EngineStampJob : public BatchStampJob {
 public:
  int Open(const std::string& path, const char* password) override {
    return job_.Open(path.c_str(), password, password, nullptr, 0);
  }
  std::int32_t GetPageCount() const override { return job_.GetPageCount(); }
  bool SetPageMask(std::span<const std::uint8_t> mask) override {
    return job_.SetOption(kOptPageMask, 0, 0, mask, nullptr) == 1;
  }
  bool ApplyStamps(const StampList& list) override {
    // The batch passes page 0: the page mask chooses the pages.
    return job_.ApplyStamps(&list, 1, 0) == 1;
  }
  bool Close() override { return job_.Close(); }

 private:
  StampJob job_;
};

}  // namespace

BatchStampJobFactory MakeStampJobFactory() {
  return [] { return std::make_unique<EngineStampJob>(); };
}

}  // namespace tv::app
