// The cross-reference table over the generated fixtures (tests/fixtures/pdf)
// and over small files written here: section chains, the kind of section
// read last, rebuilding, object streams, and the bounds on hostile input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/ObjectStreamContents.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "tests/engine/reader/OpenDocument.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::OpenFixture;
using test::ReadAllByBlock;

// A small PDF written in the test: objects are appended and their offsets
// remembered, so that tables and streams can list them.
class MiniPdf {
 public:
  MiniPdf() : text_("%PDF-1.5\n") {}
  void Object(int number, const std::string& body, int generation = 0) {
    offsets_[number] = text_.size();
    generations_[number] = generation;
    text_ += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body +
             "\nendobj\n";
  }
  // length: the /Length value as written; empty for the right one.
  void Stream(int number, const std::string& dict, const std::string& data,
              const std::string& length = "") {
    Object(number, "<< " + dict + " /Length " +
                       (length.empty() ? std::to_string(data.size()) : length) +
                       " >>\nstream\n" + data + "\nendstream");
  }
  std::size_t Offset(int number) const { return offsets_.at(number); }
  std::size_t Size() const { return text_.size(); }
  void Raw(const std::string& text) { text_ += text; }
  // A classic table of objects 0..n-1 (the missing ones free) and a trailer.
  std::size_t Table(int count, const std::string& trailer_entries) {
    const std::size_t at = text_.size();
    text_ += "xref\n0 " + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) {
      char row[32];
      const auto found = offsets_.find(i);
      std::snprintf(row, sizeof row, "%010zu %05d %c\r\n",
                    found == offsets_.end() ? std::size_t{0} : found->second,
                    i == 0 ? 65535 : (generations_.count(i) ? generations_[i] : 0),
                    found == offsets_.end() ? 'f' : 'n');
      text_ += row;
    }
    text_ += "trailer\n<< /Size " + std::to_string(count) + " " + trailer_entries + " >>\n";
    return at;
  }
  void StartXref(std::size_t offset) {
    text_ += "startxref\n" + std::to_string(offset) + "\n%%EOF\n";
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  std::map<int, std::size_t> offsets_;
  std::map<int, int> generations_;
};

// A memory stream over the bytes that stays a SourceStream.
StreamHolder<SourceStream> Source(const std::string& bytes) {
  const std::string& kept = test::KeepAlive(bytes);
  return MakeStream<MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(kept.data()), 0,
                                      static_cast<std::int64_t>(kept.size()),
                                      PdfObject::MakeNull());
}

std::string StreamText(const PdfObject& object) {
  return object.IsStream() ? ReadAllByBlock(*object.GetStream()) : "<not a stream>";
}

std::string Dumped(const PdfObject& object) {
  std::string text;
  object.DumpTo(text);
  return text;
}

std::string BigEndian(std::uint64_t value, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(data.data()), data.size());
  out.resize(size);
  return out;
}

// ------------------------------------------------------------ fixtures

struct SectionKindCase {
  const char* file;
  bool last_section_was_stream;
  const char* why;
};

TEST(CrossRefTableTest, TellsWhichKindOfSectionItReadLast) {
  const SectionKindCase cases[] = {
      {"minimal.pdf", false, "classic table only"},
      {"xref-stream.pdf", true, "cross-reference stream only"},
      {"stream-over-classic.pdf", false, "a stream update over a classic table: oldest is classic"},
      {"classic-over-stream.pdf", true, "a classic update over a stream: oldest is a stream"},
      {"hybrid.pdf", false, "a classic table naming its /XRefStm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.why);
    const auto doc = OpenFixture(std::string("pdf/") + c.file);
    ASSERT_TRUE(doc.Ok());
    EXPECT_EQ(doc.table->LastSectionWasStream(), c.last_section_was_stream);
    EXPECT_FALSE(doc.table->WasReconstructed());
    EXPECT_EQ(doc.table->HeaderOffset(), 0);
    EXPECT_TRUE(doc.table->Trailer().IsDict());
  }
}

TEST(CrossRefTableTest, TellsWhereTheHeaderStartedAndWhetherItWasRebuilt) {
  const auto shifted_header = OpenFixture("pdf/leading-garbage.pdf");
  ASSERT_TRUE(shifted_header.Ok());
  EXPECT_EQ(shifted_header.table->HeaderOffset(), 100);
  EXPECT_FALSE(shifted_header.table->WasReconstructed());
  EXPECT_EQ(StreamText(shifted_header.Fetch(4)).find("leading-garbage"), 24u);

  for (const char* file : {"pdf/shifted-offsets.pdf", "pdf/no-startxref.pdf"}) {
    SCOPED_TRACE(file);
    const auto rebuilt = OpenFixture(file);
    ASSERT_TRUE(rebuilt.Ok());
    EXPECT_TRUE(rebuilt.table->WasReconstructed());
    EXPECT_EQ(rebuilt.table->RootNumber(), 1);
    for (int number = 1; number <= 5; ++number) {
      EXPECT_TRUE(rebuilt.Fetch(number).IsDict() || rebuilt.Fetch(number).IsStream()) << number;
    }
  }
}

TEST(CrossRefTableTest, UpdatesChainsAndRepairsOfTheFixtures) {
  // Newest rows win, a freed object stays free, the newest trailer is the
  // trailer.
  const auto incremental = OpenFixture("pdf/incremental.pdf");
  ASSERT_TRUE(incremental.Ok());
  EXPECT_NE(StreamText(incremental.Fetch(4)).find("incremental: updated"), std::string::npos);
  EXPECT_TRUE(incremental.Fetch(6).IsNull());
  EXPECT_TRUE(incremental.Fetch(6, 1).IsNull());
  EXPECT_EQ(incremental.table->Entry(6).kind, kEntryFree);
  EXPECT_EQ(incremental.table->Trailer().GetDict()->Find("Info"), nullptr);
  EXPECT_EQ(incremental.table->Last(), 6);

  // Subsection "1 4" whose first row is the free head: objects 0 to 3.
  const auto free_first = OpenFixture("pdf/free-first-row.pdf");
  ASSERT_TRUE(free_first.Ok());
  EXPECT_FALSE(free_first.table->WasReconstructed());
  EXPECT_EQ(free_first.table->Entry(0).kind, kEntryFree);
  EXPECT_EQ(free_first.table->Entry(0).generation, 65535);
  EXPECT_EQ(free_first.table->Last(), 3);
  EXPECT_TRUE(free_first.Fetch(2).GetDict()->IsOfType("Catalog"));
  EXPECT_TRUE(free_first.Fetch(3).GetDict()->IsOfType("Page"));

  // Hybrid: objects the table does not list come from the stream, inside
  // object stream 6.
  const auto hybrid = OpenFixture("pdf/hybrid.pdf");
  ASSERT_TRUE(hybrid.Ok());
  EXPECT_EQ(hybrid.table->Entry(2).kind, kEntryInObjectStream);
  EXPECT_EQ(hybrid.table->Entry(3).kind, kEntryInObjectStream);
  EXPECT_EQ(hybrid.table->Entry(4).kind, kEntryInFile);
  EXPECT_TRUE(hybrid.Fetch(3).GetDict()->IsOfType("Page"));
  EXPECT_TRUE(hybrid.Fetch(2).GetDict()->IsOfType("Pages"));

  // A classic row wins over the older stream's compressed row.
  const auto classic_over = OpenFixture("pdf/classic-over-stream.pdf");
  ASSERT_TRUE(classic_over.Ok());
  EXPECT_EQ(classic_over.table->Entry(3).kind, kEntryInFile);
  EXPECT_EQ(Dumped(classic_over.Fetch(3).GetDict()->Lookup("MediaBox")), "[0 0 400 150]");

  // A /Prev chain looping back is followed once around, then ends.
  const auto cycle = OpenFixture("pdf/prev-cycle.pdf");
  ASSERT_TRUE(cycle.Ok());
  EXPECT_NE(StreamText(cycle.Fetch(4)).find("prev-cycle: updated"), std::string::npos);

  // Indirect /Length, resolved through the table, with and without a rebuild.
  for (const bool rebuild : {false, true}) {
    auto file = SharedFile::Open(test::FixturePath("pdf/three-pages.pdf").c_str(), "rb");
    auto stream = MakeStream<FileDataStream>(file, 0, false, 0, PdfObject::MakeNull());
    CrossRefTable table(stream.get(), rebuild);
    ASSERT_TRUE(table.Ok());
    EXPECT_EQ(StreamText(table.Fetch(9, 0, 0)).substr(0, 40),
              "BT /F1 18 Tf 20 100 Td (page 3) Tj ET" + std::string(rebuild ? "\n" : ""));
  }

  // Truncated inside the last object: objects but no trailer.
  const auto truncated = OpenFixture("pdf/truncated.pdf");
  EXPECT_EQ(truncated.error, CrossRefTable::kDocErrDamaged);
}

TEST(CrossRefTableTest, RebuiltTablesRepairStreamLengthsUpToEndstream) {
  auto file = SharedFile::Open(test::FixturePath("pdf/wrong-length.pdf").c_str(), "rb");
  auto stream = MakeStream<FileDataStream>(file, 0, false, 0, PdfObject::MakeNull());
  CrossRefTable rebuilt(stream.get(), true);
  ASSERT_TRUE(rebuilt.Ok());
  EXPECT_TRUE(rebuilt.WasReconstructed());
  // Up to the line holding endstream: the data and its end of line.
  EXPECT_EQ(StreamText(rebuilt.Fetch(4, 0, 0)),
            "BT /F1 18 Tf 20 120 Td (wrong-length: /Length 10 short) Tj ET\n");
  EXPECT_EQ(StreamText(rebuilt.Fetch(6, 0, 0)),
            "BT /F1 18 Tf 20 60 Td (wrong-length: /Length 10 long) Tj ET\n");
  std::int64_t end = 0;
  EXPECT_FALSE(rebuilt.FindStreamEnd(1 << 30, end));
  ASSERT_TRUE(rebuilt.FindStreamEnd(0, end));
  EXPECT_GT(end, 0);
}

// ------------------------------------------------------------ small files

TEST(CrossRefTableTest, TheLastStartxrefWinsAndFetchRefusesWhatItCannotFind) {
  MiniPdf pdf;
  pdf.Object(1, "<< /Type /Catalog >>");
  pdf.Object(2, "(two)", 3);
  const std::size_t table = pdf.Table(3, "/Root 1 0 R");
  pdf.Raw("startxref\n9\n");  // an earlier, wrong one
  pdf.StartXref(table);
  auto source = Source(pdf.Text());
  CrossRefTable xref(source.get(), false);
  ASSERT_TRUE(xref.Ok());
  EXPECT_EQ(xref.StartXrefOffset(), static_cast<std::int64_t>(table));
  EXPECT_EQ(Dumped(xref.Fetch(2, 0, 0)), "null");  // wrong generation
  EXPECT_EQ(Dumped(xref.Fetch(2, 3, 0)), "(two)");
  EXPECT_TRUE(xref.Fetch(-1, 0, 0).IsNull());
  EXPECT_TRUE(xref.Fetch(xref.Size(), 0, 0).IsNull());
  EXPECT_TRUE(xref.Fetch(0, 65535, 0).IsNull());  // free
}

TEST(CrossRefTableTest, ReadsStreamRowsByTheirWidths) {
  for (const bool type_column : {true, false}) {
    SCOPED_TRACE(type_column ? "W [1 2 1]" : "W [0 2 1]: every row in the file");
    MiniPdf pdf;
    pdf.Object(1, "<< /Type /Catalog >>");
    pdf.Object(2, "(two)");
    const std::size_t xref_at = pdf.Size();
    std::string rows;
    const std::size_t offsets[] = {0, pdf.Offset(1), pdf.Offset(2), xref_at};
    for (int i = 0; i < 4; ++i) {
      if (type_column) rows += BigEndian(i == 0 ? 0 : 1, 1);
      rows += BigEndian(offsets[i], 2) + BigEndian(0, 1);
    }
    pdf.Stream(3, std::string("/Type /XRef /Size 4 /Root 1 0 R /W [") +
                      (type_column ? "1" : "0") + " 2 1]",
               rows);
    pdf.StartXref(xref_at);
    auto source = Source(pdf.Text());
    CrossRefTable xref(source.get(), false);
    ASSERT_TRUE(xref.Ok());
    EXPECT_TRUE(xref.LastSectionWasStream());
    EXPECT_EQ(xref.Entry(0).kind, type_column ? kEntryFree : kEntryInFile);
    EXPECT_EQ(Dumped(xref.Fetch(2, 0, 0)), "(two)");
    EXPECT_EQ(xref.Last(), 3);
    EXPECT_EQ(xref.Trailer().GetDict()->Table(), &xref);
  }
}

// Ends the file with cross-reference stream `number` listing object 0
// (free), the given rows and the stream itself; W [1 4 2].
std::string FinishWithXrefStream(MiniPdf& pdf, int number, std::map<int, std::string> rows) {
  const std::size_t xref_at = pdf.Size();
  rows[0] = BigEndian(0, 1) + BigEndian(0, 4) + BigEndian(0, 2);
  rows[number] = BigEndian(1, 1) + BigEndian(xref_at, 4) + BigEndian(0, 2);
  std::string data;
  for (int i = 0; i <= number; ++i) {
    data += rows.count(i) ? rows[i] : BigEndian(0, 1) + BigEndian(0, 4) + BigEndian(0, 2);
  }
  pdf.Stream(number, "/Type /XRef /Size " + std::to_string(number + 1) +
                         " /Root 1 0 R /W [1 4 2]",
             data);
  pdf.StartXref(xref_at);
  return pdf.Text();
}

std::string InFile(const MiniPdf& pdf, int number) {
  return BigEndian(1, 1) + BigEndian(pdf.Offset(number), 4) + BigEndian(0, 2);
}

std::string InStream(int stream, int index) {
  return BigEndian(2, 1) + BigEndian(static_cast<std::uint64_t>(stream), 4) +
         BigEndian(static_cast<std::uint64_t>(index), 2);
}

// Objects 1 (catalog) and 2 in the file, 3 and 4 in object stream 5.
std::string ObjectStreamFile(const std::string& dict, const std::string& data,
                             const std::string& length = "") {
  MiniPdf pdf;
  pdf.Object(1, "<< /Type /Catalog >>");
  pdf.Object(2, "17");  // the length of the usual object stream data
  pdf.Stream(5, dict, data, length);
  return FinishWithXrefStream(pdf, 6,
                              {{1, InFile(pdf, 1)},
                               {2, InFile(pdf, 2)},
                               {3, InStream(5, 0)},
                               {4, InStream(5, 1)},
                               {5, InFile(pdf, 5)}});
}

struct ObjectStreamCase {
  const char* dict;
  const char* data;    // null: the usual header and objects, deflated
  const char* length;  // "" for the right /Length
  const char* object3;  // dumped
  const char* object4;
  const char* why;
};

TEST(ObjectStreamTest, ParsesTheHeaderAndTheObjects) {
  const ObjectStreamCase cases[] = {
      {"/Type /ObjStm /N 2 /First 8", "3 0 4 4\n(a) [1 2]", "", "(a)", "[1 2]", "the usual case"},
      {"/Type /ObjStm /N 2 /First 8", "3 2 4 6\n  (a) [1 2]", "", "(a)", "[1 2]",
       "the first offset counts from First"},
      {"/Type /ObjStm /N 2 /First 8", "3 0 4 2\n12[1 2]", "", "12", "[1 2]",
       "an object ends at the next offset"},
      {"/Type /ObjStm /N 2 /First 8 /Filter /FlateDecode", nullptr, "", "(a)", "[1 2]",
       "compressed"},
      {"/Type /ObjStm /N 2 /First 8", "3 0 4 4\n(a) [1 2]", "2 0 R", "(a)", "[1 2]",
       "an indirect /Length in the file"},
      {"/Type /ObjStm /N 0 /First 8", "3 0 4 4\n(a) [1 2]", "", "null", "null", "N 0"},
      {"/Type /ObjStm /N 1000001 /First 8", "3 0 4 4\n(a) [1 2]", "", "null", "null",
       "N above 1000000"},
      {"/Type /ObjStm /N 2 /First -1", "3 0 4 4\n(a) [1 2]", "", "null", "null",
       "negative First"},
      {"/Type /ObjStm /N 3 /First 12", "3 0 4 5 8 4\n(a) [1 2]", "", "null", "null",
       "offsets that decrease"},
      {"/Type /ObjStm /N 2 /First 8", "3 0 9 4\n(a) [1 2]", "", "(a)", "null",
       "the header lists another object at index 1"},
      {"/Type /ObjStm /N 2 /First 8", "3 0 4 4\n(a) [1 2]", "4 0 R", "null", "null",
       "its /Length lives in itself: refused, no endless recursion"},
      {"/Type /ObjStm /N 4 0 R /First 8", "3 0 4 4\n(a) [1 2]", "", "null", "null",
       "its /N lives in itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string data =
        c.data != nullptr ? std::string(c.data) : Deflate("3 0 4 4\n(a) [1 2]");
    auto source = Source(ObjectStreamFile(c.dict, data, c.length));
    CrossRefTable xref(source.get(), false);
    ASSERT_TRUE(xref.Ok());
    EXPECT_EQ(Dumped(xref.Fetch(3, 0, 0)), c.object3);
    EXPECT_EQ(Dumped(xref.Fetch(4, 0, 0)), c.object4);
  }
}

TEST(ObjectStreamTest, StreamsNeedingEachOtherAndAlternatingFetches) {
  // Object streams 5 and 6: each one's /Length lives in the other.
  MiniPdf crossed;
  crossed.Object(1, "<< /Type /Catalog >>");
  crossed.Stream(5, "/Type /ObjStm /N 2 /First 8", "3 0 8 4\n(a) 9", "9 0 R");
  crossed.Stream(6, "/Type /ObjStm /N 2 /First 8", "4 0 9 4\n(b) 20", "8 0 R");
  auto crossed_source = Source(FinishWithXrefStream(crossed, 10,
                                                    {{1, InFile(crossed, 1)},
                                                     {3, InStream(5, 0)},
                                                     {4, InStream(6, 0)},
                                                     {5, InFile(crossed, 5)},
                                                     {6, InFile(crossed, 6)},
                                                     {8, InStream(5, 1)},
                                                     {9, InStream(6, 1)}}));
  CrossRefTable crossed_table(crossed_source.get(), false);
  ASSERT_TRUE(crossed_table.Ok());
  EXPECT_TRUE(crossed_table.Fetch(3, 0, 0).IsNull());
  EXPECT_TRUE(crossed_table.Fetch(4, 0, 0).IsNull());

  // Two sound object streams fetched alternately: each switch parses again.
  MiniPdf two;
  two.Object(1, "<< /Type /Catalog >>");
  two.Stream(5, "/Type /ObjStm /N 1 /First 4", "3 0\n(a)");
  two.Stream(6, "/Type /ObjStm /N 1 /First 4", "4 0\n(b)");
  auto two_source = Source(FinishWithXrefStream(two, 7,
                                                {{1, InFile(two, 1)},
                                                 {3, InStream(5, 0)},
                                                 {4, InStream(6, 0)},
                                                 {5, InFile(two, 5)},
                                                 {6, InFile(two, 6)}}));
  CrossRefTable two_table(two_source.get(), false);
  ASSERT_TRUE(two_table.Ok());
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Dumped(two_table.Fetch(3, 0, 0)), "(a)");
    EXPECT_EQ(Dumped(two_table.Fetch(4, 0, 0)), "(b)");
  }

  // An object whose object stream is itself in an object stream.
  MiniPdf nested;
  nested.Object(1, "<< /Type /Catalog >>");
  nested.Stream(5, "/Type /ObjStm /N 1 /First 4", "3 0\n(a)");
  auto nested_source = Source(FinishWithXrefStream(
      nested, 6, {{1, InFile(nested, 1)}, {3, InStream(4, 0)}, {4, InStream(5, 0)}}));
  CrossRefTable nested_table(nested_source.get(), false);
  ASSERT_TRUE(nested_table.Ok());
  EXPECT_TRUE(nested_table.Fetch(3, 0, 0).IsNull());
}

}  // namespace
}  // namespace tv
