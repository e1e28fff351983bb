#include "engine/writer/RawPages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reader/ObjectLexer.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/SourceStream.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/ObjectText.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PageRewrite.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/RawInputObjects.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/RealText.h"
#include "engine/writer/RekeyedText.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;
using Box = std::array<double, 4>;

// Enough of an object's start to tell its kind, read first.
constexpr std::size_t kObjectHeadBytes = 64;

// A box's four numbers as a value holds them.
using BoxNumbers = std::array<PdfObject, 4>;

// A box as the writer writes it: integers whole, reals in the writer's
// form ("[0 0 612 792]").
std::string BoxText(const BoxNumbers& numbers) {
  std::string text = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += ' ';
    pdfw_append_number(text, numbers[i]);
  }
  return text + "]";
}

// The media box readers give a page when neither it nor its page-tree
// nodes hold one.
Box DefaultMediaBox() {
  return {kDefaultMediaBox.x1, kDefaultMediaBox.y1, kDefaultMediaBox.x2, kDefaultMediaBox.y2};
}
// Its text: whole numbers.
std::string DefaultMediaBoxText() {
  BoxNumbers numbers;
  std::ranges::transform(DefaultMediaBox(), numbers.begin(), [](double value) {
    return PdfObject::MakeInt(static_cast<std::int32_t>(value));
  });
  return BoxText(numbers);
}

// A number value as a double: an integer whole, not as its low 32 bits.
std::optional<double> NumberValue(const PdfObject& value) {
  if (value.IsInt()) return static_cast<double>(value.GetInt64());
  if (value.IsReal()) return value.GetReal();
  return std::nullopt;
}

// The first four numbers of an array; nothing when it holds fewer, or
// another value among them.
std::optional<BoxNumbers> ArrayBoxNumbers(const PdfTextReading& reading, Index array) {
  if (array == kNone || !reading[array].object.IsArray()) return std::nullopt;
  BoxNumbers numbers;
  std::size_t filled = 0;
  for (Index item = reading.FirstIn(array); item != kNone && filled < numbers.size();
       item = reading.NextIn(array, item)) {
    if (!reading[item].object.IsNum()) return std::nullopt;
    numbers[filled++] = reading[item].object;
  }
  if (filled < numbers.size()) return std::nullopt;
  return numbers;
}

Box BoxOfNumbers(const BoxNumbers& numbers) {
  Box box{};
  for (std::size_t i = 0; i < box.size(); ++i) box[i] = NumberValue(numbers[i]).value_or(0);
  return box;
}

std::optional<Box> ArrayBox(const PdfTextReading& reading, Index array) {
  const std::optional<BoxNumbers> numbers = ArrayBoxNumbers(reading, array);
  return numbers ? std::optional<Box>(BoxOfNumbers(*numbers)) : std::nullopt;
}

// The box a box text written by BoxText gives ("[0 0 612 792]").
std::optional<Box> BoxOfText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const PdfTextReading reading = PdfTextReading::OfValue(text);
  return ArrayBox(reading, reading.Root());
}

// Whether the value is a reference to an object the file's tables lack:
// every reader reads it as null.
bool NamesNothing(const PdfWriter* ctx, const PdfTextReading::Value& value) {
  if (!value.object.IsRef()) return false;
  const std::int32_t number = ReferencedNumber(value);
  return number <= 0 || pdfw_parsed_offset(ctx, number) <= 0;
}

// Whether the entry counts as absent to readers: null, or a reference to
// nothing.
bool ReadsAsNull(const PdfWriter* ctx, const PdfTextReading::Value& value) {
  return value.object.IsNull() || NamesNothing(ctx, value);
}

// The object a reference value names, read from the input; nothing for
// another value or an object that cannot be read.
std::optional<EditedText> Referenced(PdfWriter* ctx, const EditedText& text, Index value) {
  const std::int32_t number = ReferencedNumber(text[value]);
  if (number < 1 || number > kMaxRawObjectNumber) return std::nullopt;
  return pdfw_raw_load_object(ctx, number);
}

// A value's box numbers: its own array's, or those of the array object a
// reference names.
std::optional<BoxNumbers> ValueBoxNumbers(PdfWriter* ctx, const EditedText& text, Index value) {
  if (value == kNone) return std::nullopt;
  if (!text[value].object.IsRef()) return ArrayBoxNumbers(text.Reading(), value);
  const std::optional<EditedText> object = Referenced(ctx, text, value);
  return object ? ArrayBoxNumbers(object->Reading(), object->Reading().Root()) : std::nullopt;
}

std::optional<Box> ValueBox(PdfWriter* ctx, const EditedText& text, Index value) {
  const std::optional<BoxNumbers> numbers = ValueBoxNumbers(ctx, text, value);
  return numbers ? std::optional<Box>(BoxOfNumbers(*numbers)) : std::nullopt;
}

// A value as a reference resolves it: its own, or the object a reference
// names (null when that cannot be read).
PdfObject ResolvedValue(PdfWriter* ctx, const EditedText& text, Index value) {
  if (!text[value].object.IsRef()) return text[value].object;
  const std::optional<EditedText> object = Referenced(ctx, text, value);
  if (!object || object->Reading().Root() == kNone) return PdfObject::MakeNull();
  return (*object)[object->Reading().Root()].object;
}

// A value's number: its own, or the number object a reference names.
std::optional<double> ValueNumber(PdfWriter* ctx, const EditedText& text, Index value) {
  if (value == kNone) return std::nullopt;
  return NumberValue(ResolvedValue(ctx, text, value));
}

// A rotation brought into 0..359 (a true modulo, so that -90 is 270) and
// snapped to the nearest quarter turn.
std::int32_t QuarterTurn(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  const auto whole = static_cast<std::int64_t>(std::fmod(std::trunc(degrees), 360.0));
  const std::int64_t r = (whole % 360 + 360) % 360;
  return static_cast<std::int32_t>(((r + 44) / 90) % 4 * 90);
}

// Whether the object's dictionary, which the update edits, is one every
// reader reads as ours does: it closes with all it holds, and its object's
// "endobj" follows it. One left open takes in what follows it.
bool DictionaryReadsWhole(const EditedText& object) {
  const Index dict = object.Dictionary();
  return dict != kNone && object.Reading().ReadsWhole(dict) &&
         object.Reading().After() == PdfTextReading::Follower::kEndobj;
}

// Takes every entry of `key` out of the dictionary.
void DropEntries(EditedText& text, Index dict, std::string_view key) {
  for (Index entry = text.Find(dict, key); entry != kNone; entry = text.Find(dict, key)) {
    text.Erase(text[entry].key, text[entry].end);
  }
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
  void Root(std::int32_t number, EditedText text) {
    Mark(number, kNode);
    road_.inheritedValues.emplace_back();
    if (text.Dictionary() == kNone) return;
    Enter(number, std::move(text), 0);
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      const PdfTextReading& kids = frame.kids.Reading();
      frame.next =
          frame.next == kNone ? kids.FirstIn(frame.array) : kids.NextIn(frame.array, frame.next);
      if (frame.next == kNone) {
        SetOnPath(frame.node, false);
        SetOnPath(frame.kidsArray, false);
        stack_.pop_back();
        continue;
      }
      // A page written inline in the array has no object to rewrite, and
      // another value names none; other readers show a page there.
      const std::int32_t kid = ReferencedNumber(kids[frame.next]);
      if (kid > 0 && kid <= kMaxRawObjectNumber) {
        NoteNamedNumber(kid);
        Kid(kid, frame.inherited);  // may grow the stack
      } else {
        SkipSlot();
      }
    }
  }

 private:
  enum State : std::uint8_t { kUnknown, kNode, kPage };

  // An inner node being walked: its kids array (the node's own text, or the
  // array object it names) and the kid walked last, and the node and Kids
  // array objects it stands for on the path from the root (0 for a direct
  // array).
  struct Frame {
    EditedText kids;
    Index array;
    Index next;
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
  void NoteNamedNumbers(const PdfTextReading& reading) {
    for (Index value = 0; value < reading.Count(); ++value) {
      if (reading[value].object.IsRef()) NoteNamedNumber(reading[value].object.GetRefNum());
    }
  }

  // Every value the pages may take from the node closes before the node's
  // "endobj"; a value copied as far as it runs would carry what follows the
  // node in the file into the pages rewritten (a string that never closes
  // would swallow their own text).
  void CheckInheritedValuesEnd(const EditedText& text, Index dict) {
    for (const std::string_view key : {"MediaBox", "CropBox", "Rotate", "Resources"}) {
      const Index value = text.Find(dict, key);
      if (value != kNone && !text.Reading().ReadsWhole(value)) {
        pdfw_report(ctx_, kWriterErrIO, "the {0:s} of a page-tree node runs past its object",
                    ("/" + std::string(key)).c_str());
        inheritedValueRunsOn_ = true;
      }
    }
  }

  // The node's /Rotate as the pages under it are to hold it, where it does
  // not read as null: a number (its own, or the one a reference names) in
  // the writer's form, anything else as the node holds it. The stamp is
  // placed on a number's quarter turn. False when it gives none.
  bool InheritTurn(std::int32_t number, const EditedText& text, Index value,
                   RawInheritedValues& values) {
    if (value == kNone || ReadsAsNull(ctx_, text[value])) return false;
    const PdfObject resolved = ResolvedValue(ctx_, text, value);
    if (resolved.IsNull()) return false;
    values.rotateHeld.reset();
    values.rotate.clear();
    if (const std::optional<double> degrees = NumberValue(resolved)) {
      values.rotation = QuarterTurn(*degrees);
      pdfw_append_number(values.rotate, resolved);
    } else {
      values.rotateHeld = std::make_shared<const EditedText>(EditedText::OfValue(text, value));
      values.rotateOwner = pdfw_input_string_owner(ctx_, number);
    }
    return true;
  }

  // The record the node's kids inherit: the node's own, or a new one when
  // the node gives a value of its own. A value that reads as null gives
  // none, as for every reader.
  std::int32_t Inherit(std::int32_t number, const EditedText& text, Index dict,
                       std::int32_t inherited) {
    CheckInheritedValuesEnd(text, dict);
    RawInheritedValues values = road_.inheritedValues[static_cast<std::size_t>(inherited)];
    bool changed = false;
    if (const auto box = ValueBoxNumbers(ctx_, text, text.Find(dict, "MediaBox"))) {
      values.mediaBox = BoxText(*box);
      values.mediaBoxValue = BoxOfText(values.mediaBox);
      changed = true;
    }
    if (const auto box = ValueBoxNumbers(ctx_, text, text.Find(dict, "CropBox"))) {
      values.cropBox = BoxText(*box);
      values.cropBoxValue = BoxOfText(values.cropBox);
      changed = true;
    }
    changed = InheritTurn(number, text, text.Find(dict, "Rotate"), values) || changed;
    if (const Index value = text.Find(dict, "Resources");
        value != kNone && !ReadsAsNull(ctx_, text[value])) {
      // A dictionary, or a reference that the page's rewriting resolves.
      if (text[value].object.IsDict() || text[value].object.IsRef()) {
        values.resources = std::make_shared<const EditedText>(EditedText::OfValue(text, value));
        values.resourcesOwner = pdfw_input_string_owner(ctx_, number);
        changed = true;
      }
    }
    if (!changed) return inherited;
    road_.inheritedValues.push_back(std::move(values));
    return static_cast<std::int32_t>(road_.inheritedValues.size() - 1);
  }

  // The number of the Kids array object the node names; 0 for a direct
  // array or a number outside the tables.
  std::int32_t KidsArrayNumber(const EditedText& text, Index kids) const {
    const std::int32_t number = kids == kNone ? 0 : ReferencedNumber(text[kids]);
    return static_cast<std::size_t>(number) < arraysWalked_.size() ? number : 0;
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

  // A node or page read as the reader's walk reads it: a dictionary whose
  // /Kids is an array (its own, or the array object it names) is a node; a
  // /Pages dictionary without one holds no page; any other is a page.
  void Enter(std::int32_t number, EditedText text, std::int32_t inherited) {
    NoteNamedNumbers(text.Reading());
    const Index dict = text.Dictionary();
    const Index kids = text.FindNonNull(dict, "Kids");
    const std::int32_t kidsArray = KidsArrayNumber(text, kids);
    if (KidsArrayWalkedBefore(kidsArray)) {
      pdfw_report(ctx_, kWriterErrIO, "the kids of page-tree node {0:d} were walked before",
                  number);
      MetAgain(kidsArray);
      return;
    }
    Frame frame{EditedText(), kNone, kNone, inherited, number, kidsArray};
    if (kids != kNone && text[kids].object.IsArray()) {
      frame.array = kids;
    } else if (kids != kNone) {
      if (std::optional<EditedText> array = Referenced(ctx_, text, kids);
          array && array->Reading().Root() != kNone &&
          (*array)[array->Reading().Root()].object.IsArray()) {
        frame.array = array->Reading().Root();
        frame.kids = std::move(*array);
      }
    }
    if (frame.array == kNone) {
      const Index type = text.Find(dict, "Type");
      Mark(number, kNode);
      if (type == kNone || !text[type].object.IsName("Pages")) {
        Mark(number, kPage);
        ListPage(number, inherited);
      }
      return;
    }
    Mark(number, kNode);
    SetOnPath(number, true);
    SetOnPath(kidsArray, true);
    frame.inherited = Inherit(number, text, dict, inherited);
    if (frame.kids.Text().empty()) frame.kids = std::move(text);
    stack_.push_back(std::move(frame));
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
    std::optional<EditedText> text = pdfw_raw_load_object(ctx_, number);
    if (!text || text->Dictionary() == kNone) {
      SkipSlot();  // a kid naming an object the file lacks, or no dictionary
      return;
    }
    Enter(number, std::move(*text), inherited);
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

// ---- the page rewritten -------------------------------------------------------------------

// What kind of value object `number` holds, told from the first token
// after its header, so that a content stream's data is never read: "<<"
// for a dictionary or stream, "[" for an array. Nothing when the object is
// not in the file or the text at its offset is no header of that number.
enum class ObjectKind { kNone, kDictionary, kArray, kOther };

ObjectKind KindOf(const PdfObject& firstToken) {
  if (firstToken.IsCommand("<<")) return ObjectKind::kDictionary;
  return firstToken.IsCommand("[") ? ObjectKind::kArray : ObjectKind::kOther;
}

ObjectKind KindOfObject(PdfWriter* ctx, std::int32_t number) {
  const std::int64_t offset = pdfw_parsed_offset(ctx, number);
  if (number <= 0 || offset <= 0 || ctx->seek(ctx, offset, 0) == 0) return ObjectKind::kNone;
  const std::size_t limit = std::min(kMaxRawObjectTextBytes, pdfw_raw_object_extent(ctx, offset));
  std::string head;
  // Comments may stand between the header and the value: read on until
  // the value's first token is whole.
  for (std::size_t piece = kObjectHeadBytes; head.size() < limit; piece *= 2) {
    const std::size_t old = head.size();
    head.resize(old + std::min(piece, limit - old));
    head.resize(old + ctx->read(ctx, head.data() + old, head.size() - old));
    const bool whole = head.size() == old || head.size() == limit;
    ObjectLexer lexer(nullptr, MakeStream<MemoryDataStream>(
                                   reinterpret_cast<const std::uint8_t*>(head.data()), 0,
                                   static_cast<std::int64_t>(head.size()), PdfObject::MakeNull()));
    const PdfObject headNumber = lexer.GetToken();
    const PdfObject generation = lexer.GetToken();
    const PdfObject keyword = lexer.GetToken();
    const PdfObject first = lexer.GetToken();
    // The value's first token must end before the text read so far does.
    const bool complete = !first.IsEof() && lexer.Position() >= 0 &&
                          static_cast<std::size_t>(lexer.Position()) < head.size();
    if (!complete && !whole) continue;
    if (!headNumber.IsInt() || headNumber.GetInt64() != number || !generation.IsInt() ||
        !keyword.IsCommand("obj") || first.IsEof()) {
      return ObjectKind::kNone;
    }
    return KindOf(first);
  }
  return ObjectKind::kNone;
}

// The array object `number` holds, read whole; nothing when the object is
// no array that closes. Only the object's first bytes are read before that
// is known, so a content stream's data is never read.
std::optional<EditedText> ArrayObject(PdfWriter* ctx, std::int32_t number) {
  if (KindOfObject(ctx, number) != ObjectKind::kArray) return std::nullopt;
  std::optional<EditedText> object = pdfw_raw_load_object(ctx, number);
  if (!object) return std::nullopt;
  const Index root = object->Reading().Root();
  if (root == kNone || !(*object)[root].object.IsArray() || !(*object)[root].closed) {
    return std::nullopt;
  }
  return object;
}

// Whether the reference names a stream: as the reader reads the file,
// where the update holds its reading (it read the pages' contents at its
// open); else a dictionary in the file is taken as one. In the /Contents
// of a page this update wrote before (`writtenBefore`), an object of the
// update's own that it wrote is one of the content streams that write
// gave the page.
bool NamesStream(PdfWriter* ctx, const PdfObject& reference, bool writtenBefore) {
  const std::int32_t number = reference.GetRefNum();
  if (writtenBefore) {
    const std::int64_t own = std::int64_t{number} - ctx->objectBase;
    if (own > 0 && own <= ctx->lastObject) {
      return reference.GetRefGen() == 0 && static_cast<std::size_t>(own) < ctx->offsets.size() &&
             ctx->offsets[static_cast<std::size_t>(own)] >= 0;
    }
  }
  if (const PdfDocument* document = ctx->rawRoad->document.get()) {
    return document->ReadsAsStream(number, reference.GetRefGen());
  }
  return KindOfObject(ctx, number) == ObjectKind::kDictionary;
}

// The elements of a /Contents value (the array `values` holds, or the one
// value it is) without those that draw nothing: only a reference to a
// stream in the file (or, on a page this update wrote before, to one it
// wrote) is kept. What is free, missing, of another kind or no reference
// would be an error in the new array, which holds the page's streams.
// Elements all kept stay as written.
std::string ContentStreams(PdfWriter* ctx, const EditedText& text, Index values,
                           bool writtenBefore) {
  const bool array = text[values].object.IsArray();
  std::string kept;
  bool dropped = false;
  const auto keep = [&](Index element) {
    const std::int32_t number = ReferencedNumber(text[element]);
    if (number > 0 && number <= kMaxRawObjectNumber &&
        NamesStream(ctx, text[element].object, writtenBefore)) {
      kept += ' ';
      kept += text.ValueText(element);
      kept += ' ';
    } else {
      dropped = true;
    }
  };
  if (!array) {
    keep(values);
    return dropped ? kept : std::string(text.ValueText(values));
  }
  for (Index element = text.Reading().FirstIn(values); element != kNone;
       element = text.Reading().NextIn(values, element)) {
    keep(element);
  }
  return dropped ? kept : std::string(text.InnerText(values));
}

// The page's /Contents value with the new streams: tagged streams after its
// "[", untagged ones before its "]". False when the value cannot take them.
// `writtenBefore`: the page's text is what this update wrote of it before.
bool MergeContents(PdfWriter* ctx, EditedText& page, Index dict, bool writtenBefore) {
  const Index value = page.Find(dict, "Contents");
  if (value == kNone) {
    // A page without content gets an array of the new streams.
    page.InsertOpaque(page.Reading().DictionaryOpenEnd(dict),
                      " /Contents " + NewContentsArray<kRawArrayStyle>(ctx, {}) + " ");
    return true;
  }
  const PdfObject& contents = page[value].object;
  std::string elements;
  if (contents.IsRef()) {
    // One stream, or an array object whose elements take its place.
    const std::int32_t number = ReferencedNumber(page[value]);
    const std::optional<EditedText> array =
        number <= kMaxRawObjectNumber ? ArrayObject(ctx, number) : std::nullopt;
    elements = array ? ContentStreams(ctx, *array, array->Reading().Root(), writtenBefore)
                     : ContentStreams(ctx, page, value, writtenBefore);
  } else if (contents.IsArray()) {
    if (!page[value].closed) {
      pdfw_report(ctx, kWriterErrIO, "the page's /Contents array does not close");
      return false;
    }
    elements = ContentStreams(ctx, page, value, writtenBefore);
  }
  // Anything else (null, a broken value) gives way to the new streams.
  page.Replace(value, NewContentsArray<kRawArrayStyle>(ctx, elements));
  return true;
}

// A resources dictionary the page names by reference, as the input holds
// it (read once per update); null when it is no dictionary that reads
// whole.
const EditedText* InputResources(PdfWriter* ctx, std::int32_t number) {
  std::map<std::int32_t, EditedText>& texts = ctx->rawRoad->resourceTexts;
  auto found = texts.find(number);
  if (found == texts.end()) {
    std::optional<EditedText> text = pdfw_raw_load_object(ctx, number);
    if (!text || !DictionaryReadsWhole(*text)) return nullptr;
    found = texts.emplace(number, std::move(*text)).first;
  }
  return &found->second;
}

// The open page's procedure sets, fonts, colour spaces, patterns and images
// merged into a resources dictionary, an indirect /XObject dictionary read
// as the input holds it. Unlike the parsed road, which writes every page's
// merged dictionary into the page and so may take the last merge again,
// this road merges each page's resources where they stand: in the page's
// own text, or in the resources object it names, written again. False
// when what was drawn cannot all be merged.
bool MergePageResources(PdfWriter* ctx, EditedText& resources) {
  return MergeDrawnResources(ctx, resources, pdfw_raw_object_loader(ctx));
}

// Merges the page's resources into its text; the object text of a resources
// object the page names by reference, merged, to be written after the page
// (empty when the dictionary is the page's own). Returns that object's
// number (0 for the page's own); nothing when the resources cannot take
// what was drawn.
std::optional<std::int32_t> MergeResources(PdfWriter* ctx, EditedText& page, Index dict,
                                           std::string& object) {
  Index value = page.Find(dict, "Resources");
  if (value == kNone) {
    page.InsertEntries(dict, page.Reading().DictionaryOpenEnd(dict), " /Resources << >> ");
    value = page.Find(dict, "Resources");
  }
  if (page[value].object.IsRef()) {
    const std::int32_t number = ReferencedNumber(page[value]);
    const EditedText* input =
        number > 0 && number <= kMaxRawObjectNumber ? InputResources(ctx, number) : nullptr;
    if (input == nullptr) {
      pdfw_report(ctx, kWriterErrIO, "the page's resources object cannot be read");
      return std::nullopt;
    }
    EditedText merged = *input;
    if (!MergePageResources(ctx, merged)) return std::nullopt;
    object = std::move(merged).Take();
    return number;
  }
  // A dictionary of the page's own; anything else gives way to one.
  const bool dictionary = page[value].object.IsDict();
  if (dictionary && !page.Reading().ReadsWhole(value)) {
    pdfw_report(ctx, kWriterErrIO, "the page's /Resources dictionary does not close");
    return std::nullopt;
  }
  EditedText resources =
      dictionary ? EditedText::OfValue(page, value) : EditedText(std::string("<< >>"));
  if (!MergePageResources(ctx, resources)) return std::nullopt;
  page.Replace(value, resources.Text());
  return 0;
}

// Writes an object text of the input again under its own number.
void WriteInputObject(PdfWriter* ctx, std::int32_t number, std::string text, RewrittenKind kind,
                      RewriteNote note = {}) {
  text += ' ';
  pdfw_write_again(ctx, number, kind, std::move(text), std::move(note));
}

// Writes the page's text again with its new streams, links and resources;
// false, nothing written, when they cannot all be merged into it.
bool RewritePage(PdfWriter* ctx, std::int32_t index, EditedText& page, PdfObject input) {
  const std::int32_t number = ctx->rawRoad->pageObjects[static_cast<std::size_t>(index)];
  const Index dict = page.Dictionary();
  pdfw_note_drawn_resources(ctx, DrawnResources(ctx));
  // A page this update wrote before (one the tree lists twice, stamped
  // for each place) is read as that write left it, streams and all.
  const bool writtenBefore = pdfw_parsed_offset(ctx, number) >= ctx->target.inputSize;
  if (dict == kNone || !MergeContents(ctx, page, dict, writtenBefore)) return false;
  pdfw_merge_annots_raw(ctx, page);
  std::string resourcesObject;
  const std::optional<std::int32_t> resources = MergeResources(ctx, page, dict, resourcesObject);
  if (!resources) return false;
  WriteInputObject(ctx, number, std::move(page).Take(), RewrittenKind::kPage,
                   {.page = index + 1, .stamped = true, .input = std::move(input)});
  if (*resources > 0) {
    WriteInputObject(ctx, *resources, std::move(resourcesObject), RewrittenKind::kResources);
  }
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
void SetPageFrame(PdfWriter* ctx, const std::optional<Box>& media, const std::optional<Box>& crop) {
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

bool ValidIndex(const PdfWriter* ctx, std::int32_t index) {
  return ctx->rawRoad && index >= 0 &&
         static_cast<std::size_t>(index) < ctx->rawRoad->pageObjects.size() &&
         static_cast<std::size_t>(index) < ctx->rawRoad->pageInherited.size();
}

// The page's text as it is rewritten (see pdfw_raw_page_text), with the
// frame and rotation it is drawn on.
struct RawPage {
  EditedText text;
  std::optional<Box> mediaBox;
  std::optional<Box> cropBox;
  std::int32_t rotation = 0;
  // The page as the reader reads it, where its text gives that already.
  PdfObject input;
};

// The page object as the reader reads it, from the text of the object the
// file's table gives it, before any edit: the text's own dictionary where
// the reader's table places the object there and its strings are stored as
// they read (no encryption); else none, and the reader fetches it.
PdfObject ReaderPage(PdfWriter* ctx, std::int32_t number, const EditedText& text) {
  const PdfDocument* document = ctx->rawRoad->document.get();
  const CrossRefTable* table = document != nullptr ? document->Table() : nullptr;
  const Index dict = text.Dictionary();
  if (table == nullptr || table->IsEncrypted() || dict == kNone) return {};
  const CrossRefEntry entry = table->Entry(number);
  if (entry.kind != kEntryInFile ||
      table->HeaderOffset() + entry.offset != pdfw_parsed_offset(ctx, number)) {
    return {};
  }
  return text[dict].object;
}

// The resources the page inherits as it is to hold them: an empty
// dictionary when it inherits none, else the node's with each string
// encrypted for the page.
std::string InheritedResources(PdfWriter* ctx, const RawInheritedValues& inherited,
                               std::int32_t page) {
  if (!inherited.resources) return "<< >>";
  const EditedText& resources = *inherited.resources;
  return pdfw_text_for_object(ctx, resources, resources.Reading().Root(), inherited.resourcesOwner,
                              pdfw_input_string_owner(ctx, page));
}

// The rotation the page inherits as it is to hold it: a number's text, or
// the node's value with each string encrypted for the page.
std::string InheritedTurn(PdfWriter* ctx, const RawInheritedValues& inherited,
                          std::int32_t page) {
  if (!inherited.rotateHeld) return inherited.rotate;
  const EditedText& turn = *inherited.rotateHeld;
  return pdfw_text_for_object(ctx, turn, turn.Reading().Root(), inherited.rotateOwner,
                              pdfw_input_string_owner(ctx, page));
}

// Whether a value holds a stream directly, as deep as the parser nests.
bool HoldsStream(const PdfObject& value, std::int32_t depth = 0) {
  if (value.IsStream()) return true;
  if (depth > ObjectParser::kMaxNesting) return false;
  if (value.IsArray()) {
    const PdfArray& array = *value.GetArray();
    for (std::int32_t i = 0; i < array.Count(); ++i) {
      if (HoldsStream(array.ItemAt(i), depth + 1)) return true;
    }
  }
  if (value.IsDict()) {
    const PdfDict& dict = *value.GetDict();
    for (std::int32_t i = 0; i < dict.Count(); ++i) {
      if (HoldsStream(dict.ValueAt(i), depth + 1)) return true;
    }
  }
  return false;
}

// A page object that holds a stream directly (not allowed, but written by
// some producers; other readers refuse such a page): its text written anew
// from the reader's reading of it, each such stream written as an object of
// its own that the text names. Its reading is the input the page is held
// against. Nothing for any other page, whose text is written as it stands.
std::optional<EditedText> TextWithoutDirectStreams(PdfWriter* ctx, std::int32_t number,
                                                   const EditedText& text, PdfObject& input) {
  const PdfDocument* document = ctx->rawRoad->document.get();
  if (document == nullptr || text.Text().find("stream") == std::string::npos) return std::nullopt;
  const std::int32_t generation = pdfw_input_generation(ctx, number);
  PdfObject page = document->Table()->Fetch(number, generation, 0);
  if (!page.IsDict() || !HoldsStream(page)) return std::nullopt;
  std::string written;
  {
    const ObjectKey key(ctx, number, generation);
    AppendObjectHeader(written, number, generation);
    AppendValue(ctx, page, written);
  }
  written += "endobj ";
  input = std::move(page);
  return EditedText(std::move(written));
}

std::optional<RawPage> ReadRawPage(PdfWriter* ctx, std::int32_t index) {
  if (!pdfw_is_context(ctx) || !ValidIndex(ctx, index)) return std::nullopt;
  const auto at = static_cast<std::size_t>(index);
  const RawUpdateRoad& road = *ctx->rawRoad;
  std::optional<EditedText> loaded = pdfw_raw_load_object(ctx, road.pageObjects[at]);
  if (!loaded) return std::nullopt;
  RawPage page{std::move(*loaded), {}, {}, 0, {}};
  page.input = ReaderPage(ctx, road.pageObjects[at], page.text);
  if (std::optional<EditedText> anew =
          TextWithoutDirectStreams(ctx, road.pageObjects[at], page.text, page.input)) {
    page.text = std::move(*anew);
  }
  EditedText& text = page.text;
  const Index dict = text.Dictionary();
  // Checked before it is edited: the edits must find each entry where
  // every reader reads it.
  if (!DictionaryReadsWhole(text)) {
    pdfw_report(ctx, kWriterErrIO, "the dictionary of page object {0:d} does not read whole",
                road.pageObjects[at]);
    return std::nullopt;
  }
  const RawInheritedValues& inherited =
      road.inheritedValues[static_cast<std::size_t>(road.pageInherited[at])];

  // A value that every reader reads as absent (null, a reference to
  // nothing, a box that is none) gives way to the one the page inherits:
  // the entry is taken out, and the page rewritten holds that value.
  page.mediaBox = ValueBox(ctx, text, text.Find(dict, "MediaBox"));
  page.cropBox = ValueBox(ctx, text, text.Find(dict, "CropBox"));
  if (!page.mediaBox) DropEntries(text, dict, "MediaBox");
  if (!page.cropBox) DropEntries(text, dict, "CropBox");
  for (const std::string_view key : {"Resources", "Rotate"}) {
    const Index value = text.Find(dict, key);
    if (value != kNone && ReadsAsNull(ctx, text[value])) DropEntries(text, dict, key);
  }

  std::string insertion;
  if (text.Find(dict, "Resources") == kNone) {
    insertion += " /Resources " + InheritedResources(ctx, inherited, road.pageObjects[at]) + " ";
  }
  if (!page.mediaBox) {
    // A page that neither holds nor inherits a media box has the default
    // one in every reader: it is placed on that box, and holds it.
    const bool own = !inherited.mediaBox.empty();
    const std::string mediaBox = own ? inherited.mediaBox : DefaultMediaBoxText();
    page.mediaBox = own ? inherited.mediaBoxValue : DefaultMediaBox();
    insertion += " /MediaBox " + mediaBox;
    if (!page.cropBox) {
      const bool cropped = !inherited.cropBox.empty();
      insertion += " /CropBox " + (cropped ? inherited.cropBox : mediaBox);
      page.cropBox = cropped ? inherited.cropBoxValue : page.mediaBox;
    }
    insertion += " ";
  } else if (!page.cropBox && !inherited.cropBox.empty()) {
    page.cropBox = inherited.cropBoxValue;
    insertion += " /CropBox " + inherited.cropBox + " ";
  }
  const Index rotate = text.Find(dict, "Rotate");
  if (rotate == kNone && (!inherited.rotate.empty() || inherited.rotateHeld)) {
    insertion += " /Rotate " + InheritedTurn(ctx, inherited, road.pageObjects[at]) + " ";
    page.rotation = inherited.rotation;
  } else if (rotate != kNone) {
    page.rotation = QuarterTurn(ValueNumber(ctx, text, rotate).value_or(0));
  }
  // Pages under one node write in the same entries: read once.
  RawUpdateRoad& state = *ctx->rawRoad;
  if (insertion != state.insertedEntries || state.insertedReading.Empty()) {
    state.insertedReading = PdfTextReading::OfValue("<<" + insertion + ">>");
    state.insertedEntries = insertion;
  }
  text.InsertEntries(dict, text.Reading().DictionaryClose(dict), insertion, state.insertedReading);
  return page;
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
             ? pdfw_input_generation(&ctx, (*pages)[row])
             : 0;
}

std::optional<std::int32_t> RawUpdateRoad::InputObjectGeneration(const PdfWriter& /*ctx*/,
                                                                 std::int32_t number) const {
  const CrossRefTable* table = document != nullptr ? document->Table() : nullptr;
  if (table == nullptr) return std::nullopt;
  return InputGeneration(*table, number);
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
    walk.Root(ctx->target.pagesRootObject, EditedText(ctx->target.pagesRootText));
    // A kid naming an object the file lacks keeps naming it, and so does a
    // page's dangling reference: new objects pass over those numbers.
    pdfw_pass_over_numbers(ctx, walk.TakeNamedNumbers());
    inheritable = !walk.InheritedValueRunsOn();
  }
  ctx->target.pagesRootCount = static_cast<std::int32_t>(road.pageObjects.size());
  return inheritable;
}

std::optional<std::string> pdfw_raw_page_text(PdfWriter* ctx, std::int32_t index) {
  std::optional<RawPage> page = ReadRawPage(ctx, index);
  if (!page) return std::nullopt;
  return std::move(page->text).Take();
}

void pdfw_begin_raw_page_update(PdfWriter* ctx, std::int32_t index) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeDocument, "pdfw_begin_raw_page_update");
  // A page still open is ended first: its streams must not run on.
  if (pdfw_scope(ctx) & (kScopePage | kScopePath)) {
    pdfw_end_raw_page_update(ctx, ctx->currentPage - 1);
  }
  std::optional<RawPage> page = ReadRawPage(ctx, index);
  if (!page) {
    pdfw_report(ctx, kWriterErrArgument, "page {0:d} of the file cannot be read", index);
    page.emplace();
  }
  pdfw_begin_page_state(ctx);
  SetPageFrame(ctx, page->mediaBox, page->cropBox);
  ctx->pageRotation = page->rotation;
  // Without a raw update's page list no index is valid: the end reports it.
  if (ctx->rawRoad) {
    ctx->rawRoad->openPage = std::move(page->text);
    ctx->rawRoad->openPageInput = std::move(page->input);
  }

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

  EditedText page;
  PdfObject input;
  if (ctx->rawRoad) {
    page = std::exchange(ctx->rawRoad->openPage, EditedText());
    input = std::exchange(ctx->rawRoad->openPageInput, PdfObject());
  }
  if (ctx->currentPage != index + 1) {
    // Ended under another index than it was begun: that page's text.
    std::optional<RawPage> other = ReadRawPage(ctx, index);
    page = other ? std::move(other->text) : EditedText();
    input = other ? std::move(other->input) : PdfObject();
  }
  if (page.Text().empty() || !ValidIndex(ctx, index) || !RewritePage(ctx, index, page, input) ||
      !pdfw_raw_read_back_page(ctx)) {
    // What was drawn on the page would not show: the update must not tell
    // of success, and its bytes are taken back at its close.
    pdfw_report(ctx, kWriterErrArgument, "page {0:d} of the file is not rewritten", index);
    if (ctx->output) ctx->output->writeFailed = true;
  }
  pdfw_clear_annotations(ctx);
  CloseRewrittenPage(ctx);
}

}  // namespace tv
