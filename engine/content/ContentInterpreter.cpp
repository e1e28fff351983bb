// The interpreter's core: runs, the operator loop with its operand stack,
// work counter and abort poll, the dispatch with its operand checks, the
// compatibility sections and the nesting of states and resource scopes.
#include "engine/content/ContentInterpreter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/reader/EngineError.h"
#include "engine/reader/ObjectLexer.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDocument.h"

namespace tv {

// firstState is dereferenced to read its ctm, so it must not be null. The root resource scope has
// a null parent, and PopResources at that level is undefined in shown code terms.
ContentInterpreter::ContentInterpreter(const CrossRefTable* xref,
                                       const OptionalContentConfig* optionalContent,
                                       DrawingTarget& target, const PdfDict* resources,
                                       std::unique_ptr<GraphicsState> firstState)
    : xref_(xref),
      optionalContent_(optionalContent),
      target_(target),
      resources_(std::make_unique<ResourceScope>(xref, resources, nullptr, &fontSets_)),
      state_(std::move(firstState)),
      baseMatrix_(state_->ctm) {}

ContentInterpreter::ContentInterpreter(const PdfDocument& document, DrawingTarget& target,
                                       const PdfDict* resources,
                                       std::unique_ptr<GraphicsState> firstState)
    : ContentInterpreter(document.Table(), document.OptionalContent(), target, resources,
                         std::move(firstState)) {}

ContentInterpreter::~ContentInterpreter() = default;

void ContentInterpreter::Report(int category, std::string_view message) const {
  ReportEngineError(category, ErrorPosition(), message);
}

std::int64_t ContentInterpreter::ErrorPosition() const {
  return parser_ != nullptr ? parser_->Lexer().Position() : -1;
}

void ContentInterpreter::Run(const PdfObject& contents, bool flushAtEnd) {
  // Every array element is checked before anything runs, so a single non-stream element refuses
  // the whole contents.
  if (contents.IsArray()) {
    const PdfArray& array = *contents.GetArray();
    for (std::int32_t i = 0; i < array.Count(); ++i) {
      if (!array.Get(i).IsStream()) {
        ReportEngineError(kErrSyntaxError, -1, "Weird page contents");
        return;
      }
    }
  } else if (!contents.IsStream()) {
    ReportEngineError(kErrSyntaxError, -1, "Weird page contents");
    return;
  }

  // Only a top-level run resets the budget and the stop flag. Nested runs (forms and patterns run
  // from within a stream) are charged kNestedRunWork up front, so deep or repeated nesting also
  // exhausts the budget.
  if (runDepth_ == 0) {
    runWork_ = 0;
    stopRun_ = false;
    type3DepthReported_ = false;
  } else {
    runWork_ += kNestedRunWork;
  }
  if (runWork_ > kMaxRunWork && !stopRun_) {
    ReportEngineError(kErrSyntaxError, ErrorPosition(), "Too much work in content stream");
    stopRun_ = true;
  }
  // Once stopped, every nested run returns at once until the next top-level run resets the flag.
  if (stopRun_) return;

  // What the enclosing run (if any) keeps: its parser, its marked-content
  // sequences, visibility and refused save levels.
  std::unique_ptr<ObjectParser> outerParser = std::move(parser_);
  const std::size_t outerMarkedBase = markedContentBase_;
  const bool outerVisible = contentVisible_;
  const std::int32_t outerSkippedSaves = skippedSaves_;
  const std::int32_t outerSkippedMarked = skippedMarkedContent_;
  // markedContentBase_ marks where this run's marked-content sequences begin, so the close below
  // cannot reach the enclosing run's sequences.
  markedContentBase_ = markedContent_.size();
  skippedSaves_ = 0;
  skippedMarkedContent_ = 0;
  ++runDepth_;

  // Each run gets its own parser; the outer parser is restored at the end, so ErrorPosition
  // reports the outer stream's position again after a nested run returns.
  parser_ =
      std::make_unique<ObjectParser>(xref_, std::make_unique<ObjectLexer>(xref_, contents), false);
  ExecuteLoop(*parser_, flushAtEnd);

  // A run closes the sequences it opened: content never reaches into the
  // sequences around it, and what it hid ends with it.
  CloseMarkedContent(markedContentBase_);
  --runDepth_;
  contentVisible_ = outerVisible;
  skippedMarkedContent_ = outerSkippedMarked;
  skippedSaves_ = outerSkippedSaves;
  markedContentBase_ = outerMarkedBase;
  parser_ = std::move(outerParser);
}

void ContentInterpreter::ExecuteLoop(ObjectParser& parser, bool flushAtEnd) {
  // Operands live in a fixed array of kMaxOperands; extra operands are reported and discarded,
  // never grown into.
  std::array<PdfObject, kMaxOperands> operands;
  std::size_t count = 0;
  // Starting at 1 makes flushAtEnd flush even for a stream with no operators. After a periodic
  // flush the count is 0, so a stream ending right after a flush is not flushed twice.
  operatorCount_ = 1;
  std::int32_t lastPoll = 0;
  for (;;) {
    PdfObject object = parser.GetObject();
    if (object.IsEof()) break;
    if (object.IsCommand()) {
      const std::span<PdfObject> args(operands.data(), count);
      if (printCommands) Trace(object, args);
      ExecuteOperator(object, args);
      // Operands are released after each operator because the array is reused for the next
      // operator's operands.
      for (PdfObject& arg : args) arg.Release();
      count = 0;
      AddWork(1);
      // The target is flushed every kFlushWork work units. lastPoll is reset with the counter so
      // the abort-poll spacing stays measured from the same origin.
      if (operatorCount_ >= kFlushWork) {
        target_.Flush();
        operatorCount_ = 0;
        lastPoll = 0;
      }
      if (runWork_ > kMaxRunWork && !stopRun_) {
        Report(kErrSyntaxError, "Too much work in content stream");
        stopRun_ = true;
      }
      if (stopRun_) break;
      // abortCheck is polled only after more than 10 units since the last poll, which keeps the
      // callback off the per-operator path.
      if (abortCheck && operatorCount_ - lastPoll > 10) {
        if (abortCheck()) break;
        lastPoll = operatorCount_;
      }
    } else if (count < operands.size()) {
      operands[count++] = std::move(object);
    } else {
      Report(kErrSyntaxError, "Too many args in content stream");
      if (printCommands) {
        std::fputs("throwing away arg: ", stdout);
        object.Dump(stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
      }
    }
  }
  // Operands with no operator after them are only reported and are then dropped.
  if (count > 0) {
    Report(kErrSyntaxError, "Leftover args in content stream");
    if (printCommands) {
      std::printf("%zu leftovers:", count);
      for (std::size_t i = 0; i < count; ++i) {
        std::fputs(" ", stdout);
        operands[i].Dump(stdout);
      }
      std::fputs("\n", stdout);
      std::fflush(stdout);
    }
  }
  if (flushAtEnd && operatorCount_ > 0) target_.Flush();
}

void ContentInterpreter::Trace(const PdfObject& command, std::span<const PdfObject> args) const {
  command.Dump(stdout);
  for (const PdfObject& arg : args) {
    std::fputs(" ", stdout);
    arg.Dump(stdout);
  }
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

void ContentInterpreter::AddWork(std::int64_t units) {
  // The flush counter goes back to 0 at every flush: beyond the flush mark
  // it only needs to stay there.
  operatorCount_ = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{operatorCount_} + units, INT32_MAX));
  // runWork_ is a 64-bit running total that is never reset within a top-level run; only
  // operatorCount_ is capped.
  runWork_ += units;
}

void ContentInterpreter::ExecuteOperator(const PdfObject& command, std::span<PdfObject> args) {
  const std::string_view name = command.GetCommand();
  const ContentOperator* row = FindOperator(name);
  if (row == nullptr) {
    // Inside a BX .. EX section, unknown operators are skipped silently.
    if (compatibilityDepth_ > 0) return;
    ReportEngineError(kErrSyntaxError, ErrorPosition(), "Unknown operator '{0:s}'", name);
    return;
  }
  const auto numArgs = static_cast<std::int32_t>(args.size());
  // A non-negative argCount is an exact count, and extra leading operands are dropped by keeping
  // the last ones. For example "1 2 3 m" with an argCount of 2 uses 2 and 3. A negative argCount
  // is a maximum of -argCount operands.
  if (row->argCount >= 0) {
    if (numArgs < row->argCount) {
      ReportEngineError(kErrSyntaxError, ErrorPosition(),
                        "Too few ({0:d}) args to '{1:s}' operator", numArgs, name);
      return;
    }
    args = args.last(static_cast<std::size_t>(row->argCount));
  } else if (numArgs > -row->argCount) {
    ReportEngineError(kErrSyntaxError, ErrorPosition(), "Too many ({0:d}) args to '{1:s}' operator",
                      numArgs, name);
    return;
  }
  // Kinds are checked by position, and kArgNone never matches, so a row must list a real kind for
  // every operand it can take.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!CheckArgKind(args[i], row->argKinds[i])) {
      ReportEngineError(kErrSyntaxError, ErrorPosition(),
                        "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})",
                        static_cast<std::int32_t>(i), name, args[i].TypeName());
      return;
    }
  }
  (this->*row->handler)(args);
}

bool ContentInterpreter::CheckArgKind(const PdfObject& arg, ArgKind kind) {
  switch (kind) {
    case kArgBool:
      return arg.IsBool();
    case kArgInt:
      return arg.IsInt();
    case kArgNum:
      return arg.IsNum();
    case kArgString:
      return arg.IsString();
    case kArgName:
      return arg.IsName();
    case kArgArray:
      return arg.IsArray();
    case kArgDictOrName:
      return arg.IsDict() || arg.IsName();
    case kArgNumOrName:
      return arg.IsNum() || arg.IsName();
    case kArgNone:
      return false;
  }
  return false;
}

void ContentInterpreter::OpBeginCompatibility(std::span<PdfObject> /*args*/) {
  ++compatibilityDepth_;
}

void ContentInterpreter::OpEndCompatibility(std::span<PdfObject> /*args*/) {
  // An unmatched EX is ignored rather than driving the depth below 0.
  if (compatibilityDepth_ > 0) --compatibilityDepth_;
}

void ContentInterpreter::PushState() {
  // The target saves the current state before it is pushed, mirroring PopState, which restores the
  // target only after the state is popped.
  target_.SaveState(*state_);
  state_ = GraphicsState::Save(std::move(state_));
  ++liveStates_;
}

void ContentInterpreter::PopState() {
  // liveStates_ only drops when a parent exists, so a Q with no matching q does not unbalance the
  // count.
  if (state_->Parent() != nullptr) --liveStates_;
  state_ = GraphicsState::Restore(std::move(state_));
  target_.RestoreState(*state_);
}

std::unique_ptr<GraphicsState> ContentInterpreter::BeginNestedState(bool copyPath) {
  target_.SaveState(*state_);
  std::unique_ptr<GraphicsState> saved = std::move(state_);
  // The saved state is moved out and a clone becomes current, so nested content cannot alter the
  // caller's state. The caller must hand the returned state back to EndNestedState.
  state_ = saved->Clone(copyPath);
  if (!copyPath) state_->ClearPath();
  ++liveStates_;
  return saved;
}

void ContentInterpreter::EndNestedState(std::unique_ptr<GraphicsState> saved) {
  while (state_->Parent() != nullptr) PopState();
  state_ = std::move(saved);
  --liveStates_;
  target_.RestoreState(*state_);
}

void ContentInterpreter::PushResources(const PdfDict* resources) {
  // The new scope takes ownership of the previous one as its parent, and PopResources hands that
  // parent back, so pushes and pops must pair.
  resources_ = std::make_unique<ResourceScope>(xref_, resources, std::move(resources_), &fontSets_);
}

void ContentInterpreter::PopResources() { resources_ = resources_->TakeParent(); }

}  // namespace tv
