#include "engine/writer/RawPages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reader/CharClasses.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfPage.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PageRewrite.h"
#include "engine/writer/RawInputObjects.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

using Box = std::array<double, 4>;

// Enough of an object's start to tell its kind.
constexpr std::size_t kObjectHeadBytes = 64;

// A number as a box text writes it: integers without a point, others with
// at most six decimals.
void AppendBoxNumber(std::string& text, double value) {
  char digits[64];
  std::to_chars_result result{};
  if (value == std::trunc(value) && std::abs(value) < 1e15) {
    result = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
  } else {
    result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    while (result.ptr[-1] == '0') --result.ptr;
    if (result.ptr[-1] == '.') --result.ptr;
  }
  text.append(digits, result.ptr);
}

std::string BoxText(const Box& box) {
  std::string text = "[";
  for (std::size_t i = 0; i < box.size(); ++i) {
    if (i > 0) text += ' ';
    AppendBoxNumber(text, box[i]);
  }
  return text + "]";
}

// The media box readers give a page when neither it nor its page-tree
// nodes hold one.
std::string DefaultMediaBoxText() {
  return BoxText({kDefaultMediaBox.x1, kDefaultMediaBox.y1, kDefaultMediaBox.x2,
                  kDefaultMediaBox.y2});
}

// The four numbers of an array text; nothing when it holds fewer.
std::optional<Box> ArrayBox(std::string_view array) {
  if (array.empty() || array[0] != '[') return std::nullopt;
  Box box{};
  std::size_t pos = 1;
  for (double& value : box) {
    const std::optional<double> number = pdfw_text_signed_number(array, pos);
    if (!number) return std::nullopt;
    value = *number;
  }
  return box;
}

// The value of an object text after its "obj", without "endobj".
std::string_view ObjectValue(std::string_view object) {
  std::size_t at = object.find("obj");
  if (at == std::string_view::npos) return {};
  at += 3;
  pdfw_text_skip_space(object, at);
  std::size_t end = object.size();
  if (object.ends_with("endobj")) end -= 6;
  while (end > at && IsPdfWhiteSpace(static_cast<unsigned char>(object[end - 1]))) --end;
  return object.substr(at, end - at);
}

// A value that may be a reference: the referenced object's value; the
// value itself otherwise.
std::string ResolvedValue(PdfWriter* ctx, std::string_view text, std::size_t pos) {
  if (const std::size_t end = pdfw_reference_end(text, pos); end != std::string_view::npos) {
    std::size_t cursor = pos;
    const std::int64_t number = pdfw_text_number(text, cursor);
    if (number < 1 || number > kMaxRawObjectNumber) return {};
    const std::optional<std::string> object =
        pdfw_raw_load_object(ctx, static_cast<std::int32_t>(number));
    return object ? std::string(ObjectValue(*object)) : std::string();
  }
  return std::string(text.substr(pos, pdfw_raw_value_end(text, pos) - pos));
}

// The box of a key of the dictionary text, read through a reference.
std::optional<Box> KeyBox(PdfWriter* ctx, std::string_view text, std::string_view key) {
  const std::size_t value = pdfw_raw_value_of(text, key);
  if (value == std::string_view::npos) return std::nullopt;
  return ArrayBox(ResolvedValue(ctx, text, value));
}

bool HasKey(std::string_view text, std::string_view key) {
  return pdfw_raw_value_of(text, key) != std::string_view::npos;
}

// Where the object text's dictionary closes (the index of its final ">>");
// npos when it has no complete dictionary.
std::size_t DictionaryClose(std::string_view text) {
  const std::size_t open = text.find("<<");
  std::size_t end = 0;
  if (open == std::string_view::npos ||
      pdfw_match_brackets(text.substr(open), "<<", ">>", end) == 0 || end < 2) {
    return std::string_view::npos;
  }
  return open + end - 2;
}

// Whether the object text's dictionary, which the update edits, is one
// every reader reads as it does: its entries read key by key, each value
// whole with its brackets of both kinds paired and its strings closed, up
// to the ">>" where the edits find its end, before the object's "endobj".
// A page dictionary left open takes in what follows it; one whose entries
// cannot be read to its end may hide there a key the edit would add again.
bool DictionaryReadsWhole(std::string_view text) {
  const std::size_t close = DictionaryClose(text);
  if (close == std::string_view::npos) return false;
  PdfTextDictionary entries(text, text.find("<<"), ObjectParser::kMaxNesting);
  return entries.ReadToEnd() && entries.Pos() == close + 2;
}

// A rotation brought into 0..359 (a true modulo, so that -90 is 270) and
// snapped to the nearest quarter turn.
std::int32_t QuarterTurn(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  const auto whole = static_cast<std::int64_t>(std::fmod(std::trunc(degrees), 360.0));
  const std::int64_t r = (whole % 360 + 360) % 360;
  return static_cast<std::int32_t>(((r + 44) / 90) % 4 * 90);
}

// ---- the walk -----------------------------------------------------------------------------

class PageTreeWalk {
 public:
  PageTreeWalk(PdfWriter* ctx, RawUpdateRoad& road)
      : ctx_(ctx),
        road_(road),
        state_(ctx->target.parsedOffsets.size(), kUnknown),
        arraysWalked_(ctx->target.parsedOffsets.size(), false),
        onPath_(ctx->target.parsedOffsets.size(), false) {}

  // The object numbers beyond the table's end that the tree's text names
  // (its kids, and the references in its nodes and pages), each at least
  // once; taken once the walk is done.
  std::vector<std::int32_t> TakeNamedNumbers() { return std::move(named_); }
  // Whether a value the pages inherit runs on past its node's "endobj".
  bool InheritedValueRunsOn() const { return inheritedValueRunsOn_; }

  // Walks the tree without recursion: its depth is bounded by the loop
  // check (a node is entered once), not by the stack.
  void Root(std::int32_t number, const std::string& text) {
    Mark(number, kNode);
    road_.inheritedValues.emplace_back();
    Enter(number, text, 0);
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      const std::string& kids = frame.kids;
      std::size_t pos = frame.next;
      pdfw_text_skip_space(kids, pos);
      if (pos >= kids.size() || kids[pos] == ']') {
        SetOnPath(frame.node, false);
        SetOnPath(frame.kidsArray, false);
        stack_.pop_back();
        continue;
      }
      const std::size_t end = pdfw_raw_value_end(kids, pos);
      frame.next = std::max(end, pos + 1);
      // A page written inline in the array has no object to rewrite, and
      // another value names none; other readers show a page there.
      if (pdfw_reference_end(kids, pos) != end) {
        if (end > pos) SkipSlot();
        continue;
      }
      std::size_t cursor = pos;
      const std::int64_t kid = pdfw_text_number(kids, cursor);
      if (kid > 0 && kid <= kMaxRawObjectNumber) {
        NoteNamedNumber(kid);
        Kid(static_cast<std::int32_t>(kid), frame.inherited);  // may grow the stack
      } else {
        SkipSlot();
      }
    }
  }

 private:
  enum State : std::uint8_t { kUnknown, kNode, kPage };

  // An inner node being walked: its kids array and where the next kid is,
  // and the node and Kids array objects it stands for on the path from the
  // root (0 for a direct array).
  struct Frame {
    std::string kids;
    std::size_t next;
    std::int32_t inherited;
    std::int32_t node;
    std::int32_t kidsArray;
  };

  void Mark(std::int32_t number, State state) {
    if (number > 0 && static_cast<std::size_t>(number) < state_.size()) {
      state_[static_cast<std::size_t>(number)] = state;
    }
  }
  State StateOf(std::int32_t number) const {
    return number > 0 && static_cast<std::size_t>(number) < state_.size()
               ? static_cast<State>(state_[static_cast<std::size_t>(number)])
               : kUnknown;
  }

  void SetOnPath(std::int32_t number, bool on) {
    if (number > 0 && static_cast<std::size_t>(number) < onPath_.size()) {
      onPath_[static_cast<std::size_t>(number)] = on;
    }
  }
  bool OnPath(std::int32_t number) const {
    return number > 0 && static_cast<std::size_t>(number) < onPath_.size() &&
           onPath_[static_cast<std::size_t>(number)];
  }

  // A slot that holds no page listed, which other readers show as a page.
  void SkipSlot() {
    road_.unreadSlots.push_back(static_cast<std::int32_t>(road_.pageObjects.size()));
  }

  void ListPage(std::int32_t number, std::int32_t inherited) {
    road_.pageObjects.push_back(number);
    road_.pageInherited.push_back(inherited);
  }

  // Notes a number named beyond the table's end: one a new object could take.
  void NoteNamedNumber(std::int64_t number) {
    if (number > ctx_->objectBase && number <= kMaxRawObjectNumber) {
      named_.push_back(static_cast<std::int32_t>(number));
    }
  }
  // The numbers the references of a node's or page's text name: the
  // update keeps that text, or copies it into the pages it rewrites.
  void NoteNamedNumbers(std::string_view text) {
    for (const std::int64_t number : pdfw_text_reference_numbers(text)) NoteNamedNumber(number);
  }

  // Every value the pages may take from the node closes before the node's
  // "endobj"; a value copied as far as it runs would carry what follows the
  // node in the file into the pages rewritten (a string that never closes
  // would swallow their own text).
  void CheckInheritedValuesEnd(std::string_view text) {
    for (const std::string_view key : {"/MediaBox", "/CropBox", "/Rotate", "/Resources"}) {
      const std::size_t at = pdfw_raw_value_of(text, key);
      if (at != std::string_view::npos && !pdfw_value_closes_in_object(text, at)) {
        pdfw_report(ctx_, kWriterErrIO, "the {0:s} of a page-tree node runs past its object",
                    key.data());
        inheritedValueRunsOn_ = true;
      }
    }
  }

  // The record the node's kids inherit: the node's own, or a new one when
  // the node gives a value of its own.
  std::int32_t Inherit(std::string_view text, std::int32_t inherited) {
    CheckInheritedValuesEnd(text);
    RawInheritedValues values = road_.inheritedValues[static_cast<std::size_t>(inherited)];
    bool changed = false;
    if (const std::optional<Box> box = KeyBox(ctx_, text, "/MediaBox")) {
      values.mediaBox = BoxText(*box);
      changed = true;
    }
    if (const std::optional<Box> box = KeyBox(ctx_, text, "/CropBox")) {
      values.cropBox = BoxText(*box);
      changed = true;
    }
    if (std::size_t at = pdfw_raw_value_of(text, "/Rotate"); at != std::string_view::npos) {
      const std::string value = ResolvedValue(ctx_, text, at);
      std::size_t cursor = 0;
      if (const std::optional<double> rotate = pdfw_text_signed_number(value, cursor)) {
        values.rotate = std::to_string(QuarterTurn(*rotate));
        changed = true;
      }
    }
    if (std::size_t at = pdfw_raw_value_of(text, "/Resources"); at != std::string_view::npos) {
      const std::size_t end = pdfw_raw_value_end(text, at);
      const std::string_view value = text.substr(at, end - at);
      // A dictionary, or a reference that the page's rewriting resolves.
      if (value.starts_with("<<") || pdfw_reference_end(text, at) == end) {
        values.resources = std::string(value);
        changed = true;
      }
    }
    if (!changed) return inherited;
    road_.inheritedValues.push_back(std::move(values));
    return static_cast<std::int32_t>(road_.inheritedValues.size() - 1);
  }

  // The text of the node's kids array: direct, or the array object it names.
  std::string KidsArray(std::string_view text) {
    const std::size_t at = pdfw_raw_value_of(text, "/Kids");
    std::string kids = ResolvedValue(ctx_, text, at);
    if (kids.empty() || kids[0] != '[') return {};
    return kids;
  }

  // The number of the Kids array object the node names; 0 for a direct
  // array or a number outside the tables.
  std::int32_t KidsArrayNumber(std::string_view text) const {
    const std::size_t at = pdfw_raw_value_of(text, "/Kids");
    if (at == std::string_view::npos ||
        pdfw_reference_end(text, at) != pdfw_raw_value_end(text, at)) {
      return 0;
    }
    std::size_t cursor = at;
    const std::int64_t number = pdfw_text_number(text, cursor);
    if (number <= 0 || static_cast<std::size_t>(number) >= arraysWalked_.size()) return 0;
    return static_cast<std::int32_t>(number);
  }

  // A Kids array kept as an object of its own and named by several nodes is
  // walked once: copied into a frame per node, it would cost the number of
  // nodes times its size.
  bool KidsArrayWalkedBefore(std::int32_t number) {
    if (number <= 0) return false;
    if (arraysWalked_[static_cast<std::size_t>(number)]) return true;
    arraysWalked_[static_cast<std::size_t>(number)] = true;
    return false;
  }

  // A node or Kids array met again: a loop when it is on the path to the
  // kid, where other readers show no page; else a subtree shared, read once,
  // which they show.
  void MetAgain(std::int32_t number) {
    if (!OnPath(number)) SkipSlot();
  }

  void Enter(std::int32_t number, std::string_view text, std::int32_t inherited) {
    NoteNamedNumbers(text);
    if (!HasKey(text, "/Kids")) {
      Mark(number, kPage);
      ListPage(number, inherited);
      return;
    }
    const std::int32_t kidsArray = KidsArrayNumber(text);
    if (KidsArrayWalkedBefore(kidsArray)) {
      pdfw_report(ctx_, kWriterErrIO, "the kids of page-tree node {0:d} were walked before",
                  number);
      MetAgain(kidsArray);
      return;
    }
    Mark(number, kNode);
    SetOnPath(number, true);
    SetOnPath(kidsArray, true);
    const std::int32_t own = Inherit(text, inherited);
    stack_.push_back(Frame{KidsArray(text), 1, own, number, kidsArray});
  }

  void Kid(std::int32_t number, std::int32_t inherited) {
    switch (StateOf(number)) {
      case kPage:  // a page named twice is listed twice, as a reader shows it
        ListPage(number, inherited);
        return;
      case kNode:
        pdfw_report(ctx_, kWriterErrIO, "page-tree node {0:d} is met again: a loop", number);
        MetAgain(number);
        return;
      case kUnknown:
        break;
    }
    const std::optional<std::string> text = pdfw_raw_load_object(ctx_, number);
    if (!text) {
      SkipSlot();  // a kid naming an object the file lacks
      return;
    }
    Enter(number, *text, inherited);
  }

  PdfWriter* ctx_;
  RawUpdateRoad& road_;
  std::vector<std::uint8_t> state_;  // by object number
  std::vector<bool> arraysWalked_;   // Kids array objects, by number
  std::vector<bool> onPath_;         // nodes and Kids arrays, by number
  std::vector<std::int32_t> named_;
  bool inheritedValueRunsOn_ = false;
  std::vector<Frame> stack_;
};

// The first bytes of the value of object `number` (after its "obj"), as
// the input holds it; empty when the object is not in the file or the text
// at its offset begins with another number.
std::string ObjectHead(PdfWriter* ctx, std::int32_t number) {
  const auto row = static_cast<std::size_t>(number);
  if (number <= 0 || row >= ctx->target.parsedOffsets.size() ||
      ctx->target.parsedOffsets[row] <= 0 ||
      ctx->seek(ctx, ctx->target.parsedOffsets[row], 0) == 0) {
    return {};
  }
  std::string head(kObjectHeadBytes, '\0');
  head.resize(ctx->read(ctx, head.data(), head.size()));
  std::size_t at = 0;
  pdfw_text_skip_space(head, at);
  if (at >= head.size() || head[at] < '0' || head[at] > '9' ||
      pdfw_text_number(head, at) != number) {
    return {};
  }
  at = head.find("obj", at);
  if (at == std::string::npos) return {};
  at += 3;
  pdfw_text_skip_space(head, at);
  return head.substr(at);
}

// The value of an array object (its "[" through "]"); empty when the object
// is no array. Only the object's first bytes are read before that is known,
// so a content stream's data is never read.
std::string ResolvedArrayOnly(PdfWriter* ctx, std::int32_t number) {
  if (!ObjectHead(ctx, number).starts_with('[')) return {};
  const std::optional<std::string> object = pdfw_raw_load_object(ctx, number);
  if (!object) return {};
  const std::string_view value = ObjectValue(*object);
  const std::size_t end = pdfw_raw_value_end(value, 0);
  if (!value.starts_with('[') || end < 2 || value[end - 1] != ']') return {};
  return std::string(value.substr(0, end));
}

// The values of a /Contents text without those that draw nothing: only a
// reference to a dictionary in the file (a stream's, as page content almost
// always is) is kept. What is free, missing, of another kind or no
// reference would be an error in the new array, which holds the page's
// streams. Values all kept stay as written.
std::string ContentStreams(PdfWriter* ctx, std::string_view values) {
  std::string kept;
  bool dropped = false;
  std::size_t pos = 0;
  for (;;) {
    pdfw_text_skip_space(values, pos);
    if (pos >= values.size()) break;
    const std::size_t end = std::max(pdfw_raw_value_end(values, pos), pos + 1);
    std::size_t cursor = pos;
    const std::int64_t number =
        pdfw_reference_end(values, pos) == end ? pdfw_text_number(values, cursor) : 0;
    if (number > 0 && number <= kMaxRawObjectNumber &&
        ObjectHead(ctx, static_cast<std::int32_t>(number)).starts_with("<<")) {
      kept += ' ';
      kept += values.substr(pos, end - pos);
      kept += ' ';
    } else {
      dropped = true;
    }
    pos = end;
  }
  return dropped ? kept : std::string(values);
}

// The page's /Contents value with the new streams: tagged streams after its
// "[", untagged ones before its "]". False when the value cannot take them.
bool MergeContents(PdfWriter* ctx, std::string& text) {
  const std::size_t value = pdfw_raw_value_of(text, "/Contents");
  if (value == std::string::npos) {
    // A page without content gets an array of the new streams.
    const std::size_t open = text.find("<<");
    if (open == std::string::npos) return false;
    text.insert(open + 2, " /Contents " + NewContentsArray<kRawArrayStyle>(ctx, {}) + " ");
    return true;
  }
  const std::size_t end = pdfw_raw_value_end(text, value);
  std::string elements;
  if (pdfw_reference_end(text, value) == end) {
    // One stream, or an array object whose elements take its place.
    std::size_t cursor = value;
    const std::int64_t number = pdfw_text_number(text, cursor);
    const std::string resolved = number > 0 && number <= kMaxRawObjectNumber
                                     ? ResolvedArrayOnly(ctx, static_cast<std::int32_t>(number))
                                     : std::string();
    const std::string_view values = resolved.empty()
                                        ? std::string_view(text).substr(value, end - value)
                                        : std::string_view(resolved).substr(1, resolved.size() - 2);
    elements = ContentStreams(ctx, values);
  } else if (text[value] == '[') {
    if (end < value + 2 || text[end - 1] != ']') {
      pdfw_report(ctx, kWriterErrIO, "the page's /Contents array does not close");
      return false;
    }
    elements = ContentStreams(ctx, std::string_view(text).substr(value + 1, end - value - 2));
  }
  // Anything else (null, a broken value) gives way to the new streams.
  text.replace(value, end - value, NewContentsArray<kRawArrayStyle>(ctx, elements));
  return true;
}

// The object text of a resources dictionary the page names by reference, as
// the input holds it (loaded once per update).
const std::string* InputResources(PdfWriter* ctx, std::int32_t number) {
  std::map<std::int32_t, std::string>& texts = ctx->rawRoad->resourceTexts;
  auto found = texts.find(number);
  if (found == texts.end()) {
    std::optional<std::string> text = pdfw_raw_load_object(ctx, number);
    if (!text || !DictionaryReadsWhole(*text)) return nullptr;
    found = texts.emplace(number, std::move(*text)).first;
  }
  return &found->second;
}

// The open page's procedure sets, fonts, colour spaces, patterns and images
// merged into a resources dictionary text, an indirect /XObject dictionary
// read as the input holds it. Unlike the parsed road, which writes every
// page's merged dictionary into the page and so may take the last merge
// again, this road merges each page's resources where they stand: in the
// page's own text, or in the resources object it names, written again.
// False when what was drawn cannot all be merged.
bool MergePageResources(PdfWriter* ctx, std::string& resources) {
  return MergeDrawnResources(ctx, resources, pdfw_raw_object_loader(ctx));
}

// Merges the page's resources into its text; the object text of a resources
// object the page names by reference, merged, to be written after the page
// (empty when the dictionary is the page's own). Returns that object's
// number (0 for the page's own); nothing when the resources cannot take
// what was drawn.
std::optional<std::int32_t> MergeResources(PdfWriter* ctx, std::string& text, std::string& object) {
  std::size_t value = pdfw_raw_value_of(text, "/Resources");
  if (value == std::string::npos) {
    const std::size_t open = text.find("<<");
    if (open == std::string::npos) return std::nullopt;
    text.insert(open + 2, " /Resources << >> ");
    value = pdfw_raw_value_of(text, "/Resources");
  }
  const std::size_t end = pdfw_raw_value_end(text, value);
  if (pdfw_reference_end(text, value) == end) {
    std::size_t cursor = value;
    const std::int64_t number = pdfw_text_number(text, cursor);
    const std::string* input = number > 0 && number <= kMaxRawObjectNumber
                                   ? InputResources(ctx, static_cast<std::int32_t>(number))
                                   : nullptr;
    if (input != nullptr) {
      object = *input;
      if (!MergePageResources(ctx, object)) return std::nullopt;
      return static_cast<std::int32_t>(number);
    }
    pdfw_report(ctx, kWriterErrIO, "the page's resources object cannot be read");
    return std::nullopt;
  }
  // A dictionary of the page's own; anything else gives way to one.
  const bool dictionary = text.compare(value, 2, "<<") == 0;
  if (dictionary && text.compare(end - 2, 2, ">>") != 0) {
    pdfw_report(ctx, kWriterErrIO, "the page's /Resources dictionary does not close");
    return std::nullopt;
  }
  std::string resources = dictionary ? text.substr(value, end - value) : std::string("<< >>");
  if (!MergePageResources(ctx, resources)) return std::nullopt;
  text.replace(value, end - value, resources);
  return 0;
}

// Writes an object text of the input again under its own number, listed as
// rewritten with its new offset.
void WriteInputObject(PdfWriter* ctx, std::int32_t number, const std::string& text) {
  pdfw_set_parsed_object(ctx, number, pdfw_tell(ctx), -1, kParsedRewritten);
  pdfw_puts(ctx, text);
  pdfw_putc(ctx, ' ');
}

// Writes the page's text again with its new streams, links and resources;
// false, nothing written, when they cannot all be merged into it.
bool RewritePage(PdfWriter* ctx, std::int32_t number, std::string& text) {
  if (!MergeContents(ctx, text)) return false;
  pdfw_merge_annots_raw(ctx, text);
  std::string resourcesObject;
  const std::optional<std::int32_t> resources = MergeResources(ctx, text, resourcesObject);
  if (!resources) return false;
  WriteInputObject(ctx, number, text);
  if (*resources > 0) WriteInputObject(ctx, *resources, resourcesObject);
  pdfw_write_annotations(ctx);
  return true;
}

// A box with each pair ordered.
Box Ordered(const Box& box) {
  return {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
          std::max(box[1], box[3])};
}

// The page's frame: its crop box within its media box, else its media box;
// all 0 without either (a page whose text cannot be read).
void SetPageFrame(PdfWriter* ctx, std::string_view text) {
  const std::optional<Box> media = KeyBox(ctx, text, "/MediaBox");
  const std::optional<Box> crop = KeyBox(ctx, text, "/CropBox");
  Box b{};
  if (crop) {
    b = Ordered(*crop);
    if (media) {
      // What a viewer shows: the part of the crop box on the medium.
      const Box m = Ordered(*media);
      for (std::size_t i = 0; i < 4; ++i) b[i] = std::clamp(b[i], m[i % 2], m[i % 2 + 2]);
    }
  } else if (media) {
    b = Ordered(*media);
  }
  SetRewrittenPageFrame(ctx, b[0], b[1], b[2], b[3]);
}

// Takes the page's own entry of a box out of its text when its value is no
// box (a reference naming nothing, say): readers take the box the page
// inherits instead, and the page rewritten is given that box.
void DropUnreadableBox(PdfWriter* ctx, std::string& text, std::string_view key) {
  const std::optional<PdfTextEntry> entry = pdfw_find_entry(text, key);
  if (!entry || KeyBox(ctx, text, key)) return;
  const std::size_t end = pdfw_text_value_end(text, entry->value);
  if (end != std::string::npos) text.erase(entry->key, end - entry->key);
}

bool ValidIndex(const PdfWriter* ctx, std::int32_t index) {
  return ctx->rawRoad && index >= 0 &&
         static_cast<std::size_t>(index) < ctx->rawRoad->pageObjects.size() &&
         static_cast<std::size_t>(index) < ctx->rawRoad->pageInherited.size();
}

}  // namespace

std::int32_t pdfw_pages_root_count(const PdfWriter* ctx) { return ctx->target.pagesRootCount; }

const std::vector<std::int32_t>& pdfw_raw_pages(const PdfWriter* ctx) {
  static const std::vector<std::int32_t> none;
  return ctx->rawRoad ? ctx->rawRoad->pageObjects : none;
}

std::int32_t RawUpdateRoad::LinkPageGeneration(const PdfWriter& ctx, std::int32_t page) const {
  const std::vector<std::int32_t>* pages = LinkPageObjects();
  const auto row = static_cast<std::size_t>(page - 1);
  return pages != nullptr && page >= 1 && row < pages->size()
             ? pdfw_parsed_generation(&ctx, (*pages)[row])
             : 0;
}

const std::vector<std::int32_t>& pdfw_raw_unread_page_slots(const PdfWriter* ctx) {
  static const std::vector<std::int32_t> none;
  return ctx->rawRoad ? ctx->rawRoad->unreadSlots : none;
}

bool pdfw_raw_load_pages(PdfWriter* ctx) {
  ctx->target.pagesRootCount = 0;
  if (!ctx->rawRoad) return true;
  RawUpdateRoad& road = *ctx->rawRoad;
  road.pageObjects.clear();
  road.pageInherited.clear();
  road.inheritedValues.clear();
  road.unreadSlots.clear();
  bool inheritable = true;
  if (ctx->target.pagesRootObject > 0 && !ctx->target.pagesRootText.empty()) {
    PageTreeWalk walk(ctx, road);
    walk.Root(ctx->target.pagesRootObject, ctx->target.pagesRootText);
    // A kid naming an object the file lacks keeps naming it, and so does a
    // page's dangling reference: new objects pass over those numbers.
    pdfw_pass_over_numbers(ctx, walk.TakeNamedNumbers());
    inheritable = !walk.InheritedValueRunsOn();
  }
  ctx->target.pagesRootCount = static_cast<std::int32_t>(road.pageObjects.size());
  return inheritable;
}

std::optional<std::string> pdfw_raw_page_text(PdfWriter* ctx, std::int32_t index) {
  if (!pdfw_is_context(ctx) || !ValidIndex(ctx, index)) return std::nullopt;
  const auto at = static_cast<std::size_t>(index);
  const RawUpdateRoad& road = *ctx->rawRoad;
  std::optional<std::string> text = pdfw_raw_load_object(ctx, road.pageObjects[at]);
  if (!text) return std::nullopt;
  for (const std::string_view key : {"/MediaBox", "/CropBox"}) DropUnreadableBox(ctx, *text, key);
  const std::size_t close = DictionaryClose(*text);
  if (close == std::string::npos) return std::nullopt;
  const RawInheritedValues& inherited =
      road.inheritedValues[static_cast<std::size_t>(road.pageInherited[at])];

  std::string insertion;
  if (!HasKey(*text, "/Resources")) {
    insertion +=
        " /Resources " + (inherited.resources.empty() ? "<< >>" : inherited.resources) + " ";
  }
  const bool ownMediaBox = HasKey(*text, "/MediaBox");
  const bool ownCropBox = HasKey(*text, "/CropBox");
  if (!ownMediaBox) {
    // A page that neither holds nor inherits a media box has the default
    // one in every reader: it is placed on that box, and holds it.
    const std::string mediaBox =
        inherited.mediaBox.empty() ? DefaultMediaBoxText() : inherited.mediaBox;
    insertion += " /MediaBox " + mediaBox;
    if (!ownCropBox) {
      insertion += " /CropBox " + (inherited.cropBox.empty() ? mediaBox : inherited.cropBox);
    }
    insertion += " ";
  } else if (!ownCropBox && !inherited.cropBox.empty()) {
    insertion += " /CropBox " + inherited.cropBox + " ";
  }
  if (!HasKey(*text, "/Rotate") && !inherited.rotate.empty()) {
    insertion += " /Rotate " + inherited.rotate + " ";
  }
  text->insert(close, insertion);
  // Checked with what it inherits written in: the edits must find each
  // entry where every reader reads it.
  if (!DictionaryReadsWhole(*text)) {
    pdfw_report(ctx, kWriterErrIO, "the dictionary of page object {0:d} does not read whole",
                road.pageObjects[at]);
    return std::nullopt;
  }
  return text;
}

void pdfw_begin_raw_page_update(PdfWriter* ctx, std::int32_t index) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeDocument, "pdfw_begin_raw_page_update");
  // A page still open is ended first: its streams must not run on.
  if (pdfw_scope(ctx) & (kScopePage | kScopePath)) {
    pdfw_end_raw_page_update(ctx, ctx->currentPage - 1);
  }
  std::optional<std::string> text = pdfw_raw_page_text(ctx, index);
  if (!text) {
    pdfw_report(ctx, kWriterErrArgument, "page {0:d} of the file cannot be read", index);
    text.emplace();
  }
  pdfw_begin_page_state(ctx);
  SetPageFrame(ctx, *text);
  std::int32_t rotation = 0;
  if (std::size_t at = pdfw_raw_value_of(*text, "/Rotate"); at != std::string::npos) {
    const std::string value = ResolvedValue(ctx, *text, at);
    std::size_t cursor = 0;
    rotation = QuarterTurn(pdfw_text_signed_number(value, cursor).value_or(0));
  }
  ctx->pageRotation = rotation;
  // Without a raw update's page list no index is valid: the end reports it.
  if (ctx->rawRoad) ctx->rawRoad->openPageText = std::move(*text);

  ++ctx->pageCount;
  while (static_cast<std::size_t>(ctx->pageCount) + 1 >= ctx->pageObjects.size()) {
    pdfw_grow_page_table(ctx);
  }
  // An existing page: it keeps its number.
  auto& entry = ctx->pageObjects[static_cast<std::size_t>(ctx->pageCount)];
  if (entry == -1) entry = -2;

  ctx->currentPage = index + 1;
  ctx->thumbnailObject = -1;
  OpenRewrittenPageStreams(ctx);
}

void pdfw_end_raw_page_update(PdfWriter* ctx, std::int32_t index) {
  if (!pdfw_is_context(ctx) || !pdfw_close_page_drawing(ctx, "pdfw_end_raw_page_update")) return;

  std::string text;
  if (ctx->rawRoad) text = std::exchange(ctx->rawRoad->openPageText, std::string());
  if (ctx->currentPage != index + 1) {
    // Ended under another index than it was begun: that page's text.
    text = pdfw_raw_page_text(ctx, index).value_or(std::string());
  }
  if (text.empty() || !ValidIndex(ctx, index) ||
      !RewritePage(ctx, ctx->rawRoad->pageObjects[static_cast<std::size_t>(index)], text)) {
    // What was drawn on the page would not show: the update must not tell
    // of success, and its bytes are taken back at its close.
    pdfw_report(ctx, kWriterErrArgument, "page {0:d} of the file is not rewritten", index);
    if (ctx->output) ctx->output->writeFailed = true;
  }
  pdfw_clear_annotations(ctx);
  CloseRewrittenPage(ctx);
}

}  // namespace tv
