/*
 * Turns PDF action dictionaries and destinations into action objects. ParseDocAction reads /S and
 * hands the matching entries to one action class, whose constructor reads its own keys and reports
 * problems through Warn; IsOk then decides whether the action is returned at all. GoTo and GoToR
 * share ReadDestination: a name or string becomes a named destination, while an array is parsed
 * into an ActionDestination. File specifications from GoToR and Launch go through FileSpecToName,
 * which rewrites the slash-separated path form into a backslash-separated one.
 */
#include "engine/reader/DocAction.h"

#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"

namespace tv {

namespace {

// Every warning here is a syntax warning reported with -1 as its position.
void Warn(std::string_view message) { ReportEngineError(kErrSyntaxWarning, -1, message); }

// Fills the destination of a GoTo or GoToR action.
void ReadDestination(const PdfObject& destination,
                     std::unique_ptr<ActionDestination>& explicit_dest,
                     std::optional<EngineString>& named) {
  if (destination.IsName()) {
    named = EngineString(destination.GetName());
  } else if (destination.IsString()) {
    named = *destination.GetString();
  } else if (destination.IsArray()) {
    auto dest = std::make_unique<ActionDestination>(*destination.GetArray());
    // An array that fails to parse leaves explicit_dest empty; the only warnings are those the
    // constructor already gave.
    if (dest->Ok()) explicit_dest = std::move(dest);
  } else {
    Warn("Illegal annotation destination");
  }
}

}  // namespace

// ---------------------------------------------------------------- destination

ActionDestination::ActionDestination(const PdfArray& array) {
  // ok_ stays false on every early return, and only the end of this constructor sets it.
  if (array.Count() < 2) {
    Warn("Annotation destination array is too short");
    return;
  }
  const PdfObject& page = array.ItemAt(0);
  if (page.IsInt()) {
    page_is_ref_ = false;
    // An integer page counts from 0 and is stored counting from 1, so 0 becomes page 1. The check
    // keeps the +1 from overflowing: INT32_MAX is stored unchanged.
    page_number_ = page.GetInt() < INT32_MAX ? page.GetInt() + 1 : page.GetInt();
  } else if (page.IsRef()) {
    page_is_ref_ = true;
    page_number_ = page.GetRefNum();
    page_generation_ = page.GetRefGen();
  } else {
    Warn("Bad annotation destination");
    return;
  }
  const PdfObject kind = array.Get(1);
  if (!kind.IsName()) {
    Warn("Unknown annotation destination type");
    return;
  }
  const std::string_view name = kind.GetName();
  if (name == "XYZ") {
    kind_ = kDestXyz;
    // Each of left, top and zoom may be missing or null, which clears its change flag. Any other
    // non-number fails the whole destination.
    if (!ReadPosition(array, 2, left_, change_left_) ||
        !ReadPosition(array, 3, top_, change_top_) ||
        !ReadPosition(array, 4, zoom_, change_zoom_)) {
      Warn("Bad annotation destination position");
      return;
    }
  } else if (name == "Fit" || name == "FitB") {
    kind_ = name == "Fit" ? kDestFit : kDestFitB;
  } else if (name == "FitH" || name == "FitBH" || name == "FitV" || name == "FitBV") {
    const bool horizontal = name == "FitH" || name == "FitBH";
    const bool bounding = name == "FitBH" || name == "FitBV";
    kind_ = horizontal ? (bounding ? kDestFitBH : kDestFitH) : (bounding ? kDestFitBV : kDestFitV);
    // FitH and FitBH read into top, FitV and FitBV into left. For example, [p /FitH 700] sets top_
    // to 700 and change_top_. A non-number there falls back to Fit, which still counts as ok.
    if (array.Count() < 3) {
      Warn("Annotation destination array is too short");
      return;
    }
    double& value = horizontal ? top_ : left_;
    bool& change = horizontal ? change_top_ : change_left_;
    if (!ReadPosition(array, 2, value, change)) {
      Warn("Bad annotation destination position");
      kind_ = kDestFit;
    }
  } else if (name == "FitR") {
    kind_ = kDestFitR;
    // FitR reads left, bottom, right and top from indexes 2 to 5. A non-number turns the kind into
    // Fit, still ok, while the remaining numbers are still read.
    if (array.Count() < 6) {
      Warn("Annotation destination array is too short");
      return;
    }
    double* values[4] = {&left_, &bottom_, &right_, &top_};
    for (std::int32_t i = 0; i < 4; ++i) {
      const PdfObject value = array.Get(2 + i);
      if (value.IsNum()) {
        *values[i] = value.GetNum();
      } else {
        Warn("Bad annotation destination position");
        kind_ = kDestFit;
      }
    }
  } else {
    Warn("Unknown annotation destination type");
    return;
  }
  ok_ = true;
}

// Missing or null clears the change flag, a number sets value and flag;
// false for anything else.
bool ActionDestination::ReadPosition(const PdfArray& array, std::int32_t index, double& value,
                                     bool& change) {
  // An index past the end reads like a null entry: the flag is cleared and value keeps whatever it
  // held.
  if (index >= array.Count()) {
    change = false;
    return true;
  }
  const PdfObject item = array.Get(index);
  if (item.IsNull()) {
    change = false;
    return true;
  }
  if (!item.IsNum()) return false;
  value = item.GetNum();
  change = true;
  return true;
}

// ---------------------------------------------------------------- actions

GoToAction::GoToAction(const PdfObject& destination) {
  ReadDestination(destination, destination_, named_destination_);
}

GoToRemoteAction::GoToRemoteAction(const PdfObject& file_spec, const PdfObject& destination)
    : file_name_(FileSpecToName(file_spec)) {
  ReadDestination(destination, destination_, named_destination_);
}

LaunchAction::LaunchAction(const PdfObject& action_dict) {
  const PdfDict& dict = *action_dict.GetDict();
  const PdfObject file = dict.Lookup("F");
  // A present /F wins. The /Win dictionary is read only without it, and its /P is kept only when
  // it is a string.
  if (!file.IsNull()) {
    file_name_ = FileSpecToName(file);
    return;
  }
  const PdfObject win = dict.Lookup("Win");
  if (!win.IsDict()) {
    Warn("Bad launch-type link action");
    return;
  }
  file_name_ = FileSpecToName(win.GetDict()->Lookup("F"));
  const PdfObject parameters = win.GetDict()->Lookup("P");
  if (parameters.IsString()) parameters_ = *parameters.GetString();
}

UriAction::UriAction(const PdfObject& uri, const EngineString* base_uri) {
  if (!uri.IsString()) {
    Warn("Illegal URI-type link");
    return;
  }
  const EngineString& text = *uri.GetString();
  const std::string_view view = text.View();
  // A ':' standing before any '/' means a scheme is present, so "mailto:a" is kept as is. "a/b:c"
  // finds the '/' first and is treated as relative.
  const std::size_t separator = view.find_first_of(":/");
  if (separator != std::string_view::npos && view[separator] == ':') {
    uri_ = text;
  } else if (view.starts_with("www.")) {
    EngineString full("http://");
    full.Append(text);
    uri_ = std::move(full);
  } else if (base_uri != nullptr) {
    EngineString full(*base_uri);
    const std::string_view base = base_uri->View();
    if (base.empty() || (base.back() != '/' && base.back() != '?')) full.AppendChar('/');
    const std::string_view rest = view.starts_with("/") ? view.substr(1) : view;
    full.Append(EngineString(rest));
    uri_ = std::move(full);
  } else {
    uri_ = text;
  }
}

NamedAction::NamedAction(const PdfObject& name) {
  if (name.IsName()) name_ = EngineString(name.GetName());
}

MovieAction::MovieAction(const PdfObject& annotation, const PdfObject& title) {
  // A reference to the annotation wins over the title; with neither, the action is still built
  // after the error report.
  if (annotation.IsRef()) {
    annotation_number_ = annotation.GetRefNum();
    annotation_generation_ = annotation.GetRefGen();
  } else if (title.IsString()) {
    title_ = *title.GetString();
  } else {
    ReportEngineError(kErrSyntaxError, -1, "Movie action is missing both the Annot and T keys");
  }
}

OtherAction::OtherAction(const char* type_name) {
  // A null type name leaves type_name_ empty.
  if (type_name != nullptr) type_name_ = EngineString(type_name);
}

std::unique_ptr<DocAction> ParseDocAction(const PdfObject& action, const EngineString* base_uri) {
  if (!action.IsDict()) {
    Warn("Bad annotation action");
    return nullptr;
  }
  const PdfDict& dict = *action.GetDict();
  const PdfObject type = dict.Lookup("S");
  if (!type.IsName()) {
    Warn("Bad annotation action");
    return nullptr;
  }
  const std::string_view name = type.GetName();
  std::unique_ptr<DocAction> result;
  if (name == "GoTo") {
    result = std::make_unique<GoToAction>(dict.Lookup("D"));
  } else if (name == "GoToR") {
    result = std::make_unique<GoToRemoteAction>(dict.Lookup("F"), dict.Lookup("D"));
  } else if (name == "Launch") {
    result = std::make_unique<LaunchAction>(action);
  } else if (name == "URI") {
    result = std::make_unique<UriAction>(dict.Lookup("URI"), base_uri);
  } else if (name == "Named") {
    result = std::make_unique<NamedAction>(dict.Lookup("N"));
  } else if (name == "Movie") {
    // Annot is looked up raw so that a reference stays a reference, and MovieAction can keep its
    // number and generation.
    result = std::make_unique<MovieAction>(dict.LookupRaw("Annot"), dict.Lookup("T"));
  } else {
    result = std::make_unique<OtherAction>(type.GetName());
  }
  // An action whose constructor left it failing gives null, so callers never receive a half-read
  // action.
  if (!result->IsOk()) return nullptr;
  return result;
}

std::unique_ptr<DocAction> MakeGoToFromDest(const PdfObject& destination) {
  auto action = std::make_unique<GoToAction>(destination);
  if (!action->IsOk()) return nullptr;
  return action;
}

std::optional<EngineString> FileSpecToName(const PdfObject& file_spec) {
  PdfObject text;
  // A string is used directly. A dictionary prefers a /DOS string and falls back to /F.
  if (file_spec.IsString()) {
    text = file_spec;
  } else if (file_spec.IsDict()) {
    text = file_spec.GetDict()->Lookup("DOS");
    if (!text.IsString()) text = file_spec.GetDict()->Lookup("F");
  }
  if (!text.IsString()) {
    Warn("Illegal file spec in link");
    return std::nullopt;
  }
  const std::string_view path = text.GetString()->View();
  EngineString name;
  std::size_t start = 0;
  // "//srv/x" drops the first slash and becomes "\srv\x".
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    start = 1;  // the first slash is dropped
  } else if (path.size() >= 2 && path[0] == '/' &&
             ((path[1] >= 'a' && path[1] <= 'z') || (path[1] >= 'A' && path[1] <= 'Z')) &&
             (path.size() == 2 || path[2] == '/')) {
    // "/c/dir/f" becomes "c:\dir\f", and "/c" alone becomes "c:".
    name.AppendChar(path[1]);  // /c/dir is the drive c:
    name.AppendChar(':');
    start = 2;
  } else if (!path.empty() && path[0] == '/') {
    // A slash not escaped by a backslash further on: a network path.
    for (std::size_t i = 2; i < path.size(); ++i) {
      // "/srv/share" gets a leading double backslash and drops its own first slash, giving
      // "\\srv\share". "/file", with no later slash, keeps start 0 and becomes "\file".
      if (path[i] == '/' && path[i - 1] != '\\') {
        name.Append(EngineString("\\\\"));
        start = 1;
        break;
      }
    }
  }
  for (std::size_t i = start; i < path.size(); ++i) {
    if (path[i] == '/') {
      name.AppendChar('\\');
    } else if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '/') {
      name.AppendChar('/');
      ++i;
    } else {
      name.AppendChar(path[i]);
    }
  }
  return name;
}

}  // namespace tv
