// Marked content ("BMC", "BDC", "EMC", "MP", "DP"): optional-content
// sequences hide what they enclose, actual-text spans are told to the
// target, other sequences only show in the trace.
#include <cstdio>
#include <vector>

#include "engine/content/ContentInterpreter.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/OptionalContentConfig.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfTextString.h"

namespace tv {
namespace {

// Prints the tag, plus the second operand when there are exactly two; args[0] is read as a name.
void TraceMarker(const char* label, std::span<const PdfObject> args) {
  std::printf("  %s: %s ", label, args[0].GetName());
  if (args.size() == 2) args[1].Dump(stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace

void ContentInterpreter::OpBeginMarkedContent(std::span<PdfObject> args) {
  if (printCommands) TraceMarker("marked content", args);
  // Past the depth limit no record is pushed. The counter absorbs the matching EMC instead, so
  // each record stays paired with its own BDC.
  if (markedContent_.size() >= static_cast<std::size_t>(kMaxMarkedContentDepth)) {
    Report(kErrSyntaxError, "Marked content nested too deeply");
    ++skippedMarkedContent_;
    return;
  }
  const std::string_view tag = args[0].GetName();
  // Each record saves visibility as it was before the sequence, for EMC to restore.
  MarkedContentRecord record{MarkedContentRecord::kOther, contentVisible_};
  if (tag == "OC" && args.size() == 2 && args[1].IsName()) {
    PdfObject entry;
    if (resources_->LookupProperties(args[1].GetName(), entry)) {
      // Optional content only hides: a visible group inside a hidden one
      // stays hidden.
      bool visible = true;
      // If the group cannot be evaluated, visibility stays as it was, but the record is still
      // marked as optional content.
      if (optionalContent_ != nullptr && optionalContent_->IsVisible(entry, visible)) {
        contentVisible_ = contentVisible_ && visible;
      }
      record.kind = MarkedContentRecord::kOptionalContent;
    }
  } else if (tag == "Span" && args.size() == 2 && args[1].IsDict()) {
    const PdfObject text = args[1].GetDict()->Lookup("ActualText");
    if (text.IsString()) {
      const std::vector<std::uint32_t> units = DecodePdfTextString(*text.GetString());
      target_.BeginActualText(*state_, units);
      record.kind = MarkedContentRecord::kActualText;
    }
  }
  markedContent_.push_back(record);
}

void ContentInterpreter::OpEndMarkedContent(std::span<PdfObject> /*args*/) {
  // Skipped sequences are closed first, because they were opened deepest.
  if (skippedMarkedContent_ > 0) {
    --skippedMarkedContent_;
    return;
  }
  // An EMC never pops at or below markedContentBase_; an unmatched one only warns.
  if (markedContent_.size() <= markedContentBase_) {
    Report(kErrSyntaxWarning, "Mismatched EMC operator");
    return;
  }
  const MarkedContentRecord record = markedContent_.back();
  markedContent_.pop_back();
  if (record.kind == MarkedContentRecord::kActualText) target_.EndActualText(*state_);
  contentVisible_ = record.visibleBefore;
}

// Pops every record above base and ends each open actual-text span on the target. contentVisible_
// is not changed here.
void ContentInterpreter::CloseMarkedContent(std::size_t base) {
  while (markedContent_.size() > base) {
    const MarkedContentRecord record = markedContent_.back();
    markedContent_.pop_back();
    if (record.kind == MarkedContentRecord::kActualText) target_.EndActualText(*state_);
  }
}

void ContentInterpreter::OpMarkPoint(std::span<PdfObject> args) {
  // Mark points appear only in the trace.
  if (printCommands) TraceMarker("mark point", args);
}

}  // namespace tv
