// The engine's single error hook. Every error path of the reader and the writer
// reports here and then carries on; the product discards the report, tests
// observe it through ScopedEngineErrorObserver.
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

// Codes of the writer's reports.
enum WriterErrorCode : int {
  kWriterErrNoContext = 1,   // the context cannot be allocated
  kWriterErrIO = 2,          // short write or unreadable source file
  kWriterErrNesting = 3,     // wrong nesting or missing prerequisite
  kWriterErrArgument = 9,    // an argument outside what the operation accepts
  kWriterErrInternal = 10,   // internal inconsistency or unknown format directive
  kWriterErrRange = 11,      // colour component, rendering mode or page size out of range
};

// One report. The message keeps its placeholders ({0:s}, {0:d}, ...): the
// arguments are never formatted, since nothing shows them.
struct EngineErrorRecord {
  int category = 0;
  std::int64_t position = -1;  // byte position in the input, or -1
  std::string_view message;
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
