// Runs content written as text through the interpreter into a recording
// target: the test defines numbered objects (forms, graphics-state
// dictionaries, optional-content groups), the resources and optionally an
// OCProperties dictionary, all of one small file read back through the
// reader, and gets the target's lines and the engine's reports.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/ContentInterpreter.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/OptionalContentConfig.h"
#include "engine/reader/PdfArray.h"
#include "tests/engine/content/PdfObjects.h"
#include "tests/support/RecordingTarget.h"

namespace tv::test {

// Object number of the content stream in the test file.
inline constexpr int kContentObject = 900;

struct ReportRecord {
  int category;
  std::string message;
};

class ContentRunner {
 public:
  ContentRunner()
      : observer_([this](const EngineErrorRecord& r) {
          reports.push_back({r.category, std::string(r.message)});
        }) {}
  // The interpreter goes first: its scopes hold objects of the file.
  ~ContentRunner() { interpreter.reset(); }

  ContentRunner& Object(int number, std::string text) {
    file_.Define(number, std::move(text));
    return *this;
  }
  ContentRunner& Resources(std::string text) {
    resources_ = std::move(text);
    return *this;
  }
  ContentRunner& OptionalContent(std::string ocProperties) {
    ocProperties_ = std::move(ocProperties);
    return *this;
  }
  // Runs into another target than the recording one (null: back to it).
  ContentRunner& Target(DrawingTarget* other) {
    otherTarget_ = other;
    return *this;
  }
  // The first state's CTM (identity by default); its clip box is large.
  ContentRunner& Ctm(const Matrix& ctm) {
    ctm_ = ctm;
    return *this;
  }

  // Runs the content as a page (flushAtEnd set); the interpreter stays for
  // inspection. Reports and lines of earlier runs are dropped.
  ContentRunner& Run(std::string_view content,
                     const std::function<void(ContentInterpreter&)>& setup = {}) {
    file_.Define(kContentObject, StreamText("", content));
    return RunObject(std::to_string(kContentObject) + " 0 R", setup);
  }

  // Runs a contents value written as text (a reference, an array).
  ContentRunner& RunObject(const std::string& contents,
                           const std::function<void(ContentInterpreter&)>& setup = {}) {
    top_ = file_.Read("[" + resources_ + " " + contents + " " +
                      (ocProperties_.empty() ? "null" : ocProperties_) + "]");
    const PdfArray& top = *top_.GetArray();
    resourcesObject_ = top.Get(0);
    contents_ = top.GetRaw(1).IsRef() ? top.Get(1) : top.GetRaw(1);
    ocObject_ = top.Get(2);
    optionalContent_.reset();
    if (!ocObject_.IsNull()) {
      optionalContent_ = std::make_unique<OptionalContentConfig>(ocObject_, top.Table());
    }
    auto state = std::make_unique<GraphicsState>();
    state->SetCtm(ctm_);
    state->clipBox = {-10000, -10000, 10000, 10000};
    target.lines.clear();
    reports.clear();
    interpreter = std::make_unique<ContentInterpreter>(
        top.Table(), optionalContent_.get(), otherTarget_ != nullptr ? *otherTarget_ : target,
        resourcesObject_.IsDict() ? resourcesObject_.GetDict() : nullptr, std::move(state));
    if (setup) setup(*interpreter);
    interpreter->Run(contents_, true);
    return *this;
  }

  const std::vector<std::string>& Lines() const { return target.lines; }
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const ReportRecord& r : reports) messages.push_back(r.message);
    return messages;
  }
  int ReportCount(std::string_view message) const {
    int count = 0;
    for (const ReportRecord& r : reports) count += r.message == message;
    return count;
  }
  // The category of the first report with the message, -1 when none.
  int CategoryOf(std::string_view message) const {
    for (const ReportRecord& r : reports) {
      if (r.message == message) return r.category;
    }
    return -1;
  }
  const GraphicsState& State() const { return interpreter->State(); }

  RecordingTarget target;
  std::vector<ReportRecord> reports;
  std::unique_ptr<ContentInterpreter> interpreter;

 private:
  ObjectFile file_;
  std::string resources_ = "<< >>";
  std::string ocProperties_;
  Matrix ctm_ = kIdentityMatrix;
  DrawingTarget* otherTarget_ = nullptr;
  PdfObject top_;
  PdfObject resourcesObject_;
  PdfObject contents_;
  PdfObject ocObject_;
  std::unique_ptr<OptionalContentConfig> optionalContent_;
  ScopedEngineErrorObserver observer_;
};

// The lines, without the final Flush of a page run.
inline std::vector<std::string> WithoutFlush(std::vector<std::string> lines) {
  if (!lines.empty() && lines.back() == "Flush") lines.pop_back();
  return lines;
}

}  // namespace tv::test
