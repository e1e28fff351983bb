// "Do" for forms and PostScript XObjects, form XObjects with their
// optional content and transparency groups, soft-mask groups, and the one
// routine that runs all form-like nested content.
#include <optional>

#include "engine/content/ContentInterpreter.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/OptionalContentConfig.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {
namespace {

// The numbers of an array of exactly count numbers; none otherwise.
template <std::size_t count>
std::optional<std::array<double, count>> ReadNumbers(const PdfObject& object) {
  // The count check rejects non-arrays and arrays of the wrong length alike, so a BBox of [0 0
  // 612] gives none.
  if (!object.IsArray() || object.GetArray()->Count() != static_cast<std::int32_t>(count)) {
    return std::nullopt;
  }
  std::array<double, count> numbers{};
  for (std::size_t i = 0; i < count; ++i) {
    const PdfObject element = object.GetArray()->Get(static_cast<std::int32_t>(i));
    // A single element that is not a number voids the whole array; it is not read as 0.
    if (!element.IsNum()) return std::nullopt;
    numbers[i] = element.GetNum();
  }
  return numbers;
}

// A form's BBox: four numbers, or none (the form is not drawn).
std::optional<BoxCorners> ReadFormBox(const PdfDict& dict) {
  // The numbers stay in file order. RunFormContent reads them as x0, y0, x1, y1 and does not sort
  // them.
  return ReadNumbers<4>(dict.Lookup("BBox"));
}

// A form's Matrix: six numbers, else the identity.
Matrix ReadFormMatrix(const PdfDict& dict) {
  // A Matrix of the wrong length, or one holding a non-number, falls back to the identity without
  // a report. A bad BBox, by contrast, is reported by the callers.
  return ReadNumbers<6>(dict.Lookup("Matrix")).value_or(kIdentityMatrix);
}

// An absent FormType counts as known, and a present one is known only when it is the integer 1.
// The callers only report an unknown type and then draw the form anyway.
bool IsUnknownFormType(const PdfDict& dict) {
  const PdfObject formType = dict.Lookup("FormType");
  return !formType.IsNull() && !(formType.IsInt() && formType.GetInt() == 1);
}

// A stream without a dictionary reads as one without entries.
const PdfDict& StreamDict(const PdfObject& stream) {
  // The function-local static is built once and shared by every stream without a dictionary, so
  // the reference returned outlives the call.
  static const PdfObject kEmpty = PdfObject::MakeDict(nullptr);
  const PdfDict* dict = stream.GetStream()->GetStreamDict();
  return dict != nullptr ? *dict : *kEmpty.GetDict();
}

}  // namespace

void ContentInterpreter::OpDrawXObject(std::span<PdfObject> args) {
  // When the content is hidden, nothing is drawn unless the target asks to see hidden content.
  if (!contentVisible_ && !target_.ProcessesHiddenContent()) return;
  const char* name = args[0].GetName();
  PdfObject xobject;
  // A name missing from the resources returns here without a report.
  if (!resources_->LookupXObject(name, xobject)) return;
  if (!xobject.IsStream()) {
    ReportEngineError(kErrSyntaxError, ErrorPosition(), "XObject '{0:s}' is wrong type", name);
    return;
  }
  const PdfDict& dict = StreamDict(xobject);
  const PdfObject subtype = dict.Lookup("Subtype");
  if (subtype.IsName("Image")) {
    if (target_.DrawsImagesAndPatterns()) {
      PdfObject raw;
      // The raw lookup keeps the entry as written in the resources. The form branch uses it to
      // tell an indirect reference from a direct object.
      resources_->LookupXObjectRaw(name, raw);
      DrawImageObject(&raw, *xobject.GetStream(), false);
    }
  } else if (subtype.IsName("Form")) {
    PdfObject raw;
    resources_->LookupXObjectRaw(name, raw);
    // A target that draws forms by reference gets only the object number and generation, and the
    // content is not run here. A form given as a direct object has no reference, so it is always
    // run.
    if (target_.DrawsFormsByReference() && raw.IsRef()) {
      target_.DrawFormReference(raw.GetRefNum(), raw.GetRefGen());
    } else {
      DrawFormXObject(xobject);
    }
  } else if (subtype.IsName("PS")) {
    // Level1 is passed on only when it is a stream; otherwise the target gets null.
    const PdfObject level1 = dict.Lookup("Level1");
    target_.DrawPostScriptXObject(*xobject.GetStream(),
                                  level1.IsStream() ? level1.GetStream() : nullptr);
  } else if (subtype.IsName()) {
    ReportEngineError(kErrSyntaxError, ErrorPosition(), "Unknown XObject subtype '{0:s}'",
                      subtype.GetName());
  } else {
    Report(kErrSyntaxError, "XObject subtype is missing or wrong type");
  }
}

void ContentInterpreter::DrawFormXObject(const PdfObject& form) {
  // formDepth_ is raised around each nested run, so a form that draws itself stops being drawn
  // once the depth passes kMaxFormDepth. Such a form is dropped without a report.
  if (formDepth_ > kMaxFormDepth) return;
  const PdfDict& dict = StreamDict(form);
  if (IsUnknownFormType(dict)) Report(kErrSyntaxError, "Unknown form type");

  const bool savedVisible = contentVisible_;
  // Optional content only hides: a form the configuration shows keeps the
  // visibility it is drawn with.
  bool visible = true;
  // The visibility is changed only when the configuration decides the OC entry and the answer is
  // hidden. In that case the form is either skipped, or run with contentVisible_ false so the
  // target sees it as hidden.
  if (optionalContent_ != nullptr && optionalContent_->IsVisible(dict.LookupRaw("OC"), visible) &&
      !visible) {
    if (!target_.ProcessesHiddenContent()) return;
    contentVisible_ = false;
  }

  const std::optional<BoxCorners> bbox = ReadFormBox(dict);
  if (!bbox) {
    Report(kErrSyntaxError, "Bad form bounding box");
    // contentVisible_ may have been cleared above, so it is put back on this early return as well
    // as at the end.
    contentVisible_ = savedVisible;
    return;
  }
  const Matrix matrix = ReadFormMatrix(dict);
  const PdfObject resources = dict.Lookup("Resources");

  bool transparencyGroup = false;
  std::unique_ptr<ColourSpace> blendingSpace;
  bool isolated = false;
  bool knockout = false;
  // Only a Group whose S is Transparency makes this a transparency group. Any other group is drawn
  // as a plain form.
  if (const PdfObject group = dict.Lookup("Group");
      group.IsDict() && group.GetDict()->Lookup("S").IsName("Transparency")) {
    const PdfDict& groupDict = *group.GetDict();
    transparencyGroup = true;
    if (const PdfObject space = groupDict.Lookup("CS"); !space.IsNull()) {
      // blendingSpace owns the parsed space until this method returns, which covers the whole
      // nested run. RunFormContent only borrows it, and it may be null.
      blendingSpace = ColourSpace::Parse(space);
    }
    const PdfObject isolatedEntry = groupDict.Lookup("I");
    const PdfObject knockoutEntry = groupDict.Lookup("K");
    isolated = isolatedEntry.IsBool() && isolatedEntry.GetBool();
    knockout = knockoutEntry.IsBool() && knockoutEntry.GetBool();
  }

  ++formDepth_;
  // A Resources entry that is not a dictionary passes null. The trailing arguments mark this as no
  // soft mask, with no alpha, no transfer and no backdrop.
  RunFormContent(form, resources.IsDict() ? resources.GetDict() : nullptr, matrix, *bbox,
                 transparencyGroup, false, blendingSpace.get(), isolated, knockout, false, nullptr,
                 nullptr);
  --formDepth_;
  contentVisible_ = savedVisible;
}

void ContentInterpreter::DoSoftMask(const PdfObject& groupForm, bool alpha,
                                    std::unique_ptr<ColourSpace> blendingSpace, bool isolated,
                                    bool knockout, const PdfFunction* transfer,
                                    const ColourValue& backdrop) {
  // Soft masks share the formDepth_ counter with forms but use their own limit. Optional content
  // is not consulted for a soft mask.
  if (formDepth_ > kMaxSoftMaskDepth) return;
  const PdfDict& dict = StreamDict(groupForm);
  if (IsUnknownFormType(dict)) Report(kErrSyntaxError, "Unknown form type");
  const std::optional<BoxCorners> bbox = ReadFormBox(dict);
  if (!bbox) {
    Report(kErrSyntaxError, "Bad form bounding box");
    return;
  }
  const Matrix matrix = ReadFormMatrix(dict);
  const PdfObject resources = dict.Lookup("Resources");
  ++formDepth_;
  // Both group flags are true here. backdrop refers to the caller's value, which stays alive for
  // the whole call.
  RunFormContent(groupForm, resources.IsDict() ? resources.GetDict() : nullptr, matrix, *bbox, true,
                 true, blendingSpace.get(), isolated, knockout, alpha, transfer, &backdrop);
  --formDepth_;
}

void ContentInterpreter::RunFormContent(const PdfObject& contents, const PdfDict* resources,
                                        const Matrix& matrix, const BoxCorners& bbox,
                                        bool transparencyGroup, bool softMask,
                                        const ColourSpace* blendingSpace, bool isolated,
                                        bool knockout, bool alpha, const PdfFunction* transfer,
                                        const ColourValue* backdrop) {
  // The order matters. The resources and the nested state are set up first, then the CTM, the clip
  // and the group, and they are undone in reverse. The soft mask or group composite comes last, so
  // it applies to the outer state.
  PushResources(resources);
  // The nested content starts with an empty path: no copy of the current one
  // is made only to be cleared.
  std::unique_ptr<GraphicsState> saved = BeginNestedState(false);

  // The form matrix is concatenated before the clip path is built, so the BBox is read in form
  // space. The target gets only the form matrix, not the whole CTM.
  state_->ConcatCtm(matrix);
  target_.UpdateCtm(*state_, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);

  // Clip to the bounding box, in form space.
  Path& path = state_->CurrentPath();
  // The current point follows each vertex, as path construction does elsewhere.
  const auto addPoint = [&](double x, double y, bool first) {
    if (first) {
      path.MoveTo(x, y);
    } else {
      path.LineTo(x, y);
    }
    state_->currentX = x;
    state_->currentY = y;
  };
  // For example, a BBox of [0 0 100 50] traces (0,0), (100,0), (100,50), (0,50) and then closes.
  addPoint(bbox[0], bbox[1], true);
  addPoint(bbox[2], bbox[1], false);
  addPoint(bbox[2], bbox[3], false);
  addPoint(bbox[0], bbox[3], false);
  path.Close();
  state_->currentX = path.LastX();
  state_->currentY = path.LastY();
  // The state's clip box narrows to the device box of this rectangle. The target clips as well,
  // and the path is then cleared so the form's content starts with no path.
  state_->ClipToPath();
  target_.Clip(*state_);
  state_->ClearPath();

  // A soft mask is always run as a group, even without a Group flag from the caller.
  const bool group = softMask || transparencyGroup;
  if (group) {
    // A group's content starts opaque and unblended, without a soft mask;
    // the nested state keeps these changes to itself.
    if (state_->blendMode != 0) {
      state_->blendMode = 0;
      target_.UpdateBlendMode(*state_);
    }
    if (state_->fillAlpha != 1.0) {
      state_->fillAlpha = 1.0;
      target_.UpdateFillOpacity(*state_);
    }
    if (state_->strokeAlpha != 1.0) {
      state_->strokeAlpha = 1.0;
      target_.UpdateStrokeOpacity(*state_);
    }
    target_.ClearSoftMask(*state_);
    // The group begins only after the reset, so the target sees the reset state.
    target_.BeginTransparencyGroup(*state_, bbox, blendingSpace, isolated, knockout, softMask);
  }

  // Patterns inside take the form's space as their pattern space.
  const Matrix outerBaseMatrix = baseMatrix_;
  // Patterns painted inside take the CTM that includes the form matrix. The outer value is put
  // back after the run so later patterns outside use it again.
  baseMatrix_ = state_->ctm;
  Run(contents, false);
  // The group ends while the nested state is still current, before EndNestedState switches back.
  if (group) target_.EndTransparencyGroup(*state_);
  baseMatrix_ = outerBaseMatrix;

  // From here state_ is the outer state again, so the mask or composite below applies where the
  // form was drawn.
  EndNestedState(std::move(saved));
  PopResources();
  if (softMask) {
    // A null backdrop becomes ColourValue{}.
    target_.SetSoftMask(*state_, bbox, alpha, transfer,
                        backdrop != nullptr ? *backdrop : ColourValue{});
  } else if (transparencyGroup) {
    target_.CompositeTransparencyGroup(*state_, bbox);
  }
}

}  // namespace tv
