// Link actions and destinations: a PDF action dictionary or an explicit
// destination array turned into a small owned object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/reader/EngineString.h"
#include "engine/reader/PdfObject.h"

namespace tv {

class PdfArray;

// Which concrete action a DocAction is: each subclass returns one fixed value from GetKind, and
// kActionOther is the kind of OtherAction, which keeps only a type name.
enum DocActionKind : int {
  kActionGoTo = 0,
  kActionGoToR = 1,
  kActionLaunch = 2,
  kActionUri = 3,
  kActionNamed = 4,
  kActionMovie = 5,
  kActionOther = 6,
};

// How an explicit destination shows its page, one value per destination type of the PDF standard
// (XYZ, Fit, FitH, FitV, FitR, FitB, FitBH, FitBV); ActionDestination keeps it as a plain int32 in
// kind_.
enum DestinationKind : std::int32_t {
  kDestXyz = 0,
  kDestFit = 1,
  kDestFitH = 2,
  kDestFitV = 3,
  kDestFitR = 4,
  kDestFitB = 5,
  kDestFitBH = 6,
  kDestFitBV = 7,
};

// An explicit destination: a page and how to show it.
class ActionDestination {
 public:
  // Built from an explicit destination array. ok_ starts false, so Ok() is true only when this
  // constructor has set it.
  explicit ActionDestination(const PdfArray& array);

  bool Ok() const { return ok_; }
  std::int32_t Kind() const { return kind_; }
  // When true, PageNumber and PageGeneration name the page object by reference; when false,
  // PageNumber is the page number itself.
  bool PageIsRef() const { return page_is_ref_; }
  // The 1-based page number, or the page reference's object number.
  std::int32_t PageNumber() const { return page_number_; }
  std::int32_t PageGeneration() const { return page_generation_; }
  double Left() const { return left_; }
  double Bottom() const { return bottom_; }
  double Right() const { return right_; }
  double Top() const { return top_; }
  double Zoom() const { return zoom_; }
  // The change flags tell whether the matching Left, Top or Zoom value was given; in the PDF
  // standard a null entry leaves that value as it is on screen.
  bool ChangeLeft() const { return change_left_; }
  bool ChangeTop() const { return change_top_; }
  bool ChangeZoom() const { return change_zoom_; }

 private:
  // Fills value and its change flag from the element at index, as an out-parameter pair.
  bool ReadPosition(const PdfArray& array, std::int32_t index, double& value, bool& change);

  // The defaults describe an XYZ destination on page 0 with no position and no zoom to apply, and
  // ok_ false.
  std::int32_t kind_ = kDestXyz;
  bool page_is_ref_ = false;
  std::int32_t page_number_ = 0;
  std::int32_t page_generation_ = 0;
  double left_ = 0;
  double bottom_ = 0;
  double right_ = 0;
  double top_ = 0;
  double zoom_ = 0;
  bool change_left_ = false;
  bool change_top_ = false;
  bool change_zoom_ = false;
  bool ok_ = false;
};

// Base of the owned action objects. It exposes only IsOk and GetKind, so a user picks the concrete
// class by GetKind before reaching any accessor.
class DocAction {
 public:
  virtual ~DocAction() = default;
  virtual bool IsOk() const = 0;
  virtual DocActionKind GetKind() const = 0;
};

class GoToAction final : public DocAction {
 public:
  explicit GoToAction(const PdfObject& destination);
  // Usable when either an explicit destination was built or a named destination was kept.
  bool IsOk() const override { return destination_ != nullptr || named_destination_.has_value(); }
  DocActionKind GetKind() const override { return kActionGoTo; }
  const ActionDestination* Destination() const { return destination_.get(); }
  const std::optional<EngineString>& NamedDestination() const { return named_destination_; }

 private:
  std::unique_ptr<ActionDestination> destination_;
  std::optional<EngineString> named_destination_;
};

class GoToRemoteAction final : public DocAction {
 public:
  GoToRemoteAction(const PdfObject& file_spec, const PdfObject& destination);
  bool IsOk() const override {
    // Needs a file name and also one of the two destination forms; a file with no destination is
    // not usable.
    return file_name_.has_value() && (destination_ != nullptr || named_destination_.has_value());
  }
  DocActionKind GetKind() const override { return kActionGoToR; }
  const std::optional<EngineString>& FileName() const { return file_name_; }
  const ActionDestination* Destination() const { return destination_.get(); }
  const std::optional<EngineString>& NamedDestination() const { return named_destination_; }

 private:
  std::optional<EngineString> file_name_;
  std::unique_ptr<ActionDestination> destination_;
  std::optional<EngineString> named_destination_;
};

class LaunchAction final : public DocAction {
 public:
  explicit LaunchAction(const PdfObject& action_dict);
  // Usable with a file name alone; the parameters stay optional.
  bool IsOk() const override { return file_name_.has_value(); }
  DocActionKind GetKind() const override { return kActionLaunch; }
  const std::optional<EngineString>& FileName() const { return file_name_; }
  const std::optional<EngineString>& Parameters() const { return parameters_; }

 private:
  std::optional<EngineString> file_name_;
  std::optional<EngineString> parameters_;
};

class UriAction final : public DocAction {
 public:
  // base_uri may be null; the result is owned in uri_.
  UriAction(const PdfObject& uri, const EngineString* base_uri);
  bool IsOk() const override { return uri_.has_value(); }
  DocActionKind GetKind() const override { return kActionUri; }
  const std::optional<EngineString>& Uri() const { return uri_; }

 private:
  std::optional<EngineString> uri_;
};

class NamedAction final : public DocAction {
 public:
  explicit NamedAction(const PdfObject& name);
  bool IsOk() const override { return name_.has_value(); }
  DocActionKind GetKind() const override { return kActionNamed; }
  const std::optional<EngineString>& Name() const { return name_; }

 private:
  std::optional<EngineString> name_;
};

class MovieAction final : public DocAction {
 public:
  MovieAction(const PdfObject& annotation, const PdfObject& title);
  // Usable with either an annotation reference or a title.
  bool IsOk() const override { return annotation_number_ >= 0 || title_.has_value(); }
  DocActionKind GetKind() const override { return kActionMovie; }
  std::int32_t AnnotationNumber() const { return annotation_number_; }
  std::int32_t AnnotationGeneration() const { return annotation_generation_; }
  const std::optional<EngineString>& Title() const { return title_; }

 private:
  // -1 marks the absence of an annotation reference, which is why IsOk tests >= 0.
  std::int32_t annotation_number_ = -1;
  std::int32_t annotation_generation_ = 0;
  std::optional<EngineString> title_;
};

class OtherAction final : public DocAction {
 public:
  explicit OtherAction(const char* type_name);
  // Usable only when a type name was kept.
  bool IsOk() const override { return type_name_.has_value(); }
  DocActionKind GetKind() const override { return kActionOther; }
  const std::optional<EngineString>& TypeName() const { return type_name_; }

 private:
  std::optional<EngineString> type_name_;
};

// A new action from an action dictionary, or null when it is not usable.
// base_uri (may be null) completes relative URI texts.
std::unique_ptr<DocAction> ParseDocAction(const PdfObject& action, const EngineString* base_uri);
// A GoTo action to the destination (a name, a string or an array), or null
// when the destination is not usable.
std::unique_ptr<DocAction> MakeGoToFromDest(const PdfObject& destination);
// The host file name of a file reference (a string, or a dictionary's
// DOS or F string), or none.
[[nodiscard]] std::optional<EngineString> FileSpecToName(const PdfObject& file_spec);

}  // namespace tv
