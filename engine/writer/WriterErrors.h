// The writer's error codes and its one way of reporting. A writer error goes
// to the context's error callback, when the context is live and has one, and
// to the engine's error hook as a writer report: its code is the writer's,
// never one of the reader's categories. The operation then goes on.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/reader/EngineError.h"

namespace tv {

struct PdfWriter;

enum WriterErrorCode : int {
  kWriterErrNoContext = 1,  // the context cannot be allocated
  kWriterErrIO = 2,         // short write or unreadable source file
  kWriterErrNesting = 3,    // wrong nesting or missing prerequisite
  kWriterErrArgument = 9,   // an argument outside what the operation accepts
  kWriterErrInternal = 10,  // internal inconsistency or unknown format directive
  kWriterErrRange = 11,     // colour component, rendering mode or page size out of range
};

// The callback gets the message as it stands, placeholders and all.
void pdfw_report_error(PdfWriter* ctx, WriterErrorCode code, const char* message) noexcept;

// Reports a writer error; the arguments only document what the message
// refers to.
template <typename... Args>
void pdfw_report(PdfWriter* ctx, WriterErrorCode code, const char* message,
                 const Args&... /*arguments*/) noexcept {
  pdfw_report_error(ctx, code, message);
}

// A writer code goes through pdfw_report, never straight to the hook.
template <typename... Args>
void ReportEngineError(WriterErrorCode code, std::int64_t position, std::string_view message,
                       const Args&... arguments) = delete;

}  // namespace tv
