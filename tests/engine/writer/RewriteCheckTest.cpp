// The comparison the read-back makes between an input object and the object
// an update wrote again from it: a table of pairs, each read by the reader's
// parser, that hold the input's object (with what the stamp may add) or
// differ from it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/reader/ObjectLexer.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/SourceStream.h"
#include "engine/writer/NodeGeometry.h"
#include "engine/writer/PageListAgreement.h"
#include "engine/writer/RewriteCheck.h"

namespace tv {
namespace {

// A value as the reader's parser reads the text; with streams, a stream
// reads from the text, which must outlive it.
PdfObject ParseText(const std::string& text, bool allowStreams) {
  // The lexer reads from a memory stream that spans the text from offset 0 to its full length in
  // bytes; the stream reads the string's own bytes, so the text must stay alive as long as
  // anything parsed from it still reads through the stream.
  auto lexer = std::make_unique<ObjectLexer>(
      nullptr,
      MakeStream<MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(text.data()), 0,
                                   static_cast<std::int64_t>(text.size()), PdfObject::MakeNull()));
  // The same parser the reader uses. With allowStreams false a dictionary followed by a stream
  // keyword is not taken as a stream, which is why stream texts go through ParseWithStreams.
  ObjectParser parser(nullptr, std::move(lexer), allowStreams);
  // Only the first value in the text is returned, so every input and written text in the tables
  // below holds exactly one value.
  return parser.GetObject();
}

// Values read this way hold no stream, so nothing keeps reading the text after the call and a
// temporary string is enough.
PdfObject Parse(const std::string& text) { return ParseText(text, false); }

// A value read with its streams: the text in memory stays while they live.
PdfObject ParseWithStreams(const std::string& text) {
  // Every text parsed with streams is kept until the program ends. Each one is held through a
  // unique_ptr so that growing the vector moves only pointers: moving a short std::string would
  // move its bytes and leave earlier streams reading freed memory.
  static std::vector<std::unique_ptr<std::string>> kept;
  // emplace_back returns a reference to the new element, so the parser reads the kept copy and not
  // the caller's string.
  return ParseText(*kept.emplace_back(std::make_unique<std::string>(text)), true);
}

// The input file behind the pairs: objects 1 to 20 exist, 5 to 8 are
// streams, 10 holds an array, 11 and 13 dictionaries, 12 a /ProcSet array
// and 14 null; 21 to 39 are the update's own objects, 30 a copy of 11.
class Files {
 public:
  // The objects are filled in before the callbacks that read them, and every callback reads only
  // this instance's members.
  Files() {
    // Object 10 names two input streams, so an indirect /Contents or /Kids of 10 0 R expands to [5
    // 0 R 6 0 R] when written inline.
    objects_[10] = Parse("[5 0 R 6 0 R]");
    // The indirect font dictionary used by object 13 and by "/Font 11 0 R"; object 30 is declared
    // its copy below.
    objects_[11] = Parse("<< /F1 2 0 R /F2 3 0 R >>");
    objects_[12] = Parse("[/PDF /Text]");
    // Resources that name their font dictionary indirectly, so a stamp font is looked for first in
    // 13 and then in 11.
    objects_[13] = Parse("<< /Font 11 0 R /ProcSet [/PDF] >>");
    // A reference to 14 resolves to null, so the checks treat "/Thumb 14 0 R" the same as a
    // missing entry.
    objects_[14] = PdfObject::MakeNull();
    // Only objects 1 to 20 at generation 0 exist. "99 0 R" and "98 0 R" therefore dangle, and the
    // reference to 4 stays valid even though object 4 is not a stream.
    files_.inputHolds = [](std::int32_t number, std::int32_t generation) {
      return number >= 1 && number <= 20 && generation == 0;
    };
    // Objects 21 to 39 belong to the update, both the stamp's streams (21 to 23) and things like
    // 24, 25, 26, 27, 28, 30 and 31. Object 40 and above belong to neither file.
    files_.updateWrote = [](std::int32_t number) { return number > 20 && number < 40; };
    // The lambda captures this, so a Files must stay where it was built. Copies of the
    // RewriteCheckFiles taken from Get() are fine while the Files they came from is still alive.
    files_.resolveInput = [this](const PdfObject& reference) {
      const auto found = objects_.find(reference.GetRefNum());
      // The lookup uses the object number alone; the reference's generation is not consulted here.
      if (found != objects_.end()) return found->second;
      // Any other object the input holds: a dictionary (or stream) of its own.
      return reference.GetRefNum() >= 1 && reference.GetRefNum() <= 20 ? Parse("<< /N 1 >>")
                                                                       : PdfObject::MakeNull();
    };
    // Only 5 to 8 count as streams. Object 4 and the dictionary 11 do not, which is why cases that
    // keep them in /Contents must differ.
    files_.inputStream = [](const PdfObject& reference) {
      return reference.GetRefNum() >= 5 && reference.GetRefNum() <= 8;
    };
    // Only 30 counts as a copy of 11. That is why "/Font 30 0 R" holds in place of 11 and "/Font
    // 31 0 R" does not.
    files_.copyOf = [](std::int32_t copy, std::int32_t source) {
      return copy == 30 && source == 11;
    };
  }
  // Tests that need an extra callback copy this value and set their own field on the copy; the
  // Files' own callbacks remain unchanged.
  const RewriteCheckFiles& Get() const { return files_; }

 private:
  // Keyed by object number. Numbers missing from the map fall through to the range rule in
  // resolveInput.
  std::map<std::int32_t, PdfObject> objects_;
  RewriteCheckFiles files_;
};

// One row of a case table. holds is true when pdfw_rewrite_difference is expected to return no
// difference, and false when it is expected to report one.
struct Pair {
  const char* what;
  RewrittenKind kind;
  std::string input;
  // The object as the update wrote it. It is parsed with the same reader parser as the input, so a
  // value written in another form, such as 2.0 for 2, reaches the check as the parser reads it.
  std::string written;
  bool holds;
};

// A page stamped once: streams 21 before and 22, 23 after its content.
constexpr std::int32_t kStreamsBefore[] = {21};
constexpr std::int32_t kStreamsAfter[] = {22, 23};
// The page pointer may be null when a case needs no inherited attributes. Whatever the rules keep
// of the two arrays, those arrays have static storage and live for the whole program.
RewriteRules StampedPage(const PageAttributes* page) {
  RewriteRules rules;
  rules.kind = RewrittenKind::kPage;
  // Stream 21 must stand before the input's content and 22, 23 after it, in this order. The
  // written /Contents in the cases is always 21, the input's streams, 22, 23.
  rules.streamsBefore = kStreamsBefore;
  rules.streamsAfter = kStreamsAfter;
  rules.page = page;
  return rules;
}

TEST(RewriteCheckTest, APageHoldsTheInputsEntriesAndWhatTheStampAdds) {
  const Files files;
  // What the reader gives the input page: its boxes and the resources
  // it inherits (a font F1).
  const PdfObject node =
      Parse("<< /MediaBox [0 0 300 200] /Rotate 90 /Resources << /Font << /F1 2 0 R >> >> >>");
  // The reader's view of the page with no parent attributes above it. Its 300 by 200 media box and
  // rotation 90 explain why the first case's written page holds /MediaBox and /CropBox [0 0 300
  // 200] and /Rotate 90, with the crop box defaulting to the media box.
  const PageAttributes inherited(nullptr, *node.GetDict());
  // For example, the first row's /Contents 5 0 R becomes [21 0 R 5 0 R 22 0 R 23 0 R]. The update
  // adds link 24 to the annotations and font S1 25 next to the inherited F1, and the row holds.
  // The rows that follow each change one thing and expect a difference.
  const Pair pairs[] = {
      {"streams around the input's, resources and links added", RewrittenKind::kPage,
       "<< /Type /Page /Contents 5 0 R /Annots [9 0 R] >>",
       "<< /Type /Page /Contents [21 0 R 5 0 R 22 0 R 23 0 R] /Annots [9 0 R 24 0 R] "
       "/Resources << /Font << /F1 2 0 R /S1 25 0 R >> /ProcSet [/PDF /Text] >> "
       "/MediaBox [0 0 300 200] /CropBox [0 0 300 200] /Rotate 90 >>",
       true},
      {"an indirect /Contents array's streams written inline", RewrittenKind::kPage,
       "<< /Contents 10 0 R >>", "<< /Contents [21 0 R 5 0 R 6 0 R 22 0 R 23 0 R] >>", true},
      {"what draws nothing left out of /Contents", RewrittenKind::kPage,
       "<< /Contents [5 0 R 99 0 R 4 0 R 3 (text) 6 0 R] >>",
       "<< /Contents [21 0 R 5 0 R 6 0 R 22 0 R 23 0 R] >>", true},
      {"what is no stream kept in /Contents", RewrittenKind::kPage,
       "<< /Contents [5 0 R 4 0 R] >>", "<< /Contents [21 0 R 5 0 R 4 0 R 22 0 R 23 0 R] >>", false},
      {"a /Contents array object kept by reference among the stamp's streams",
       RewrittenKind::kPage, "<< /Contents 10 0 R >>",
       "<< /Contents [21 0 R 10 0 R 22 0 R 23 0 R] >>", false},
      {"a dictionary that is no stream kept as the page's one content", RewrittenKind::kPage,
       "<< /Contents 11 0 R >>", "<< /Contents [21 0 R 11 0 R 22 0 R 23 0 R] >>", false},
      {"a null entry and a dangling reference read as absent", RewrittenKind::kPage,
       "<< /Thumb null /Dur 99 0 R /Contents 5 0 R >>",
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] /B 98 0 R >>", true},
      {"a reference to a null object reads as absent", RewrittenKind::kPage,
       "<< /Thumb 14 0 R /Contents 5 0 R >>", "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", true},
      {"numbers by value", RewrittenKind::kPage, "<< /UserUnit 2 /Contents 5 0 R >>",
       "<< /UserUnit 2.0 /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", true},
      // The writer's forms of a value.
      {"a long real with twelve decimals", RewrittenKind::kPage,
       "<< /UserUnit 1.0000000000000002 /Contents 5 0 R >>",
       "<< /UserUnit 1.0 /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", true},
      {"a long real in a direct annotation's rectangle", RewrittenKind::kPage,
       "<< /Contents 5 0 R /Annots [<< /Rect [10.707106781186547 10 50 50] >>] >>",
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] "
       "/Annots [<< /Rect [10.707106781187 10 50 50] >>] >>",
       true},
      {"a long real rounded otherwise than the writer rounds", RewrittenKind::kPage,
       "<< /UserUnit 0.30000001192092896 /Contents 5 0 R >>",
       "<< /UserUnit 0.3 /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", false},
      {"an integer past 32 bits cut to its low ones", RewrittenKind::kPage,
       "<< /StructParents 4294967297 /Contents 5 0 R >>",
       "<< /StructParents 1 /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", false},
      {"what the parser could not read written as null", RewrittenKind::kPage,
       "<< /Contents 5 0 R /X [1 word] >>",
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] /X [1 null] >>", true},
      {"an input stream dropped from /Contents", RewrittenKind::kPage,
       "<< /Contents [5 0 R 6 0 R] >>", "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", false},
      {"the stamp's streams out of order", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< /Contents [5 0 R 21 0 R 22 0 R 23 0 R] >>", false},
      {"a stream the input has not", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< /Contents [21 0 R 5 0 R 7 0 R 22 0 R 23 0 R] >>", false},
      // Nothing else of the update's stands among the input's streams.
      {"another page's stamp stream", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< /Contents [21 0 R 5 0 R 24 0 R 22 0 R 23 0 R] >>", false},
      {"the stamp's font dictionary", RewrittenKind::kPage, "<< /Contents [5 0 R 6 0 R] >>",
       "<< /Contents [21 0 R 5 0 R 25 0 R 6 0 R 22 0 R 23 0 R] >>", false},
      {"the stream closing the page's state before its own content", RewrittenKind::kPage,
       "<< /Contents 5 0 R >>", "<< /Contents [21 0 R 22 0 R 5 0 R 22 0 R 23 0 R] >>", false},
      {"a stream of this write's before the input's where it belongs after", RewrittenKind::kPage,
       "<< /Contents 5 0 R >>", "<< /Contents [21 0 R 23 0 R 5 0 R 22 0 R 23 0 R] >>", false},
      {"an entry dropped", RewrittenKind::kPage, "<< /Type /Page /Contents 5 0 R >>",
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", false},
      {"a value changed", RewrittenKind::kPage, "<< /Parent 3 0 R /Contents 5 0 R >>",
       "<< /Parent 4 0 R /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", false},
      {"a string changed", RewrittenKind::kPage, "<< /PZ (a) /Contents 5 0 R >>",
       "<< /PZ (b) /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", false},
      {"an entry added", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] /UserUnit 3 >>", false},
      {"an inherited resource dropped", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] /Resources << /Font << /S1 25 0 R >> >> >>",
       false},
      {"a box that is not the reader's", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] /MediaBox [0 0 612 792] >>", false},
      {"a turn that is not the reader's", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] /Rotate 180 >>", false},
      {"an annotation dropped", RewrittenKind::kPage, "<< /Contents 5 0 R /Annots [9 0 R 8 0 R] >>",
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] /Annots [9 0 R 24 0 R] >>", false},
      {"a link the stamp did not write", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] /Annots [9 0 R] >>", false},
      {"moved under a new leaf", RewrittenKind::kPage, "<< /Parent 3 0 R /Contents 5 0 R >>",
       "<< /Parent 26 0 R /Contents [21 0 R 5 0 R 22 0 R 23 0 R] /Rotate 90 >>", true},
      {"moved under a new leaf without the turn it inherits", RewrittenKind::kPage,
       "<< /Parent 3 0 R /Contents 5 0 R >>",
       "<< /Parent 26 0 R /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", false},
      {"a written value no dictionary", RewrittenKind::kPage, "<< /Contents 5 0 R >>", "[1 2]",
       false},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.what);
    // An empty optional means the written page holds the input. Otherwise the optional carries a
    // text describing the first difference found.
    const std::optional<std::string> difference = pdfw_rewrite_difference(
        StampedPage(&inherited), files.Get(), Parse(pair.input), Parse(pair.written));
    // The difference text is printed only when the expectation fails. value_or("") prints nothing
    // for a row that wrongly holds.
    EXPECT_EQ(!difference.has_value(), pair.holds) << difference.value_or("");
  }
}

// A page's boxes and rotation: its own as the input holds them (a
// rotation's number of the same kind); where it has none the reader can
// use, the rotation of the nearest node that has one as the node holds it,
// and the node's boxes as it holds them or the reader's boxes: each number
// in the writer's form, in its order, and nothing else.
TEST(RewriteCheckTest, APageHoldsItsBoxesAndRotationAsTheInputHoldsThem) {
  // The page's node: a long real in its media box, a real rotation, which
  // the reader leaves aside (the page reads as upright to it).
  const PdfObject node = Parse(
      "<< /MediaBox [0.30000001192092896 0 612 792] /CropBox [10 10 600 780] /Rotate 270.0 >>");
  // The node's box begins with a long real, and its rotation is the real 270.0. Per the cases
  // below, the reader leaves that rotation aside, while the rewritten page must carry it exactly
  // as the node writes it.
  const PageAttributes inherited(nullptr, *node.GetDict());
  // The node's geometry as the node holds it, as opposed to the reader's normalised view in
  // inherited. Some cases accept either form.
  const NodeGeometry nodes = NodeGeometry::Own(*node.GetDict());
  const Files files;
  // A copy of the shared callbacks, so the inputNodes set next applies only to this test.
  RewriteCheckFiles checked = files.Get();
  // Each input page is treated as lying under the same node, whatever dictionary is asked about.
  // The lambda refers to nodes, so it must not be called after nodes goes out of scope.
  checked.inputNodes = [&nodes](const PdfDict&) -> const NodeGeometry& { return nodes; };
  // The stamped /Contents every written page carries. Each row varies only the geometry entries.
  const std::string contents = "/Contents [21 0 R 5 0 R 22 0 R 23 0 R] ";
  // Entries end with a space, so page("") gives "<< /Contents 5 0 R >>", a page with no geometry
  // of its own.
  const auto page = [](const std::string& entries) { return "<< /Contents 5 0 R " + entries + ">>"; };
  // Worked case: the node holds 0.30000001192092896, which the writer form gives as 0.300000011921
  // (twelve decimals). Hence "[0.300000011921 0 612 792]" holds and "[0.3 0 612 792]" differs.
  const Pair pairs[] = {
      // Its own.
      {"its own rotation and boxes", RewrittenKind::kPage,
       page("/Rotate 90 /MediaBox [0 0 612 792] /CropBox [612 792 0 0] "),
       "<< " + contents + "/Rotate 90 /MediaBox [0 0 612 792] /CropBox [612 792 0 0] >>", true},
      {"its own real rotation in the writer's form", RewrittenKind::kPage,
       page("/Rotate 90.00000000000001 "), "<< " + contents + "/Rotate 90.0 >>", true},
      {"/Rotate 89 where it holds 90", RewrittenKind::kPage, page("/Rotate 90 "),
       "<< " + contents + "/Rotate 89 >>", false},
      {"its own real rotation as the reader reads it", RewrittenKind::kPage, page("/Rotate 90.0 "),
       "<< " + contents + "/Rotate 0 >>", false},
      {"its own real rotation as an integer", RewrittenKind::kPage, page("/Rotate 90.0 "),
       "<< " + contents + "/Rotate 90 >>", false},
      {"its own box moved by 0.005", RewrittenKind::kPage, page("/MediaBox [0 0 612 792] "),
       "<< " + contents + "/MediaBox [0 0 612.005 792] >>", false},
      {"its own box with its corners swapped", RewrittenKind::kPage,
       page("/MediaBox [0 0 612 792] "), "<< " + contents + "/MediaBox [612 792 0 0] >>", false},
      // What it inherits.
      {"the node's rotation as the node holds it", RewrittenKind::kPage, page(""),
       "<< " + contents + "/Rotate 270.0 >>", true},
      {"the node's rotation in place of a null one", RewrittenKind::kPage, page("/Rotate null "),
       "<< " + contents + "/Rotate 270.0 >>", true},
      {"the node's rotation as the reader reads it", RewrittenKind::kPage, page(""),
       "<< " + contents + "/Rotate 0 >>", false},
      {"the node's real rotation as an integer", RewrittenKind::kPage, page(""),
       "<< " + contents + "/Rotate 270 >>", false},
      {"the node's boxes as the node holds them", RewrittenKind::kPage, page(""),
       "<< " + contents + "/MediaBox [0.300000011921 0 612 792] /CropBox [10 10 600 780] >>",
       true},
      {"the reader's boxes", RewrittenKind::kPage, page(""),
       "<< " + contents +
           "/MediaBox [0.300000011921 0.0 612.0 792.0] /CropBox [10.0 10.0 600.0 780.0] >>",
       true},
      {"the reader's box in place of one it cannot use", RewrittenKind::kPage,
       page("/MediaBox [0 0 612] "), "<< " + contents + "/MediaBox [0.300000011921 0 612 792] >>",
       true},
      {"the node's long real with six decimals", RewrittenKind::kPage, page(""),
       "<< " + contents + "/MediaBox [0.3 0 612 792] >>", false},
      {"an inherited box moved by 0.005", RewrittenKind::kPage, page(""),
       "<< " + contents + "/CropBox [10 10 600.005 780] >>", false},
      {"an inherited box with its corners swapped", RewrittenKind::kPage, page(""),
       "<< " + contents + "/CropBox [600 780 10 10] >>", false},
      {"the media box given as the crop box where a node holds one", RewrittenKind::kPage,
       page(""), "<< " + contents + "/CropBox [0.300000011921 0 612 792] >>", false},
      // Moved under a new leaf (26 the update's), where the input's nodes no
      // longer give it what it inherits.
      {"moved, holding what it inherits", RewrittenKind::kPage, page("/Parent 3 0 R "),
       "<< " + contents +
           "/Parent 26 0 R /MediaBox [0.300000011921 0 612 792] /CropBox [10 10 600 780] "
           "/Rotate 270.0 >>",
       true},
      {"moved without the rotation it inherits", RewrittenKind::kPage, page("/Parent 3 0 R "),
       "<< " + contents +
           "/Parent 26 0 R /MediaBox [0.300000011921 0 612 792] /CropBox [10 10 600 780] >>",
       false},
      {"moved without the media box it inherits", RewrittenKind::kPage, page("/Parent 3 0 R "),
       "<< " + contents + "/Parent 26 0 R /CropBox [10 10 600 780] /Rotate 270.0 >>", false},
      {"moved without the crop box it inherits", RewrittenKind::kPage, page("/Parent 3 0 R "),
       "<< " + contents + "/Parent 26 0 R /MediaBox [0.300000011921 0 612 792] /Rotate 270.0 >>",
       false},
      {"under its node, leaving all inherited", RewrittenKind::kPage, page("/Parent 3 0 R "),
       "<< " + contents + "/Parent 3 0 R >>", true},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.what);
    // What the reader gives the input's page under the node.
    const PdfObject input = Parse(pair.input);
    // The page's own entries layered over the node's, as the reader would see the page under that
    // node. A new PageAttributes is built per row because each input page differs.
    const PageAttributes read(&inherited, *input.GetDict());
    const std::optional<std::string> difference =
        pdfw_rewrite_difference(StampedPage(&read), checked, input, Parse(pair.written));
    EXPECT_EQ(!difference.has_value(), pair.holds) << difference.value_or("");
  }
  // A node's box in its own order, where the reader puts it in order.
  const PdfObject turned = Parse("<< /MediaBox [612 792 0 0] /Rotate -90 >>");
  // A node whose box corners run high to low and whose rotation is negative. This checks that the
  // node's own order and sign are kept rather than normalised.
  const PageAttributes underTurned(nullptr, *turned.GetDict());
  // Replaces the geometry handed to the check for the remaining cases, since inputNodes is set
  // again just below.
  const NodeGeometry turnedNodes = NodeGeometry::Own(*turned.GetDict());
  // The old lambda referring to nodes is dropped here; from now on only turnedNodes is used.
  checked.inputNodes = [&turnedNodes](const PdfDict&) -> const NodeGeometry& {
    return turnedNodes;
  };
  const RewriteRules rules = StampedPage(&underTurned);
  const PdfObject input = Parse(page(""));
  // True when the check reports no difference. Negating the optional gives true for an empty one.
  const auto holds = [&](const std::string& entries) {
    return !pdfw_rewrite_difference(rules, checked, input, Parse("<< " + contents + entries + ">>"));
  };
  // The node's corner order is accepted, as is the reader's sorted order on the next line. A mix
  // of the two, on the line after, is neither and differs.
  EXPECT_TRUE(holds("/MediaBox [612 792 0 0] "));
  EXPECT_TRUE(holds("/MediaBox [0 0 612 792] "));
  EXPECT_FALSE(holds("/MediaBox [0 792 612 0] "));
  // A node's integer rotation as the node holds it, a negative one too.
  EXPECT_TRUE(holds("/Rotate -90 "));
  // Although 270 and -90 name the same turn, only the node's own number, -90, is accepted.
  EXPECT_FALSE(holds("/Rotate 270 "));
  // Nothing, or 0, where no node holds one.
  const PageAttributes upright;
  const RewriteRules uprightRules = StampedPage(&upright);
  // An empty entries text writes no /Rotate, which holds, just as an explicit 0 does.
  for (const auto& [entries, held] : {std::pair<std::string, bool>{"/Rotate 0 ", true},
                                      {"", true},
                                      {"/Rotate 90 ", false}}) {
    SCOPED_TRACE(entries);
    EXPECT_EQ(!pdfw_rewrite_difference(uprightRules, checked, input,
                                       Parse("<< " + contents + entries + ">>")),
              held);
  }
}

// The resources the stamp's streams name must be in the page's resources
// as written: in its own dictionary, or, named through an object the
// update writes (again) by its end, looked for there later.
TEST(RewriteCheckTest, APageHoldsTheResourcesItsStampNames) {
  // Not const, because checked below copies its callbacks and adds expectIn.
  Files files;
  struct Expected {
    std::int32_t number;
    std::string category;
    std::string name;
  };
  // Each deferred lookup the check asks for, in the order it asked. The trace at the end relies on
  // that order.
  std::vector<Expected> told;
  RewriteCheckFiles checked = files.Get();
  // Called when a stamp resource sits behind an object of the input's or the update's, so it can
  // only be checked once that object has been written, and not during this call.
  checked.expectIn = [&told](std::int32_t number, std::string_view category,
                             std::string_view name, const PdfObject&) {
    told.push_back({number, std::string(category), std::string(name)});
  };
  // The stamp names font S1 as object 25 and image I1 as object 26. The written page's resources
  // must hold both names with these same objects.
  const PdfObject stamp = Parse("<< /Font << /S1 25 0 R >> /XObject << /I1 26 0 R >> >>");
  RewriteRules rules = StampedPage(nullptr);
  // A pointer into stamp's dictionary, so stamp must live as long as rules is used.
  rules.stampResources = stamp.GetDict();
  const std::string contents = "/Contents [21 0 R 5 0 R 22 0 R 23 0 R] ";
  // All four rows write their resources inline, so each one is settled in the call itself and none
  // is deferred.
  const Pair pairs[] = {
      {"the stamp's font and image added", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< " + contents + "/Resources << /Font << /S1 25 0 R >> /XObject << /I1 26 0 R >> >> >>",
       true},
      {"a page without the stamp's font", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< " + contents + "/Resources << /XObject << /I1 26 0 R >> >> >>", false},
      {"the stamp's font under another object", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< " + contents + "/Resources << /Font << /S1 27 0 R >> /XObject << /I1 26 0 R >> >> >>",
       false},
      {"a page without resources", RewrittenKind::kPage, "<< /Contents 5 0 R >>",
       "<< " + contents + ">>", false},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.what);
    const std::optional<std::string> difference =
        pdfw_rewrite_difference(rules, checked, Parse(pair.input), Parse(pair.written));
    EXPECT_EQ(!difference.has_value(), pair.holds) << difference.value_or("");
  }
  // Inline resources raise no deferred lookup.
  EXPECT_TRUE(told.empty());
  // Resources written as an object of their own, and an indirect font
  // dictionary in them: where each is to be found is told, for later.
  EXPECT_FALSE(pdfw_rewrite_difference(rules, checked, Parse("<< /Contents 5 0 R /Resources 13 0 R >>"),
                                       Parse("<< " + contents + "/Resources 13 0 R >>")));
  // The font category here is "/Font 11 0 R", so S1 is deferred against object 11 with an empty
  // category, which becomes told[2]. No difference is reported now.
  EXPECT_FALSE(pdfw_stamp_resource_difference(checked, Parse("<< /Font 11 0 R >>"), "Font", "S1",
                                              PdfObject::MakeRef(25, 0)));
  // An empty category means the given dictionary is itself the font dictionary. It is inline and
  // lacks S1, so this is a difference and nothing is added to told.
  EXPECT_TRUE(pdfw_stamp_resource_difference(checked, Parse("<< /F1 2 0 R >>"), "", "S1",
                                             PdfObject::MakeRef(25, 0)));
  // Two deferred names from the resources object and one from the font object, as traced above.
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0].number, 13);
  EXPECT_EQ(told[0].category, "Font");
  EXPECT_EQ(told[0].name, "S1");
  EXPECT_EQ(told[1].category, "XObject");
  EXPECT_EQ(told[2].number, 11);
  EXPECT_EQ(told[2].category, "");
}

// An object written again reads back with the input's generation.
TEST(RewriteCheckTest, AGenerationOtherThanTheInputsDiffers) {
  const Files files;
  RewriteRules rules;
  // Any kind will do for this case; the generation check is the point, not the entries.
  rules.kind = RewrittenKind::kResourceEntries;
  // The input object's generation, which must match the generation the rewritten object is read
  // back with.
  rules.generation = 2;
  const PdfObject fonts = Parse("<< /F1 2 0 R >>");
  // The last argument is the generation the rewritten object came back with. The same value at
  // generation 2 holds, while 0 and 3 differ even though the dictionaries are identical.
  EXPECT_FALSE(pdfw_rewrite_difference(rules, files.Get(), fonts, fonts, 2));
  EXPECT_TRUE(pdfw_rewrite_difference(rules, files.Get(), fonts, fonts, 0));
  EXPECT_TRUE(pdfw_rewrite_difference(rules, files.Get(), fonts, fonts, 3));
}

// A stream an input object holds directly (which other readers refuse) is
// written as an object of the update's own: the page names that object,
// which holds the stream's dictionary and data.
TEST(RewriteCheckTest, AStreamHeldDirectlyIsWrittenAsAnObjectOfItsOwn) {
  // The stream's data "0 0 m S " is eight bytes, which matches /Length 8 in the form's dictionary.
  const std::string page =
      "<< /Contents 5 0 R /Annots [<< /AP << /N << /Subtype /Form /Length 8 >>\nstream\n"
      "0 0 m S \nendstream\n>> >>] >>";
  // Parsed with streams and kept alive, so the direct stream can still read its data later.
  const PdfObject input = ParseWithStreams(page);
  // The path goes from Annots item 0 through AP to N. Copy gives a value that outlives the
  // temporary lookups along that path.
  const PdfObject stream = input.GetDict()->Find("Annots")->GetArray()->ItemAt(0).GetDict()
                               ->Find("AP")->GetDict()->Find("N")->Copy();
  ASSERT_TRUE(stream.IsStream());
  Files files;
  RewriteCheckFiles checked = files.Get();
  // Object 30 stands for the direct stream. Any other object gives an empty value, so naming 31
  // differs.
  checked.directStreamOf = [&stream](std::int32_t copy) {
    return copy == 30 ? stream : PdfObject();
  };
  const std::string contents = "/Contents [21 0 R 5 0 R 22 0 R 23 0 R] ";
  // Every row uses input, the parsed page above, as the input; the rows' own input texts are not
  // read.
  const Pair pairs[] = {
      {"the stream's object named", RewrittenKind::kPage, "",
       "<< " + contents + "/Annots [<< /AP << /N 30 0 R >> >>] >>", true},
      {"another object named", RewrittenKind::kPage, "",
       "<< " + contents + "/Annots [<< /AP << /N 31 0 R >> >>] >>", false},
      {"its dictionary alone", RewrittenKind::kPage, "",
       "<< " + contents + "/Annots [<< /AP << /N << /Subtype /Form /Length 8 >> >> >>] >>",
       false},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.what);
    const std::optional<std::string> difference =
        pdfw_rewrite_difference(StampedPage(nullptr), checked, input, Parse(pair.written));
    EXPECT_EQ(!difference.has_value(), pair.holds) << difference.value_or("");
  }
  // The object written: the same dictionary (its length as written) and data.
  RewriteRules rules;
  rules.kind = RewrittenKind::kDirectStream;
  // The length written as 08 is still 8, and entries in another order still count as the same
  // dictionary. Only the data and the set of entries matter.
  const std::string same = "<< /Length 08 /Subtype /Form >>\nstream\n0 0 m S \nendstream";
  // One byte of data differs, l in place of m.
  const std::string other = "<< /Subtype /Form /Length 8 >>\nstream\n0 0 l S \nendstream";
  // An extra /BBox entry is a difference even though the data is identical.
  const std::string moreEntries = "<< /Subtype /Form /Length 8 /BBox [0 0 1 1] >>\nstream\n"
                                  "0 0 m S \nendstream";
  EXPECT_FALSE(pdfw_rewrite_difference(rules, checked, stream, ParseWithStreams(same)));
  EXPECT_TRUE(pdfw_rewrite_difference(rules, checked, stream, ParseWithStreams(other)));
  EXPECT_TRUE(pdfw_rewrite_difference(rules, checked, stream, ParseWithStreams(moreEntries)));
}

// A font dictionary of 40 fonts (looked up in one sorted walk, not in
// place), "/F<n> 2 0 R" each, then `more`.
std::string ManyFonts(const std::string& more) {
  // Forty entries, /F0 to /F39, all pointing at 2 0 R. More entries can be appended after them,
  // such as a repeated name or a new font.
  std::string text = "<<";
  for (int n = 0; n < 40; ++n) text += " /F" + std::to_string(n) + " 2 0 R";
  // The extra text goes before the closing >>. ManyFonts(" /F40 2 0 R") therefore holds 41 fonts.
  return text + more + " >>";
}

TEST(RewriteCheckTest, ResourcesAndTheOtherObjectsWrittenAgain) {
  const Files files;
  // Duplicate names: an input holding F7 first as 2 0 R and again as 3 0 R reads with the first
  // value, so a written dictionary without the repeat holds. The row with "<< /F7 3 0 R " plus the
  // dictionary minus its "<<" places 3 0 R first and therefore differs.
  const Pair pairs[] = {
      {"a large font dictionary gains a font", RewrittenKind::kResourceEntries, ManyFonts(""),
       ManyFonts(" /S1 25 0 R"), true},
      {"a large font dictionary with a name again: the first value counts",
       RewrittenKind::kResourceEntries, ManyFonts(" /F7 3 0 R"), ManyFonts(""), true},
      {"a large font dictionary written with a name again", RewrittenKind::kResourceEntries,
       ManyFonts(""), ManyFonts(" /F7 3 0 R /S1 25 0 R"), true},
      {"a large font dictionary with a font changed", RewrittenKind::kResourceEntries,
       ManyFonts(""), "<< /F7 3 0 R " + ManyFonts("").substr(2), false},
      {"a large font dictionary loses one", RewrittenKind::kResourceEntries,
       ManyFonts(" /F40 2 0 R"), ManyFonts(" /S1 25 0 R"), false},
      {"a font added, a name kept", RewrittenKind::kResources,
       "<< /Font << /F1 2 0 R >> /ProcSet /PDF >>",
       "<< /Font << /F1 2 0 R /S1 25 0 R >> /ProcSet [/PDF /Text] /XObject << /I1 26 0 R >> >>",
       true},
      {"an indirect font dictionary written inline with a font added", RewrittenKind::kResources,
       "<< /Font 11 0 R >>", "<< /Font << /F1 2 0 R /F2 3 0 R /S1 25 0 R >> >>", true},
      {"an indirect font dictionary copied", RewrittenKind::kResources, "<< /Font 11 0 R >>",
       "<< /Font 30 0 R >>", true},
      {"another new object in its place", RewrittenKind::kResources, "<< /Font 11 0 R >>",
       "<< /Font 31 0 R >>", false},
      {"a font dropped", RewrittenKind::kResources, "<< /Font 11 0 R >>",
       "<< /Font << /F1 2 0 R /S1 25 0 R >> >>", false},
      {"a font changed", RewrittenKind::kResources, "<< /Font << /F1 2 0 R >> >>",
       "<< /Font << /F1 3 0 R >> >>", false},
      {"a procedure set dropped", RewrittenKind::kResources, "<< /ProcSet 12 0 R >>",
       "<< /ProcSet [/PDF /ImageB] >>", false},
      {"a null image dictionary given way to the stamp's", RewrittenKind::kResources,
       "<< /XObject 14 0 R >>", "<< /XObject << /I1 26 0 R >> >>", true},
      {"a graphics state dictionary dropped", RewrittenKind::kResources,
       "<< /ExtGState << /G1 4 0 R >> >>", "<< /Font << /S1 25 0 R >> >>", false},
      {"a font dictionary gains a font", RewrittenKind::kResourceEntries, "<< /F1 2 0 R >>",
       "<< /F1 2 0 R /S1 25 0 R >>", true},
      {"a font dictionary loses one", RewrittenKind::kResourceEntries, "<< /F1 2 0 R /F2 3 0 R >>",
       "<< /F1 2 0 R /S1 25 0 R >>", false},
      {"a /ProcSet array gains a name", RewrittenKind::kProcSet, "[/PDF]", "[/PDF /Text]", true},
      {"a /ProcSet array loses one", RewrittenKind::kProcSet, "[/PDF /ImageC]", "[/PDF /Text]",
       false},
      {"the catalog with the stamp's settings", RewrittenKind::kCatalog,
       "<< /Type /Catalog /Pages 3 0 R /PageMode /UseNone >>",
       "<< /Type /Catalog /Pages 3 0 R /PageMode /UseOutlines /OpenAction [4 0 R /Fit] >>", true},
      {"the catalog naming a new page tree", RewrittenKind::kCatalog, "<< /Pages 3 0 R >>",
       "<< /Pages 27 0 R >>", true},
      {"the catalog losing its outlines", RewrittenKind::kCatalog,
       "<< /Pages 3 0 R /Outlines 4 0 R >>", "<< /Pages 3 0 R >>", false},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.what);
    // Fresh rules per row, so only the row's kind is set and everything else keeps its default.
    RewriteRules rules;
    rules.kind = pair.kind;
    const std::optional<std::string> difference =
        pdfw_rewrite_difference(rules, files.Get(), Parse(pair.input), Parse(pair.written));
    EXPECT_EQ(!difference.has_value(), pair.holds) << difference.value_or("");
  }
}

TEST(RewriteCheckTest, ThePageTreeRootTakesTheNewSubtreeAndCount) {
  const Files files;
  RewriteRules rules;
  rules.kind = RewrittenKind::kPageTreeNode;
  // The page count the written root must hold. The input's three pages plus one in the new subtree
  // 28 give four.
  rules.count = 4;
  // The subtree 28 is the update's object and must come after every input kid, in the input's
  // order. Kids given by reference to 10 may be written inline as 5 and 6 followed by 28.
  const Pair pairs[] = {
      {"the subtree after the input's kids", rules.kind, "<< /Kids [3 0 R 4 0 R] /Count 3 >>",
       "<< /Kids [3 0 R 4 0 R 28 0 R] /Count 4 >>", true},
      {"indirect kids written inline", rules.kind, "<< /Kids 10 0 R /Count 3 >>",
       "<< /Kids [5 0 R 6 0 R 28 0 R] /Count 4 >>", true},
      {"a kid dropped", rules.kind, "<< /Kids [3 0 R 4 0 R] /Count 3 >>",
       "<< /Kids [3 0 R 28 0 R] /Count 4 >>", false},
      {"kids reordered", rules.kind, "<< /Kids [3 0 R 4 0 R] /Count 3 >>",
       "<< /Kids [4 0 R 3 0 R 28 0 R] /Count 4 >>", false},
      {"a count that is not the pages'", rules.kind, "<< /Kids [3 0 R] /Count 1 >>",
       "<< /Kids [3 0 R 28 0 R] /Count 3 >>", false},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.what);
    const std::optional<std::string> difference =
        pdfw_rewrite_difference(rules, files.Get(), Parse(pair.input), Parse(pair.written));
    EXPECT_EQ(!difference.has_value(), pair.holds) << difference.value_or("");
  }
}

// A page this update wrote before (stamped twice, or standing for two
// pages, or moved under a new leaf): between this write's streams stands
// exactly what the earlier write gave its /Contents, and nothing else.
TEST(RewriteCheckTest, APageWrittenAgainHoldsWhatTheEarlierWriteGaveIt) {
  const Files files;
  const PdfObject input = Parse("<< /Contents 5 0 R >>");
  // The /Contents the update wrote for this page before. In this write it must stand whole and in
  // order between streams 24 and 25.
  const PdfObject earlier = Parse("[21 0 R 5 0 R 22 0 R 23 0 R]");
  // This write's own streams, placed outside the earlier write's four.
  const std::vector<std::int32_t> before = {24};
  const std::vector<std::int32_t> after = {25, 26};
  struct Case {
    const char* what;
    bool stamped;  // this write adds streams 24, 25 and 26
    std::string written;
    bool holds;
  };
  const Case cases[] = {
      {"around the first write's", true,
       "<< /Contents [24 0 R 21 0 R 5 0 R 22 0 R 23 0 R 25 0 R 26 0 R] >>", true},
      {"moved under a new leaf, as written before", false,
       "<< /Contents [21 0 R 5 0 R 22 0 R 23 0 R] >>", true},
      {"the first write's left out", true, "<< /Contents [24 0 R 5 0 R 25 0 R 26 0 R] >>", false},
      {"one of the first write's left out", true,
       "<< /Contents [24 0 R 21 0 R 5 0 R 23 0 R 25 0 R 26 0 R] >>", false},
      {"the first write's in another order", true,
       "<< /Contents [24 0 R 21 0 R 5 0 R 23 0 R 22 0 R 25 0 R 26 0 R] >>", false},
      {"its own out of place", true,
       "<< /Contents [21 0 R 24 0 R 5 0 R 22 0 R 23 0 R 25 0 R 26 0 R] >>", false},
      {"the input's left out", true, "<< /Contents [24 0 R 21 0 R 22 0 R 23 0 R 25 0 R 26 0 R] >>",
       false},
      {"another object of the update's among them", true,
       "<< /Contents [24 0 R 21 0 R 5 0 R 27 0 R 22 0 R 23 0 R 25 0 R 26 0 R] >>", false},
      {"moved, with the input's content alone", false, "<< /Contents 5 0 R >>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RewriteRules rules;
    rules.kind = RewrittenKind::kPage;
    // An unstamped page, for example one moved under a new leaf, adds no streams. Its /Contents
    // must equal the earlier write's array exactly.
    if (c.stamped) {
      rules.streamsBefore = before;
      rules.streamsAfter = after;
    }
    // Set for every row, so "the input's content alone" differs even without stamp streams,
    // because 21, 22 and 23 are missing.
    rules.contentsBefore = &earlier;
    const std::optional<std::string> difference =
        pdfw_rewrite_difference(rules, files.Get(), input, Parse(c.written));
    EXPECT_EQ(!difference.has_value(), c.holds) << difference.value_or("");
  }
  // An earlier write that kept the input's value as it was named (none
  // kept): the page holds the input's streams again.
  RewriteRules rules;
  rules.kind = RewrittenKind::kPage;
  // An empty value means the earlier write kept the input's /Contents as it was named. 10 0 R is
  // then held as it stands.
  const PdfObject keptAsNamed;
  rules.contentsBefore = &keptAsNamed;
  EXPECT_FALSE(pdfw_rewrite_difference(rules, files.Get(), Parse("<< /Contents 10 0 R >>"),
                                       Parse("<< /Contents 10 0 R >>")));
  // Inline streams with the update's 21 among them do not hold against a /Contents kept as 10 0 R.
  EXPECT_TRUE(pdfw_rewrite_difference(rules, files.Get(), Parse("<< /Contents 10 0 R >>"),
                                      Parse("<< /Contents [5 0 R 21 0 R 6 0 R] >>")));
}

// The Info's entries: those the writer sets (the date of writing; a
// producer and creation date for a document without them; a text its
// caller set) read back as it set them, every other as the input holds it.
TEST(RewriteCheckTest, TheInfoHoldsTheInputsEntriesAndTheValuesTheWriterSet) {
  const Files files;
  using Form = SetInfoEntry::Form;
  // Only the date of writing is set. Every other entry must read back exactly as the input holds
  // it.
  const std::vector<SetInfoEntry> dated = {{"ModDate", "D:2026"}};
  const std::vector<SetInfoEntry> given = {
      {"Producer", "p"}, {"CreationDate", "D:2025"}, {"ModDate", "D:2026"}};
  // The length 4 keeps the embedded zero byte. The written hex <FEFF0055> holds exactly those four
  // bytes, so it matches.
  const std::vector<SetInfoEntry> titled = {{"Title", std::string("\xFE\xFF\x00U", 4)},
                                            {"ModDate", "D:2026"}};
  // An absent form means the writer removes the entry. A written title, even the input's own, then
  // differs.
  const std::vector<SetInfoEntry> untitled = {{"Title", "", Form::kAbsent}};
  // Must be written as the name /True; the string (True) differs.
  const std::vector<SetInfoEntry> trapped = {{"Trapped", "True", Form::kName}};
  struct Case {
    const char* what;
    const std::vector<SetInfoEntry>& set;
    std::string input;
    std::string written;
    bool holds;
  };
  // The author in hex holds against the literal author in the written rows, because strings are
  // compared by their bytes and not by the form they are written in. "/Company 4 0 R" must stay a
  // reference to 4.
  const std::string kept = "<< /Title (Title) /Author <416e6e> /Company 4 0 R /ModDate (D:1999) >>";
  // The last row's input is the number 5, not a dictionary. The written Info then holds only the
  // entries the writer set.
  const Case cases[] = {
      {"every entry kept, dated", dated, kept,
       "<< /Title (Title) /Author (Ann) /Company 4 0 R /ModDate (D:2026) >>", true},
      {"the title changed by one byte", dated, kept,
       "<< /Title (Titlf) /Author (Ann) /Company 4 0 R /ModDate (D:2026) >>", false},
      {"the title dropped", dated, kept, "<< /Author (Ann) /Company 4 0 R /ModDate (D:2026) >>",
       false},
      {"an entry of its own dropped", dated, kept,
       "<< /Title (Title) /Author (Ann) /ModDate (D:2026) >>", false},
      {"the producer changed", dated, "<< /Producer (p) >>",
       "<< /Producer (q) /ModDate (D:2026) >>", false},
      {"a date other than the date of writing", dated, kept,
       "<< /Title (Title) /Author (Ann) /Company 4 0 R /ModDate (D:1999) >>", false},
      {"the date of writing left out", dated, "<< /Title (Title) >>", "<< /Title (Title) >>",
       false},
      {"a producer and a creation date given", given, "<< /Title (Title) >>",
       "<< /Title (Title) /Producer (p) /CreationDate (D:2025) /ModDate (D:2026) >>", true},
      {"another producer given", given, "<< >>",
       "<< /Producer (q) /CreationDate (D:2025) /ModDate (D:2026) >>", false},
      {"a producer the writer did not set", dated, "<< >>",
       "<< /Producer (p) /ModDate (D:2026) >>", false},
      {"a title set, written as UTF-16", titled, kept,
       "<< /Title <FEFF0055> /Author (Ann) /Company 4 0 R /ModDate (D:2026) >>", true},
      {"a title set, the input's written", titled, kept,
       "<< /Title (Title) /Author (Ann) /Company 4 0 R /ModDate (D:2026) >>", false},
      {"a title left out as set", untitled, "<< /Title (Title) >>", "<< >>", true},
      {"a title left out as set, written", untitled, "<< /Title (Title) >>",
       "<< /Title (Title) >>", false},
      {"trapping set as a name", trapped, "<< /Trapped (Unknown) >>", "<< /Trapped /True >>",
       true},
      {"trapping set as a name, written as a string", trapped, "<< >>", "<< /Trapped (True) >>",
       false},
      {"an Info that is none, written anew", given, "5",
       "<< /Producer (p) /CreationDate (D:2025) /ModDate (D:2026) >>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RewriteRules rules;
    rules.kind = RewrittenKind::kInfo;
    rules.infoSet = c.set;
    const std::optional<std::string> difference =
        pdfw_rewrite_difference(rules, files.Get(), Parse(c.input), Parse(c.written));
    EXPECT_EQ(!difference.has_value(), c.holds) << difference.value_or("");
  }
}

// The raw walk's pages against the reader's: page objects and unread slots
// (each given as the number of pages before it), a page written inline
// standing in an unread slot.
TEST(PageListAgreementTest, TheWalkAndTheReaderShowTheSamePagesOrTheFirstSlotWhereTheyDiffer) {
  struct Case {
    const char* what;
    // Page object numbers in the order the raw walk meets them.
    std::vector<std::int32_t> walkPages;
    // Unread slots, each given as the number of pages before it. A slot of 1 lies after the first
    // page.
    std::vector<std::int32_t> walkSlots;
    std::vector<std::int32_t> readerPages;
    // The reader's unread slots, in the same form as walkSlots.
    std::vector<std::int32_t> readerSlots;
    // The first position where the two disagree, counted from 1, or none when they agree.
    std::optional<std::int32_t> difference;
  };
  // Worked case: {3, 5, 6} against {3, 6, 5} agree at position 1 and differ at position 2.
  // Likewise, a slot of 1 sits at position 2 while a slot of 2 sits at position 3, so the two slot
  // lists first differ at 2. A reader page of -1 stands for a page written inline and matches the
  // walk's unread slot at that position.
  const Case cases[] = {
      {"the same pages", {3, 5, 6}, {}, {3, 5, 6}, {}, std::nullopt},
      {"the same unread slots", {3, 5}, {0, 1, 2}, {3, 5}, {0, 1, 2}, std::nullopt},
      {"an inline page the walk cannot read", {3}, {1}, {3, -1}, {}, std::nullopt},
      {"no page at all", {}, {}, {}, {}, std::nullopt},
      {"another order", {3, 5, 6}, {}, {3, 6, 5}, {}, 2},
      {"a page the reader lacks", {3, 4, 5}, {}, {3, 5}, {}, 2},
      {"a page the walk lacks at the end", {3, 5}, {}, {3, 5, 6}, {}, 3},
      {"an unread slot elsewhere", {3, 5}, {1}, {3, 5}, {2}, 2},
      {"an unread slot where the reader has a page", {3}, {1}, {3, 5}, {}, 2},
      {"a slot past the last page", {3}, {}, {3}, {1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each side is given as its pages together with its slots, built in place from the row's
    // vectors.
    EXPECT_EQ(
        pdfw_first_page_difference({c.walkPages, c.walkSlots}, {c.readerPages, c.readerSlots}),
        c.difference);
  }
}

}  // namespace
}  // namespace tv
