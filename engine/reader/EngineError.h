// The engine's single error hook. Every error path of the reader and the writer
// reports here and then carries on; the product discards the report, tests
// observe it through ScopedEngineErrorObserver. The writer's codes and its
// reporting are in engine/writer/WriterErrors.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace tv {

// Categories of the reader's reports.
enum ErrorCategory : int {
  kErrSyntaxWarning = 0,
  kErrSyntaxError = 1,
  kErrConfig = 2,
  kErrCommandLine = 3,
  kErrIO = 4,
  kErrPermission = 5,
  kErrUnimplemented = 6,
  kErrInternal = 7,
};

// Who made a report: its category is an ErrorCategory of the reader or a
// code of the writer, whose numbers overlap.
enum class EngineErrorSource { kReader, kWriter };

// One report. The message keeps its placeholders ({0:s}, {0:d}, ...): the
// arguments are never formatted, since nothing shows them.
struct EngineErrorRecord {
  int category = 0;
  std::int64_t position = -1;  // byte position in the input, or -1
  std::string_view message;
  EngineErrorSource source = EngineErrorSource::kReader;
};

using EngineErrorObserver = std::function<void(const EngineErrorRecord&)>;

void ReportEngineErrorRecord(const EngineErrorRecord& record) noexcept;

// Reports an engine error; the arguments only document what the message
// refers to.
template <typename... Args>
void ReportEngineError(int category, std::int64_t position, std::string_view message,
                       const Args&... /*arguments*/) noexcept {
  ReportEngineErrorRecord(EngineErrorRecord{category, position, message});
}

// Routes the reports made on the current thread to an observer while it lives.
class ScopedEngineErrorObserver {
 public:
  explicit ScopedEngineErrorObserver(EngineErrorObserver observer);
  ~ScopedEngineErrorObserver();
  ScopedEngineErrorObserver(const ScopedEngineErrorObserver&) = delete;
  ScopedEngineErrorObserver& operator=(const ScopedEngineErrorObserver&) = delete;

 private:
  friend void ReportEngineErrorRecord(const EngineErrorRecord& record) noexcept;
  EngineErrorObserver observer_;
  ScopedEngineErrorObserver* previous_;
};

}  // namespace tv
