#include "engine/writer/RewriteCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reader/ObjectLexer.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/reader/streams/SourceStream.h"
#include "engine/writer/RealText.h"

namespace tv {

namespace {

using Difference = std::optional<std::string>;

// The first token the reader reads from a text.
PdfObject ReadToken(std::string_view text) {
  ObjectLexer lexer(nullptr, MakeStream<MemoryDataStream>(
                                 reinterpret_cast<const std::uint8_t*>(text.data()), 0,
                                 static_cast<std::int64_t>(text.size()), PdfObject::MakeNull()));
  return lexer.GetToken();
}

// A dictionary as the reader looks its keys up: each key once, with the
// first value written for it, in one order (by a hash of the key, then the
// key), so that two dictionaries are walked side by side without a search
// per key. Sorting on the hash first compares most pairs as two integers.
struct KeyedValue {
  std::uint64_t hash;
  std::string_view key;
  const PdfObject* value;
  std::int32_t index;
};

std::uint64_t KeyHash(std::string_view key) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : key) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211u;
  return hash;
}

// The order both dictionaries' keys are walked in.
bool KeyBefore(const KeyedValue& a, const KeyedValue& b) {
  return a.hash != b.hash ? a.hash < b.hash : a.key < b.key;
}

std::vector<KeyedValue> Keyed(const PdfDict& dict) {
  std::vector<KeyedValue> keyed;
  keyed.reserve(static_cast<std::size_t>(dict.Count()));
  for (std::int32_t i = 0; i < dict.Count(); ++i) {
    const std::string_view key = dict.GetKey(i);
    keyed.push_back({KeyHash(key), key, &dict.ValueAt(i), i});
  }
  // A key written again keeps its first value: the lowest index first.
  std::sort(keyed.begin(), keyed.end(), [](const KeyedValue& a, const KeyedValue& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (a.key != b.key) return a.key < b.key;
    return a.index < b.index;
  });
  const auto repeated = std::unique(keyed.begin(), keyed.end(),
                                    [](const auto& a, const auto& b) { return a.key == b.key; });
  keyed.erase(repeated, keyed.end());
  return keyed;
}

// The elements of an array, or a value standing alone, looked at in place.
class Elements {
 public:
  Elements() = default;
  explicit Elements(PdfObject value) : value_(std::move(value)) {}
  std::size_t size() const {
    if (value_.IsArray()) return static_cast<std::size_t>(value_.GetArray()->Count());
    return value_.IsNone() ? 0 : 1;
  }
  const PdfObject& operator[](std::size_t i) const {
    return value_.IsArray() ? value_.GetArray()->ItemAt(static_cast<std::int32_t>(i)) : value_;
  }

 private:
  PdfObject value_;  // none: no element
};

bool IsReferenceTo(const PdfObject& value, std::int32_t number) {
  return value.IsRef() && value.GetRefNum() == number && value.GetRefGen() == 0;
}

std::string Entry(std::string_view what, std::string_view key) {
  return std::string(what) + " /" + std::string(key);
}

// Whether `holder` names the stamp's resource `value` under `category` and
// `name`, or leaves it to another object (told to files.expectIn).
Difference StampResourceIn(const RewriteCheckFiles& files, const PdfObject& holder,
                           std::string_view category, std::string_view name,
                           const PdfObject& value) {
  if (holder.IsRef()) {
    if (files.expectIn) files.expectIn(holder.GetRefNum(), category, name, value);
    return std::nullopt;
  }
  const auto lacks = [&] {
    return "its resources lack the stamp's /" + std::string(category.empty() ? name : category) +
           (category.empty() ? "" : " /" + std::string(name));
  };
  if (!holder.IsDict()) return lacks();
  if (!category.empty()) {
    const PdfObject* names = holder.GetDict()->Find(category);
    if (names == nullptr) return lacks();
    return StampResourceIn(files, *names, {}, name, value);
  }
  const PdfObject* found = holder.GetDict()->Find(name);
  if (found == nullptr || !found->IsRef() || !value.IsRef() ||
      found->GetRefNum() != value.GetRefNum() || found->GetRefGen() != value.GetRefGen()) {
    return lacks();
  }
  return std::nullopt;
}

class Comparer {
 public:
  Comparer(const RewriteRules& rules, const RewriteCheckFiles& files)
      : rules_(rules), files_(files) {}

  Difference Compare(const PdfObject& input, const PdfObject& written,
                     std::int32_t writtenGeneration) const {
    if (rules_.generation >= 0 && writtenGeneration != rules_.generation) {
      return "its generation is not the input's";
    }
    return CompareValues(input, written);
  }

 private:
  Difference CompareValues(const PdfObject& input, const PdfObject& written) const {
    if (rules_.kind == RewrittenKind::kProcSet) return NamesKept("/ProcSet", &input, &written);
    if (rules_.kind == RewrittenKind::kDirectStream) {
      if (!input.IsStream() || !written.IsStream()) return "it is no stream";
      if (!SameStream(input, written, 0)) return "it is not the stream the input held";
      return std::nullopt;
    }
    // An Info the trailer names that the input lacks is written anew.
    if (rules_.kind == RewrittenKind::kInfo && !input.IsDict()) {
      return CompareValues(PdfObject::MakeDict(nullptr), written);
    }
    if (!input.IsDict()) return "the input's object is no dictionary";
    if (!written.IsDict()) return "it is no dictionary";
    const PdfDict& in = *input.GetDict();
    const PdfDict& out = *written.GetDict();
    switch (rules_.kind) {
      case RewrittenKind::kPage:
        if (Difference found = EachKey(in, out,
                                       [&](std::string_view key, const PdfObject* i,
                                           const PdfObject* w) { return PageEntry(key, i, w, in); })) {
          return found;
        }
        if (Difference found = MovedPageInherits(in, out)) return found;
        return StampResources(out);
      case RewrittenKind::kResources:
        return ResourcesKept(in, out);
      case RewrittenKind::kResourceEntries:
        return EntriesKept("the dictionary", in, out);
      case RewrittenKind::kPageTreeNode:
        return EachKey(in, out, [&](std::string_view key, const PdfObject* i, const PdfObject* w) {
          return NodeEntry(key, i, w);
        });
      case RewrittenKind::kCatalog:
        return EachKey(in, out, [&](std::string_view key, const PdfObject* i, const PdfObject* w) {
          return CatalogEntry(key, i, w);
        });
      case RewrittenKind::kInfo:
        if (Difference found = EachKey(in, out,
                                       [&](std::string_view key, const PdfObject* i,
                                           const PdfObject* w) { return InfoEntry(key, i, w); })) {
          return found;
        }
        return SetInfoEntries(out);
      case RewrittenKind::kProcSet:
      case RewrittenKind::kDirectStream:
        break;
    }
    return std::nullopt;
  }

  // Every resource the stamp's streams name, in the page's resources.
  Difference StampResources(const PdfDict& page) const {
    if (rules_.stampResources == nullptr) return std::nullopt;
    const PdfObject* resources = page.Find("Resources");
    const PdfObject none = PdfObject::MakeNull();
    const PdfDict& stamp = *rules_.stampResources;
    for (std::int32_t i = 0; i < stamp.Count(); ++i) {
      const PdfObject& names = stamp.ValueAt(i);
      if (!names.IsDict()) continue;
      for (std::int32_t j = 0; j < names.GetDict()->Count(); ++j) {
        if (Difference found =
                StampResourceIn(files_, resources != nullptr ? *resources : none, stamp.GetKey(i),
                                names.GetDict()->GetKey(j), names.GetDict()->ValueAt(j))) {
          return found;
        }
      }
    }
    return std::nullopt;
  }

  bool Holds(const PdfObject& reference) const {
    return files_.inputHolds(reference.GetRefNum(), reference.GetRefGen());
  }
  bool InputAbsent(const PdfObject* value) const {
    return value == nullptr || value->IsNull() || (value->IsRef() && !Holds(*value));
  }
  bool Written(const PdfObject& value) const {
    return value.IsRef() && files_.updateWrote(value.GetRefNum());
  }
  // A reference to an input object that reads as null: read only where a
  // value differs.
  bool NamesNull(const PdfObject& value) const {
    return value.IsRef() && files_.resolveInput(value).IsNull();
  }
  bool WrittenAbsent(const PdfObject* value) const {
    return value == nullptr || value->IsNull() ||
           (value->IsRef() && !Holds(*value) && !Written(*value));
  }

  // Walks the keys of both dictionaries, each once with the first value
  // written for it, as the reader looks keys up.
  template <typename Visit>
  Difference EachKey(const PdfDict& in, const PdfDict& out, Visit visit) const {
    // Almost every dictionary is small: its keys are looked up in place.
    constexpr std::int32_t kLookedUpInPlace = 24;
    if (in.Count() > kLookedUpInPlace || out.Count() > kLookedUpInPlace) {
      return EachKeySorted(in, out, visit);
    }
    for (std::int32_t i = 0; i < in.Count(); ++i) {
      const std::string_view key = in.GetKey(i);
      const PdfObject& value = in.ValueAt(i);
      if (in.Find(key) != &value) continue;  // the key again: the first counts
      if (Difference found = visit(key, &value, out.Find(key))) return found;
    }
    for (std::int32_t i = 0; i < out.Count(); ++i) {
      const std::string_view key = out.GetKey(i);
      if (out.Find(key) != &out.ValueAt(i) || in.Find(key) != nullptr) continue;
      if (Difference found = visit(key, nullptr, &out.ValueAt(i))) return found;
    }
    return std::nullopt;
  }

  // The same in Keyed's order, for large dictionaries: no search per key.
  template <typename Visit>
  Difference EachKeySorted(const PdfDict& in, const PdfDict& out, Visit visit) const {
    const std::vector<KeyedValue> a = Keyed(in);
    const std::vector<KeyedValue> b = Keyed(out);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
      Difference found;
      if (j == b.size() || (i < a.size() && KeyBefore(a[i], b[j]))) {
        found = visit(a[i].key, a[i].value, nullptr);
        ++i;
      } else if (i == a.size() || KeyBefore(b[j], a[i])) {
        found = visit(b[j].key, nullptr, b[j].value);
        ++j;
      } else {
        found = visit(a[i].key, a[i].value, b[j].value);
        ++i;
        ++j;
      }
      if (found) return found;
    }
    return std::nullopt;
  }

  // Whether `b`, read back, is input value `a` as the writer may write it:
  // a real with twelve decimals, a stream held directly as an object of its
  // own, what the parser could not read as null.
  bool Same(const PdfObject& a, const PdfObject& b, std::int32_t depth = 0) const {
    if (depth > ObjectParser::kMaxNesting) return false;
    if (a.IsNum() && b.IsNum()) return SameNumber(a, b);
    if (a.IsStream()) {
      if (b.IsStream()) return SameStream(a, b, depth);
      return b.IsRef() && files_.directStreamOf &&
             files_.directStreamOf(b.GetRefNum()).GetStream() == a.GetStream();
    }
    if ((a.IsCommand() || a.IsError()) && b.IsNull()) return true;
    if (a.Type() != b.Type()) return false;
    switch (a.Type()) {
      case kObjBoolean:
        return a.GetBool() == b.GetBool();
      case kObjNull:
        return true;
      case kObjName:
        return std::strcmp(a.GetName(), b.GetName()) == 0;
      case kObjString:
        return a.GetString()->View() == b.GetString()->View();
      case kObjRef:
        return a.GetRefNum() == b.GetRefNum() && a.GetRefGen() == b.GetRefGen();
      case kObjArray: {
        const PdfArray& x = *a.GetArray();
        const PdfArray& y = *b.GetArray();
        if (x.Count() != y.Count()) return false;
        for (std::int32_t i = 0; i < x.Count(); ++i) {
          if (!Same(x.ItemAt(i), y.ItemAt(i), depth + 1)) return false;
        }
        return true;
      }
      case kObjDictionary:
        return a.GetDict() == b.GetDict() ||
               !EachKey(
                   *a.GetDict(), *b.GetDict(),
                   [&](std::string_view, const PdfObject* x, const PdfObject* y) -> Difference {
                     const bool absentX = InputAbsent(x);
                     const bool absentY = WrittenAbsent(y);
                     if (absentX && absentY) return std::nullopt;
                     if (absentX || absentY || !Same(*x, *y, depth + 1)) return "";
                     return std::nullopt;
                   });
      case kObjCommand:
        return std::strcmp(a.GetCommand(), b.GetCommand()) == 0;
      case kObjError:
        return true;
      default:
        return false;
    }
  }

  static bool SameNumber(const PdfObject& a, const PdfObject& b) {
    if (a.IsInt() && b.IsInt()) return a.GetInt64() == b.GetInt64();
    if (a.GetNum() == b.GetNum()) return true;
    // The writer's form of a real: twelve decimals at most.
    if (!a.IsReal()) return false;
    std::string text;
    pdfw_append_real(text, a.GetReal());
    const PdfObject read = ReadToken(text);
    return read.IsNum() && read.GetNum() == b.GetNum();
  }

  // A stream and one written from it: the same dictionary (its /Length
  // that of the data written) and the same data before its filters.
  bool SameStream(const PdfObject& a, const PdfObject& b, std::int32_t depth) const {
    if (a.GetStream() == b.GetStream()) return true;
    const PdfDict* x = a.GetStream()->GetStreamDict();
    const PdfDict* y = b.GetStream()->GetStreamDict();
    if (x == nullptr || y == nullptr) return x == y;
    const bool sameEntries = !EachKey(
        *x, *y, [&](std::string_view key, const PdfObject* i, const PdfObject* w) -> Difference {
          if (key == "Length") return std::nullopt;
          const bool absentI = InputAbsent(i);
          const bool absentW = WrittenAbsent(w);
          if (absentI && absentW) return std::nullopt;
          if (absentI || absentW || !Same(*i, *w, depth + 1)) return "";
          return std::nullopt;
        });
    return sameEntries && pdfw_encoded_stream_bytes(*a.GetStream()) ==
                              pdfw_encoded_stream_bytes(*b.GetStream());
  }

  // An entry kept as the input has it; one the input lacks only where
  // `added` allows it.
  Difference Kept(std::string_view what, std::string_view key, const PdfObject* in,
                  const PdfObject* out, bool added = false) const {
    if (in != nullptr && out != nullptr && Same(*in, *out)) return std::nullopt;
    bool absentIn = InputAbsent(in);
    bool absentOut = WrittenAbsent(out);
    if (absentIn && absentOut) return std::nullopt;
    // Only where they differ: a reference to an object that is null.
    absentIn = absentIn || NamesNull(*in);
    absentOut = absentOut || (!Written(*out) && NamesNull(*out));
    if (absentIn && absentOut) return std::nullopt;
    if (absentIn) {
      if (added) return std::nullopt;
      return "it adds " + Entry(what, key);
    }
    if (absentOut) return "it drops " + Entry(what, key);
    if (!Same(*in, *out)) return "it changes " + Entry(what, key);
    return std::nullopt;
  }

  // The elements of an input array, or of the array a reference names;
  // anything else stands alone.
  Elements InputElements(const PdfObject* value) const {
    if (InputAbsent(value)) return Elements();
    if (value->IsRef()) {
      PdfObject resolved = files_.resolveInput(*value);
      if (resolved.IsArray()) return Elements(std::move(resolved));
    }
    return Elements(*value);
  }

  // ---- a page ---------------------------------------------------------------------------

  Difference PageEntry(std::string_view key, const PdfObject* in, const PdfObject* out,
                       const PdfDict& inputPage) const {
    if (key == "Contents") return Contents(in, out);
    if (key == "Resources") return PageResources(in, out);
    if (key == "Annots") return Annots(in, out);
    if (key == "Parent") {
      // A page moved under a leaf of a new page tree.
      if (!WrittenAbsent(out) && Written(*out)) return std::nullopt;
      return Kept("the page's", key, in, out);
    }
    if (key == "Rotate") return Turn(in, out);
    if (key == "MediaBox" || key == "CropBox") return Box(key, in, out, inputPage);
    return Kept("the page's", key, in, out);
  }

  // This write's streams around what the page held: its tagged ones
  // before, the stream that closes the page's state and the others after.
  // What it held: the input's streams in order, or what this update's
  // earlier write of the page gave it. Nothing else stands among them.
  Difference Contents(const PdfObject* in, const PdfObject* out) const {
    const std::size_t before = rules_.streamsBefore.size();
    const std::size_t after = rules_.streamsAfter.size();
    const PdfObject* earlier = rules_.contentsBefore;
    const bool writtenBefore = earlier != nullptr && earlier->IsArray();
    // Kept as the input named it.
    if (!writtenBefore && before + after == 0 &&
        ((in != nullptr && out != nullptr && Same(*in, *out)) ||
         (InputAbsent(in) && WrittenAbsent(out)))) {
      return std::nullopt;
    }
    const Elements written = WrittenAbsent(out) ? Elements() : Elements(*out);
    if (written.size() < before + after) return "its /Contents lacks the stamp's streams";
    for (std::size_t i = 0; i < before; ++i) {
      if (!IsReferenceTo(written[i], rules_.streamsBefore[i])) {
        return "its /Contents does not begin with the stamp's streams";
      }
    }
    const std::size_t middleEnd = written.size() - after;
    for (std::size_t i = 0; i < after; ++i) {
      if (!IsReferenceTo(written[middleEnd + i], rules_.streamsAfter[i])) {
        return "its /Contents does not end with the stamp's streams";
      }
    }
    if (writtenBefore) return ContentsWrittenBefore(*earlier->GetArray(), written, before, middleEnd);
    return InputContents(in, written, before, middleEnd);
  }

  // Elements `from` to `to` of a written /Contents: the input's streams in
  // their order, what draws nothing left out or not.
  Difference InputContents(const PdfObject* in, const Elements& written, std::size_t from,
                           std::size_t to) const {
    // Mostly the page's one stream, kept as it was named.
    if (to == from + 1 && in != nullptr && in->IsRef() && Same(*in, written[from]) &&
        files_.inputStream(*in)) {
      return std::nullopt;
    }
    std::size_t next = from;
    const Elements input = InputElements(in);
    for (std::size_t i = 0; i < input.size(); ++i) {
      const PdfObject& element = input[i];
      const bool stream = element.IsRef() && Holds(element) && files_.inputStream(element);
      if (next < to && Same(element, written[next])) {
        // Every element reads as a stream: what is none would be an error.
        if (!stream) return "its /Contents holds what is no stream";
        ++next;
      } else if (stream) {
        return "its /Contents drops a stream of the input";
      }
    }
    if (next != to) return "its /Contents holds a stream the input has not";
    return std::nullopt;
  }

  // Elements `from` to `to` of a written /Contents: exactly those of the
  // array this update's earlier write of the page gave it, every one a
  // reference to a stream (that write was held so).
  static Difference ContentsWrittenBefore(const PdfArray& earlier, const Elements& written,
                                          std::size_t from, std::size_t to) {
    constexpr const char* kNotAsBefore = "its /Contents does not hold what this update wrote before";
    if (to - from != static_cast<std::size_t>(earlier.Count())) return kNotAsBefore;
    for (std::size_t i = from; i < to; ++i) {
      const PdfObject& was = earlier.ItemAt(static_cast<std::int32_t>(i - from));
      const PdfObject& is = written[i];
      if (!was.IsRef() || !is.IsRef() || was.GetRefNum() != is.GetRefNum() ||
          was.GetRefGen() != is.GetRefGen()) {
        return kNotAsBefore;
      }
    }
    return std::nullopt;
  }

  Difference PageResources(const PdfObject* in, const PdfObject* out) const {
    // What the reader gives the page: its own dictionary or an inherited one.
    PdfObject effective;
    if (rules_.page != nullptr) {
      effective = rules_.page->resources;
    } else if (!InputAbsent(in)) {
      effective = in->IsRef() ? files_.resolveInput(*in) : *in;
    }
    if (WrittenAbsent(out)) {
      if (InputAbsent(in)) return std::nullopt;
      return "it drops its /Resources";
    }
    if (in != nullptr && out->IsRef() && Same(*in, *out)) return std::nullopt;
    PdfObject written = *out;
    if (out->IsRef()) {
      if (Written(*out)) return "its /Resources names another object";
      written = files_.resolveInput(*out);
    }
    if (!written.IsDict()) return "its /Resources is no dictionary";
    if (!effective.IsDict()) return std::nullopt;
    return ResourcesKept(*effective.GetDict(), *written.GetDict());
  }

  Difference Annots(const PdfObject* in, const PdfObject* out) const {
    if ((InputAbsent(in) && WrittenAbsent(out)) ||
        (in != nullptr && out != nullptr && Same(*in, *out))) {
      return std::nullopt;
    }
    const Elements input = InputElements(in);
    Elements written;
    if (!WrittenAbsent(out)) {
      if (!out->IsArray()) return "its /Annots is no array";
      written = Elements(*out);
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
      const PdfObject& element = input[i];
      if (next < written.size() && Same(element, written[next])) {
        ++next;
      } else if (!InputAbsent(&element)) {
        return "its /Annots drops an annotation of the input";
      }
    }
    for (; next < written.size(); ++next) {
      if (!Written(written[next])) return "its /Annots holds an annotation the stamp did not write";
    }
    return std::nullopt;
  }

  // The page's rotation: its own as the input holds it, a number of the
  // same kind (readers other than ours turn a page by a real, which ours
  // leaves aside); where it has none, none, or the rotation of the nearest
  // node that has one as the node holds it (0 where none has).
  Difference Turn(const PdfObject* in, const PdfObject* out) const {
    if (WrittenAbsent(out) || rules_.page == nullptr) return Kept("the page's", "Rotate", in, out);
    bool held = false;
    if (!InputAbsent(in) && !NamesNull(*in)) {
      held = in->IsRef() ? Same(*in, *out) : SameTurn(*in, *out);
    } else {
      const PdfObject& inherited = rules_.page->rotate_entry;
      held = SameTurn(inherited.IsNull() ? PdfObject::MakeInt(0) : inherited, *out);
    }
    if (held) return std::nullopt;
    return "its /Rotate is not the input page's";
  }

  // A page moved under a node of the update's no longer inherits from the
  // input's nodes: what it took from them it holds itself (the rotation of
  // the nearest node that holds one, other than 0; a box a node holds).
  // Entries it has in neither file are not walked by the keys.
  Difference MovedPageInherits(const PdfDict& in, const PdfDict& out) const {
    const PdfObject* parent = out.Find("Parent");
    const PdfObject* inputParent = in.Find("Parent");
    if (rules_.page == nullptr || WrittenAbsent(parent) || !Written(*parent) ||
        (inputParent != nullptr && Same(*inputParent, *parent))) {
      return std::nullopt;
    }
    const auto lacks = [&](std::string_view key) {
      return InputAbsent(in.Find(key)) && WrittenAbsent(out.Find(key));
    };
    if (lacks("Rotate") && pdfw_inherited_turn_written(rules_.page->rotate_entry)) {
      return "it drops the /Rotate it inherits";
    }
    if (!files_.inputNodes) return std::nullopt;
    const NodeGeometry& nodes = files_.inputNodes(in);
    if (lacks("MediaBox") && nodes.mediaBox) return "it drops the /MediaBox it inherits";
    if (lacks("CropBox") && nodes.cropBox) return "it drops the /CropBox it inherits";
    return std::nullopt;
  }

  bool SameTurn(const PdfObject& a, const PdfObject& b) const {
    if (a.IsNum() && b.IsNum()) return a.IsInt() == b.IsInt() && SameNumber(a, b);
    return Same(a, b);
  }

  // A box: the page's own as the input holds it; where it has none the
  // reader can use, the box of the nearest node that has one as the node
  // holds it, or the reader's box, each number in the writer's form and in
  // its order. A page that inherits no crop box may be given its media box.
  Difference Box(std::string_view key, const PdfObject* in, const PdfObject* out,
                 const PdfDict& inputPage) const {
    if ((in != nullptr && out != nullptr && Same(*in, *out)) ||
        (InputAbsent(in) && WrittenAbsent(out))) {
      return std::nullopt;
    }
    const PageAttributes* page = rules_.page;
    if (WrittenAbsent(out) || page == nullptr) return Kept("the page's", key, in, out);
    const std::string named = "its /" + std::string(key);
    if (InputBox(in)) return named + " is not the input page's";
    const std::optional<HeldBox> written = FourNumbers(*out, false);
    if (!written) return named + " is no box";
    const bool media = key == "MediaBox";
    const auto same = [&written](const std::optional<HeldBox>& box) {
      return box && std::ranges::equal(*box, *written, SameNumber);
    };
    if (same(ReaderBox(media ? page->media_box : page->crop_box))) return std::nullopt;
    if (files_.inputNodes) {
      const NodeGeometry& nodes = files_.inputNodes(inputPage);
      if ((!media && same(nodes.cropBox)) ||
          ((media || page->has_crop_box == 0) && same(nodes.mediaBox))) {
        return std::nullopt;
      }
    }
    return named + " is not the input page's";
  }

  // An array of four numbers, its own or (`resolve`) those references
  // name; none for any other value.
  std::optional<HeldBox> FourNumbers(const PdfObject& value, bool resolve) const {
    const auto resolved = [&](const PdfObject& item) {
      return resolve && item.IsRef() ? files_.resolveInput(item) : item;
    };
    const PdfObject array = resolved(value);
    if (!array.IsArray() || array.GetArray()->Count() != 4) return std::nullopt;
    HeldBox box;
    for (std::int32_t i = 0; i < 4; ++i) {
      box[static_cast<std::size_t>(i)] = resolved(array.GetArray()->ItemAt(i));
      if (!box[static_cast<std::size_t>(i)].IsNum()) return std::nullopt;
    }
    return box;
  }

  // The input's own box, where the reader can use it.
  std::optional<HeldBox> InputBox(const PdfObject* value) const {
    return InputAbsent(value) ? std::nullopt : FourNumbers(*value, true);
  }

  static HeldBox ReaderBox(const PdfBox& box) {
    return {PdfObject::MakeReal(box.x1), PdfObject::MakeReal(box.y1), PdfObject::MakeReal(box.x2),
            PdfObject::MakeReal(box.y2)};
  }

  // ---- resources ------------------------------------------------------------------------

  // Every entry of the input's resources with its value; a dictionary of
  // names (fonts, images, colour spaces, patterns, graphics states...) may
  // gain names, and the procedure sets names.
  Difference ResourcesKept(const PdfDict& in, const PdfDict& out) const {
    return EachKey(in, out, [&](std::string_view key, const PdfObject* i, const PdfObject* w) {
      return ResourceEntry(key, i, w);
    });
  }

  Difference ResourceEntry(std::string_view key, const PdfObject* in, const PdfObject* out) const {
    if (InputAbsent(in)) return std::nullopt;
    if (WrittenAbsent(out)) return "it drops " + Entry("the resources'", key);
    if (Same(*in, *out)) return std::nullopt;
    if (key == "ProcSet") return NamesKept("/ProcSet", in, out);
    const PdfObject names = in->IsRef() ? files_.resolveInput(*in) : *in;
    if (names.IsNull()) return std::nullopt;  // reads as absent
    if (!names.IsDict()) return "it changes " + Entry("the resources'", key);
    if (out->IsDict()) return EntriesKept(key, *names.GetDict(), *out->GetDict());
    if (in->IsRef() && Written(*out) && files_.copyOf(out->GetRefNum(), in->GetRefNum())) {
      return std::nullopt;
    }
    return "it changes " + Entry("the resources'", key);
  }

  Difference EntriesKept(std::string_view what, const PdfDict& in, const PdfDict& out) const {
    return EachKey(in, out, [&](std::string_view key, const PdfObject* i, const PdfObject* w) {
      return Kept(what, key, i, w, true);
    });
  }

  // The names of a name or an array of names, sorted.
  static std::vector<std::string_view> SortedNames(const PdfObject& held) {
    std::vector<std::string_view> names;
    ForEachName(held, [&](std::string_view name) {
      names.push_back(name);
      return true;
    });
    std::ranges::sort(names);
    return names;
  }

  // Calls `visit` with each name of a name or an array of names, while it
  // says to go on; whether it went through.
  template <typename Visit>
  static bool ForEachName(const PdfObject& held, Visit visit) {
    if (held.IsName()) return visit(std::string_view(held.GetName()));
    if (!held.IsArray()) return true;
    const PdfArray& array = *held.GetArray();
    for (std::int32_t i = 0; i < array.Count(); ++i) {
      if (array.ItemAt(i).IsName() && !visit(std::string_view(array.ItemAt(i).GetName()))) {
        return false;
      }
    }
    return true;
  }

  Difference NamesKept(std::string_view what, const PdfObject* in, const PdfObject* out) const {
    if (InputAbsent(in)) return std::nullopt;
    if (WrittenAbsent(out)) return "it drops " + std::string(what);
    if (out->IsRef() && !Same(*in, *out)) return "it changes " + std::string(what);
    const PdfObject input = in->IsRef() ? files_.resolveInput(*in) : *in;
    const PdfObject written = out->IsRef() ? files_.resolveInput(*out) : *out;
    const std::size_t count = written.IsArray() ? static_cast<std::size_t>(written.GetArray()->Count()) : 1;
    // Procedure sets name a few: looked through in place, not sorted.
    bool kept = false;
    if (count > kFewNames) {
      const std::vector<std::string_view> names = SortedNames(written);
      kept = ForEachName(input, [&](std::string_view name) {
        return std::ranges::binary_search(names, name);
      });
    } else {
      kept = ForEachName(input, [&](std::string_view name) {
        return !ForEachName(written, [&](std::string_view other) { return other != name; });
      });
    }
    if (!kept) return "it drops a name of " + std::string(what);
    return std::nullopt;
  }
  static constexpr std::size_t kFewNames = 16;

  // ---- the page tree, the catalog, the Info -----------------------------------------

  Difference NodeEntry(std::string_view key, const PdfObject* in, const PdfObject* out) const {
    if (key == "Count" && rules_.count >= 0) {
      if (out != nullptr && out->IsInt() && out->GetInt64() == rules_.count) return std::nullopt;
      return "its /Count is not the pages' count";
    }
    if (key != "Kids" || !Kept("the node's", key, in, out)) return Kept("the node's", key, in, out);
    const Elements input = InputElements(in);
    if (WrittenAbsent(out) || !out->IsArray()) return "its /Kids is no array";
    const Elements written(*out);
    if (written.size() < input.size()) return "its /Kids drops a kid of the input";
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (i < input.size() ? !Same(input[i], written[i]) : !Written(written[i])) {
        return "its /Kids are not the input's and the new pages'";
      }
    }
    return std::nullopt;
  }

  Difference CatalogEntry(std::string_view key, const PdfObject* in, const PdfObject* out) const {
    // The stamp's settings.
    if (key == "OpenAction" || key == "ViewerPreferences" || key == "PageMode") {
      return std::nullopt;
    }
    if (key == "Pages" && !WrittenAbsent(out) && Written(*out)) return std::nullopt;
    return Kept("the catalog's", key, in, out);
  }

  const SetInfoEntry* SetByWriter(std::string_view key) const {
    const auto found = std::ranges::find(rules_.infoSet, key, &SetInfoEntry::key);
    return found != rules_.infoSet.end() ? &*found : nullptr;
  }

  // Every entry the writer does not set is the input's.
  Difference InfoEntry(std::string_view key, const PdfObject* in, const PdfObject* out) const {
    if (SetByWriter(key) != nullptr) return std::nullopt;  // held by SetInfoEntries
    return Kept("the Info's", key, in, out);
  }

  // Every entry the writer sets, with the value it set.
  Difference SetInfoEntries(const PdfDict& out) const {
    for (const SetInfoEntry& entry : rules_.infoSet) {
      const PdfObject* value = out.Find(entry.key);
      const bool absent = WrittenAbsent(value);
      bool held = false;
      switch (entry.form) {
        case SetInfoEntry::Form::kString:
          held = !absent && value->IsString() && value->GetString()->View() == entry.value;
          break;
        case SetInfoEntry::Form::kName:
          held = !absent && value->IsName() && value->GetName() == entry.value;
          break;
        case SetInfoEntry::Form::kAbsent:
          held = absent;
          break;
      }
      if (!held) return Entry("the Info's", entry.key) + " is not the one the writer set";
    }
    return std::nullopt;
  }

  const RewriteRules& rules_;
  const RewriteCheckFiles& files_;
};

}  // namespace

std::vector<std::uint8_t> pdfw_encoded_stream_bytes(DataStream& stream) {
  std::vector<std::uint8_t> bytes;
  DataStream* encoded = stream.GetEncodedSource();
  if (encoded == nullptr) return bytes;
  constexpr std::int32_t kBlock = 1 << 16;
  encoded->Reset();
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kBlock);
    const std::int32_t got = encoded->ReadBlock(bytes.data() + had, kBlock);
    bytes.resize(had + static_cast<std::size_t>(std::max(got, 0)));
    if (got <= 0) break;
  }
  encoded->Close();
  return bytes;
}

std::optional<std::string> pdfw_rewrite_difference(const RewriteRules& rules,
                                                   const RewriteCheckFiles& files,
                                                   const PdfObject& input,
                                                   const PdfObject& written,
                                                   std::int32_t writtenGeneration) {
  return Comparer(rules, files).Compare(input, written, writtenGeneration);
}

std::optional<std::string> pdfw_stamp_resource_difference(const RewriteCheckFiles& files,
                                                          const PdfObject& holder,
                                                          std::string_view category,
                                                          std::string_view name,
                                                          const PdfObject& value) {
  return StampResourceIn(files, holder, category, name, value);
}

}  // namespace tv
