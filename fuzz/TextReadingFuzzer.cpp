// The writer's reading of an object's text held against the reader's parser
// over the same bytes: the input read as an object (when it begins with a
// header) or as a value, every value the reading finds must be what the
// parser reads there (each dictionary's entries, key by key and in order,
// each array's items, each reference), the bytes the reading gives each
// value and key must read alone as that value and that name, and edits
// must keep the reading what a new reading of the edited text gives. Any
// difference aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfTextReading.h"
#include "engine/reader/streams/SourceStream.h"
#include "engine/writer/ObjectText.h"

namespace {

using tv::PdfObject;
using tv::PdfTextReading;
using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;
constexpr std::size_t kNowhere = PdfTextReading::kNowhere;
// How deep the containers whose bytes are read again alone stand.
constexpr int kContainersReadAgain = 8;

// Aborts, saying which agreement failed, when `holds` is false.
#define Require(holds)                                                                  \
  do {                                                                                  \
    if (!(holds)) {                                                                     \
      std::fprintf(stderr, "text reading disagrees: %s (line %d)\n", #holds, __LINE__); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (false)

std::unique_ptr<tv::ObjectParser> ParserOver(std::string_view text) {
  return std::make_unique<tv::ObjectParser>(
      nullptr,
      std::make_unique<tv::ObjectLexer>(
          nullptr, tv::MakeStream<tv::MemoryDataStream>(
                       reinterpret_cast<const std::uint8_t*>(text.data()), 0,
                       static_cast<std::int64_t>(text.size()), PdfObject::MakeNull())),
      false);
}

// The value the parser reads from the text, after an object's header when
// `header`.
PdfObject ParsedValue(std::string_view text, bool header) {
  const std::unique_ptr<tv::ObjectParser> parser = ParserOver(text);
  if (header) {
    for (int word = 0; word < 3; ++word) parser->GetObject(true);
  }
  return parser->GetObject();
}

std::string Dumped(const PdfObject& object) {
  std::string text;
  object.DumpTo(text);
  return text;
}

// How deep each value stands below the root, and how many levels of
// values lie below it.
struct Depths {
  std::vector<int> depth;
  std::vector<int> height;
};

Depths DepthsOf(const PdfTextReading& reading) {
  Depths depths{std::vector<int>(static_cast<std::size_t>(reading.Count()), 0),
                std::vector<int>(static_cast<std::size_t>(reading.Count()), 0)};
  // A container stands before all it holds.
  for (Index value = 0; value < reading.Count(); ++value) {
    const Index parent = reading[value].parent;
    if (parent != kNone) {
      depths.depth[static_cast<std::size_t>(value)] =
          depths.depth[static_cast<std::size_t>(parent)] + 1;
    }
  }
  for (Index value = reading.Count() - 1; value >= 0; --value) {
    const Index parent = reading[value].parent;
    if (parent == kNone) continue;
    int& height = depths.height[static_cast<std::size_t>(parent)];
    height = std::max(height, depths.height[static_cast<std::size_t>(value)] + 1);
  }
  return depths;
}

// The same value: a container the very one (the reading holds the
// parser's own), anything else the same as it dumps.
bool SameValue(const PdfObject& a, const PdfObject& b) {
  if (a.IsDict() || b.IsDict()) return a.IsDict() && b.IsDict() && a.GetDict() == b.GetDict();
  if (a.IsArray() || b.IsArray()) return a.IsArray() && b.IsArray() && a.GetArray() == b.GetArray();
  return Dumped(a) == Dumped(b);
}

// Each container's values are the parser's, in order; each dictionary entry
// is the parser's key and value.
void CheckStructure(const PdfTextReading& reading) {
  for (Index value = 0; value < reading.Count(); ++value) {
    const PdfObject& object = reading[value].object;
    if (object.IsDict()) {
      const tv::PdfDict& dict = *object.GetDict();
      std::int32_t i = 0;
      for (Index entry = reading.FirstIn(value); entry != kNone;
           entry = reading.NextIn(value, entry), ++i) {
        Require(i < dict.Count());
        Require(reading[entry].key != kNowhere);
        Require(reading[entry].name == dict.GetKey(i));
        Require(SameValue(reading[entry].object, dict.ValueAt(i)));
      }
      Require(i == dict.Count());
    } else if (object.IsArray()) {
      const tv::PdfArray& array = *object.GetArray();
      std::int32_t i = 0;
      for (Index item = reading.FirstIn(value); item != kNone;
           item = reading.NextIn(value, item), ++i) {
        Require(i < array.Count());
        Require(reading[item].key == kNowhere);
        Require(SameValue(reading[item].object, array.ItemAt(i)));
      }
      Require(i == array.Count());
    }
  }
}

// The bytes the reading gives each value read alone as that value, and
// each key's bytes as its name. A value read alone may nest deeper than
// it did where it stands: those beyond the parser's depth are left out.
void CheckBytes(std::string_view text, const PdfTextReading& reading) {
  const Depths depths = DepthsOf(reading);
  for (Index value = 0; value < reading.Count(); ++value) {
    const PdfTextReading::Value& read = reading[value];
    Require(read.begin <= read.end && read.end <= text.size());
    if (read.key != kNowhere) {
      Require(read.key < read.keyEnd && read.keyEnd <= read.begin);
      const PdfObject key = ParsedValue(text.substr(read.key, read.keyEnd - read.key), false);
      Require(key.IsName() && read.name == key.GetName());
    }
    const auto at = static_cast<std::size_t>(value);
    // A container is read again only near the top: each such reading costs
    // all the container holds.
    const bool container = read.object.IsDict() || read.object.IsArray();
    if (read.object.IsCommand() || read.object.IsError() ||
        (container && depths.depth[at] > kContainersReadAgain) ||
        depths.depth[at] + depths.height[at] >= tv::ObjectParser::kMaxNesting - 1) {
      continue;
    }
    const PdfObject alone = ParsedValue(text.substr(read.begin, read.end - read.begin), false);
    Require(Dumped(alone) == Dumped(read.object));
  }
}

// The references the reading finds are those the parsed value holds.
void CollectReferences(const PdfObject& object, std::vector<std::int64_t>& numbers, int depth) {
  if (depth > tv::ObjectParser::kMaxNesting + 1) return;
  if (object.IsRef()) numbers.push_back(object.GetRefNum());
  if (object.IsArray()) {
    for (std::int32_t i = 0; i < object.GetArray()->Count(); ++i) {
      CollectReferences(object.GetArray()->ItemAt(i), numbers, depth + 1);
    }
  } else if (object.IsDict()) {
    for (std::int32_t i = 0; i < object.GetDict()->Count(); ++i) {
      CollectReferences(object.GetDict()->ValueAt(i), numbers, depth + 1);
    }
  }
}

// Two readings of one text agree: the same values, in order, at the same
// places, as the same objects.
void RequireSameReading(const PdfTextReading& kept, const PdfTextReading& fresh) {
  std::vector<Index> present;
  for (Index value = 0; value < kept.Count(); ++value) {
    if (kept[value].begin != kNowhere) present.push_back(value);
  }
  Require(static_cast<Index>(present.size()) == fresh.Count());
  for (Index i = 0; i < fresh.Count(); ++i) {
    const PdfTextReading::Value& a = kept[present[static_cast<std::size_t>(i)]];
    const PdfTextReading::Value& b = fresh[i];
    Require(a.begin == b.begin && a.end == b.end && a.key == b.key && a.keyEnd == b.keyEnd);
    Require(a.name == b.name && a.closed == b.closed);
    // A container's object is what the parser made before the edit: only
    // what holds no other compares whole.
    Require(a.object.Type() == b.object.Type());
    if (!a.object.IsDict() && !a.object.IsArray()) Require(Dumped(a.object) == Dumped(b.object));
  }
}

// Edits of the root dictionary, each checked against a new reading of the
// edited text: an entry inserted before its ">>" and after its "<<", and
// an entry taken out.
void CheckEdits(const std::string& text, std::uint8_t choice) {
  tv::EditedText edited{std::string(text)};
  const Index dict = edited.Dictionary();
  if (dict == kNone || edited.Reading().DictionaryClose(dict) == kNowhere) return;
  switch (choice % 3) {
    case 0:
      edited.InsertEntries(dict, edited.Reading().DictionaryClose(dict),
                           " /Zz [1 0 R << /Y 2 >>] ");
      break;
    case 1:
      edited.InsertEntries(dict, edited.Reading().DictionaryOpenEnd(dict), " /Zz (t) ");
      break;
    default: {
      const Index first = edited.Reading().FirstIn(dict);
      if (first == kNone || edited[first].key == kNowhere) return;
      edited.Erase(edited[first].key, edited[first].end);
      break;
    }
  }
  RequireSameReading(edited.Reading(), PdfTextReading::Of(edited.Text()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const PdfTextReading reading = PdfTextReading::Of(text);
  if (reading.Empty()) return 0;
  const PdfObject parsed = ParsedValue(text, reading.HasHeader());
  Require(Dumped(reading[reading.Root()].object) == Dumped(parsed));
  CheckStructure(reading);
  CheckBytes(text, reading);

  std::vector<std::int64_t> numbers;
  CollectReferences(parsed, numbers, 0);
  Require(tv::pdfw_text_reference_numbers(text) == numbers);

  CheckEdits(text, size > 0 ? data[size - 1] : 0);
  return 0;
}
