// The cross-reference table over the generated fixtures (tests/fixtures/pdf)
// and over small files written here: section chains, the kind of section
// read last, rebuilding, object streams, and the bounds on hostile input.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/ObjectStreamContents.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/CipherDecodeStream.h"
#include "tests/engine/reader/OpenDocument.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ReportLog.h"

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
    text_ +=
        std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
  }
  // length: the /Length value as written; empty for the right one.
  void Stream(int number, const std::string& dict, const std::string& data,
              const std::string& length = "") {
    Object(number, "<< " + dict + " /Length " +
                       (length.empty() ? std::to_string(data.size()) : length) + " >>\nstream\n" +
                       data + "\nendstream");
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
  for (int i = width - 1; i >= 0; --i) {
    out.push_back(i < 8 ? static_cast<char>(value >> (8 * i)) : '\0');
  }
  return out;
}

// ------------------------------------------------------------ fixtures

struct SectionKindCase {
  const char* file;
  bool last_section_was_stream;
  const char* why;
};

// The stream an /XRefStm names may give its /Length as a reference: the
// table's rows, read before it, resolve it, and the file is not rebuilt.
TEST(CrossRefTableTest, HybridStreamWithIndirectLengthIsReadThroughTheRows) {
  const auto doc = OpenFixture("pdf/hybrid-length-object.pdf");
  ASSERT_TRUE(doc->Ok());
  EXPECT_FALSE(doc->Table()->WasReconstructed());
  EXPECT_EQ(doc->Table()->Entry(9).kind, kEntryInObjectStream);
  const PdfObject info = test::Fetch(*doc, 9);
  ASSERT_TRUE(info.IsDict());
  EXPECT_TRUE(info.GetDict()->LookupRaw("Title").IsString());
  EXPECT_TRUE(doc->Table()->RowsMatchFile());
  EXPECT_FALSE(doc->UpdateNeedsRebuild());
}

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
    ASSERT_TRUE(doc->Ok());
    EXPECT_EQ(doc->Table()->LastSectionWasStream(), c.last_section_was_stream);
    EXPECT_FALSE(doc->Table()->WasReconstructed());
    EXPECT_EQ(doc->Table()->HeaderOffset(), 0);
    EXPECT_TRUE(doc->Table()->Trailer().IsDict());
  }
}

TEST(CrossRefTableTest, TellsWhereTheHeaderStartedAndWhetherItWasRebuilt) {
  const auto shifted_header = OpenFixture("pdf/leading-garbage.pdf");
  ASSERT_TRUE(shifted_header->Ok());
  EXPECT_EQ(shifted_header->Table()->HeaderOffset(), 100);
  EXPECT_FALSE(shifted_header->Table()->WasReconstructed());
  EXPECT_EQ(StreamText(test::Fetch(*shifted_header, 4)).find("leading-garbage"), 24u);

  for (const char* file : {"pdf/shifted-offsets.pdf", "pdf/no-startxref.pdf"}) {
    SCOPED_TRACE(file);
    const auto rebuilt = OpenFixture(file);
    ASSERT_TRUE(rebuilt->Ok());
    EXPECT_TRUE(rebuilt->Table()->WasReconstructed());
    EXPECT_EQ(rebuilt->Table()->RootNumber(), 1);
    for (int number = 1; number <= 5; ++number) {
      EXPECT_TRUE(test::Fetch(*rebuilt, number).IsDict() ||
                  test::Fetch(*rebuilt, number).IsStream())
          << number;
    }
  }
}

TEST(CrossRefTableTest, UpdatesChainsAndRepairsOfTheFixtures) {
  // Newest rows win, a freed object stays free, the newest trailer is the
  // trailer.
  const auto incremental = OpenFixture("pdf/incremental.pdf");
  ASSERT_TRUE(incremental->Ok());
  EXPECT_NE(StreamText(test::Fetch(*incremental, 4)).find("incremental: updated"),
            std::string::npos);
  EXPECT_TRUE(test::Fetch(*incremental, 6).IsNull());
  EXPECT_TRUE(test::Fetch(*incremental, 6, 1).IsNull());
  EXPECT_EQ(incremental->Table()->Entry(6).kind, kEntryFree);
  EXPECT_EQ(incremental->Table()->Trailer().GetDict()->Find("Info"), nullptr);
  EXPECT_EQ(incremental->Table()->Last(), 6);

  // Subsection "1 4" whose first row is the free head: objects 0 to 3.
  const auto free_first = OpenFixture("pdf/free-first-row.pdf");
  ASSERT_TRUE(free_first->Ok());
  EXPECT_FALSE(free_first->Table()->WasReconstructed());
  EXPECT_EQ(free_first->Table()->Entry(0).kind, kEntryFree);
  EXPECT_EQ(free_first->Table()->Entry(0).generation, 65535);
  EXPECT_EQ(free_first->Table()->Last(), 3);
  EXPECT_TRUE(test::Fetch(*free_first, 2).GetDict()->IsOfType("Catalog"));
  EXPECT_TRUE(test::Fetch(*free_first, 3).GetDict()->IsOfType("Page"));

  // Hybrid: objects the table does not list come from the stream, inside
  // object stream 6.
  const auto hybrid = OpenFixture("pdf/hybrid.pdf");
  ASSERT_TRUE(hybrid->Ok());
  EXPECT_EQ(hybrid->Table()->Entry(2).kind, kEntryInObjectStream);
  EXPECT_EQ(hybrid->Table()->Entry(3).kind, kEntryInObjectStream);
  EXPECT_EQ(hybrid->Table()->Entry(4).kind, kEntryInFile);
  EXPECT_TRUE(test::Fetch(*hybrid, 3).GetDict()->IsOfType("Page"));
  EXPECT_TRUE(test::Fetch(*hybrid, 2).GetDict()->IsOfType("Pages"));

  // A classic row wins over the older stream's compressed row.
  const auto classic_over = OpenFixture("pdf/classic-over-stream.pdf");
  ASSERT_TRUE(classic_over->Ok());
  EXPECT_EQ(classic_over->Table()->Entry(3).kind, kEntryInFile);
  EXPECT_EQ(Dumped(test::Fetch(*classic_over, 3).GetDict()->Lookup("MediaBox")), "[0 0 400 150]");

  // A /Prev chain looping back is followed once around, then ends.
  const auto cycle = OpenFixture("pdf/prev-cycle.pdf");
  ASSERT_TRUE(cycle->Ok());
  EXPECT_NE(StreamText(test::Fetch(*cycle, 4)).find("prev-cycle: updated"), std::string::npos);

  // Indirect /Length, resolved through the table, with and without a rebuild:
  // a /Length that lands on endstream holds either way.
  for (const bool rebuild : {false, true}) {
    auto file = SharedFile::Open(test::FixturePath("pdf/three-pages.pdf").c_str(), "rb");
    auto stream = MakeStream<FileDataStream>(file, 0, false, 0, PdfObject::MakeNull());
    CrossRefTable table(stream.get(), rebuild);
    ASSERT_TRUE(table.Ok());
    EXPECT_EQ(StreamText(table.Fetch(9, 0, 0)), "BT /F1 18 Tf 20 100 Td (page 3) Tj ET");
  }

  // Truncated inside the last object: objects but no trailer.
  const auto truncated = OpenFixture("pdf/truncated.pdf");
  EXPECT_EQ(truncated->ErrorCode(), CrossRefTable::kDocErrDamaged);
}

TEST(CrossRefTableTest, WrongStreamLengthsGiveWayToTheEndstreamLine) {
  // Read as the file's table says, and rebuilt: the data runs up to the
  // line holding endstream, without the end of line before it.
  for (const bool rebuild : {false, true}) {
    SCOPED_TRACE(rebuild);
    auto file = SharedFile::Open(test::FixturePath("pdf/wrong-length.pdf").c_str(), "rb");
    auto stream = MakeStream<FileDataStream>(file, 0, false, 0, PdfObject::MakeNull());
    CrossRefTable table(stream.get(), rebuild);
    ASSERT_TRUE(table.Ok());
    EXPECT_EQ(table.WasReconstructed(), rebuild);
    EXPECT_EQ(StreamText(table.Fetch(4, 0, 0)),
              "BT /F1 18 Tf 20 120 Td (wrong-length: /Length 10 short) Tj ET");
    EXPECT_EQ(StreamText(table.Fetch(6, 0, 0)),
              "BT /F1 18 Tf 20 60 Td (wrong-length: /Length 10 long) Tj ET");
    std::int64_t end = 0;
    EXPECT_FALSE(table.FindStreamEnd(1 << 30, end));
    ASSERT_TRUE(table.FindStreamEnd(0, end));
    EXPECT_GT(end, 0);
  }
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

// A newest trailer that runs into the end of the file is read as far as it
// goes, and told apart: bytes appended to the file would become part of it.
TEST(CrossRefTableTest, TellsWhetherTheNewestTrailerClosed) {
  struct Case {
    const char* trailer_end;  // replaces " >>" at the end of the trailer
    bool unclosed;
  };
  const Case cases[] = {
      {" >>", false},
      {">>", false},
      {" >H", true},
      {" /ID [<AB> <AB>", true},
      {" /Title (never closed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trailer_end);
    MiniPdf pdf;
    pdf.Object(1, "<< /Type /Catalog >>");
    const std::size_t table = pdf.Table(2, "/Root 1 0 R");
    pdf.StartXref(table);
    std::string text = pdf.Text();
    const std::size_t close = text.rfind(" >>\n");
    ASSERT_NE(close, std::string::npos);
    text.replace(close, 3, c.trailer_end);
    auto source = Source(text);
    CrossRefTable xref(source.get(), false);
    ASSERT_TRUE(xref.Ok());
    EXPECT_FALSE(xref.WasReconstructed());
    EXPECT_EQ(xref.NewestTrailerUnclosed(), c.unclosed);
    EXPECT_EQ(xref.RootNumber(), 1);
  }
}

// An object whose text runs to the end of the file without closing (a
// string or a dictionary left open, a stream whose data nothing ends before
// it or whose /Length reaches past it) is told apart as it is read, and the
// object the rows place last in the file as soon as that is asked: bytes
// appended to the file would become part of it.
TEST(CrossRefTableTest, TellsWhetherAnObjectRanIntoTheFileEnd) {
  struct Case {
    const char* last_object;  // object 2, the last in the file
    bool ran_into_end;
  };
  const Case cases[] = {
      {"<< /Kind /Closed >>", false},
      {"[1 2 3]", false},
      {"<< /Title (never closed >>", true},
      {"<< /Kids [1 0 R", true},
      {"[1 2", true},
      {"<< /Length 5 >>\nstream\nBT ET\nendstream", false},
      // No "endstream" where /Length ends, and none found after it: the
      // data are taken to run on, here past the end of the file.
      {"<< /Length 5 >>\nstream\nBT ET", true},
      {"<< /Length 45 >>\nstream\nBT ET", true},
      {"<< /Length 2 >>\nstream\nBT ET\n", true},
      // A /Length that reaches past the end of the file, with "endstream"
      // after the data: readers that take the data by /Length read on into
      // what is appended. One that ends with the file, or inside it, or
      // reads as empty, does not reach it.
      {"<< /Length 45 >>\nstream\nBT ET\nendstream", true},
      {"<< /Length 16 >>\nstream\nBT ET\nendstream", true},
      {"<< /Length 2147483647 >>\nstream\nBT ET\nendstream", true},
      {"<< /Length 15 >>\nstream\nBT ET\nendstream", false},
      // Lengths past 32 bits reach past the end as well: their low 32 bits
      // read as a negative number, or (4294967306) as the 10 bytes that
      // land on "endstream".
      {"<< /Length 2147483648 >>\nstream\nBT ET\nendstream", true},
      {"<< /Length 3000000000 >>\nstream\nBT ET\nendstream", true},
      {"<< /Length 4294967306 >>\nstream\n0 0 1 1 re\nendstream", true},
      {"<< /Length 10 >>\nstream\n0 0 1 1 re\nendstream", false},
      {"<< /Length 9223372036854775807 >>\nstream\nBT ET\nendstream", true},
      {"<< /Length -9 >>\nstream\nBT ET\nendstream", false},
      {"<< /Length 99 >>\nstream\nBT ET\nendstream\nendobj\n% more bytes after it\n", true},
      {"<< /Length 30 >>\nstream\nBT ET\nendstream\nendobj\n% more bytes after it\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_object);
    MiniPdf pdf;
    pdf.Object(1, "<< /Type /Catalog >>");
    const std::size_t table = pdf.Table(3, "/Root 1 0 R");
    pdf.StartXref(table);
    // Object 2 goes after the trailer, where its text meets the end of
    // the file; its row is set to it.
    std::string text = pdf.Text();
    const std::size_t at = text.size();
    text += "2 0 obj " + std::string(c.last_object);
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n", at);
    const std::size_t first_row = text.find("0000000000 65535 f");
    ASSERT_NE(first_row, std::string::npos);
    text.replace(first_row + 20 * 2, 18, row);
    auto source = Source(text);
    CrossRefTable xref(source.get(), false);
    ASSERT_TRUE(xref.Ok());
    EXPECT_FALSE(xref.ObjectRanIntoFileEnd());
    xref.Fetch(1, 0, 0);
    EXPECT_FALSE(xref.ObjectRanIntoFileEnd());
    xref.Fetch(2, 0, 0);
    EXPECT_EQ(xref.ObjectRanIntoFileEnd(), c.ran_into_end);

    CrossRefTable unread(source.get(), false);
    ASSERT_TRUE(unread.Ok());
    EXPECT_EQ(unread.LastObjectRunsIntoFileEnd(), c.ran_into_end);
    EXPECT_EQ(unread.ObjectRanIntoFileEnd(), c.ran_into_end);
  }
}

// Whether the file's own cross-reference data places its objects as the
// table reads them: every row is checked once, in file order (the plain
// header read at its offset, any other form by the parser); a fetch that
// finds a misplaced or an unlisted object by scanning says so as well.
TEST(CrossRefTableTest, TellsWhetherItsRowsMatchTheFile) {
  // Objects 1 to 3, object 3 written as `header` and "(three)" after the
  // bytes `lead` (its row points at them), and a table of rows 0 to
  // rows - 1 (the missing objects free) with /Size `size`; edit(text, where
  // row n starts) damages it.
  using Edit = std::function<void(std::string&, const std::function<std::size_t(int)>&)>;
  const auto file = [](const std::string& lead, const std::string& header, int rows, int size,
                       const Edit& edit) {
    MiniPdf pdf;
    pdf.Object(1, "<< /Type /Catalog >>");
    pdf.Object(2, "(two)");
    pdf.Raw(lead);
    pdf.Object(3, "(three)");
    const std::size_t at = pdf.Table(rows, "/Root 1 0 R");
    pdf.StartXref(at);
    std::string text = pdf.Text();
    text.replace(pdf.Offset(3), 7, header);
    text.replace(text.find("/Size ", at), 6 + std::to_string(rows).size(),
                 "/Size " + std::to_string(size));
    const std::size_t first_row = text.find('\n', at + 5) + 1;
    const auto row = [first_row](int n) { return first_row + static_cast<std::size_t>(n) * 20; };
    if (rows > 3) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%010zu", pdf.Offset(3) - lead.size());
      text.replace(row(3), 10, digits);
    }
    edit(text, row);
    return text;
  };
  const auto move_row = [](std::string& text, std::size_t row, int by) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010d", std::stoi(text.substr(row, 10)) + by);
    text.replace(row, 10, digits);
  };
  const Edit none = [](std::string&, const std::function<std::size_t(int)>&) {};
  struct Case {
    const char* name;
    std::string text;
    bool matches;
  };
  const Case cases[] = {
      {"sound", file("", "3 0 obj", 4, 4, none), true},
      {"a line end inside the header", file("", "3 0\nobj", 4, 4, none), true},
      {"a comment before the header", file("%c\n", "3 0 obj", 4, 4, none), true},
      {"a long run of blanks before the header", file(std::string(40, '\n'), "3 0 obj", 4, 4, none),
       true},
      {"a row two bytes into its header",
       file("", "3 0 obj", 4, 4, [&](std::string& t, const auto& row) { move_row(t, row(3), 2); }),
       false},
      {"two rows swapped",
       file("", "3 0 obj", 4, 4,
            [](std::string& t, const auto& row) {
              const std::string two = t.substr(row(2), 10);
              t.replace(row(2), 10, t.substr(row(3), 10));
              t.replace(row(3), 10, two);
            }),
       false},
      {"no header at the row", file("", "3 0 obx", 4, 4, none), false},
      {"/Size below an object in use", file("", "3 0 obj", 4, 3, none), false},
      {"/Size below a free row only", file("", "3 0 obj", 5, 4, none), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = Source(c.text);
    CrossRefTable xref(source.get(), false);
    ASSERT_TRUE(xref.Ok());
    EXPECT_EQ(xref.RowsMatchFile(), c.matches);
  }

  // An object no row lists, found by the scan when it is fetched: the check
  // made before cannot know of it, the fetch tells.
  auto unlisted = Source(file("", "3 0 obj", 3, 3, none));
  CrossRefTable xref(unlisted.get(), false);
  ASSERT_TRUE(xref.Ok());
  EXPECT_TRUE(xref.RowsMatchFile());
  EXPECT_EQ(Dumped(xref.Fetch(3, 0, 0)), "(three)");
  EXPECT_FALSE(xref.RowsMatchFile());
  // A generation the scan did not find is still nothing.
  EXPECT_TRUE(xref.Fetch(3, 1, 0).IsNull());

  // A misplaced row found by a fetch before any check.
  auto moved = Source(
      file("", "3 0 obj", 4, 4, [&](std::string& t, const auto& row) { move_row(t, row(3), 2); }));
  CrossRefTable repaired(moved.get(), false);
  ASSERT_TRUE(repaired.Ok());
  EXPECT_EQ(Dumped(repaired.Fetch(3, 0, 0)), "(three)");
  EXPECT_FALSE(repaired.RowsMatchFile());

  // A rebuilt table is the scan itself.
  auto damaged = Source(file("", "3 0 obj", 4, 3, none));
  CrossRefTable rebuilt(damaged.get(), true);
  ASSERT_TRUE(rebuilt.Ok());
  EXPECT_TRUE(rebuilt.RowsMatchFile());
}

// Readers find a cross-reference stream by its offset, never through its
// row: the row a stream gives itself may name another object's offset (as
// some writers put it) without the file needing a rebuild. A row of the
// same number that a table gives, or a newer section for an object of its
// own, is checked like any other.
TEST(CrossRefTableTest, TheRowACrossReferenceStreamGivesItselfIsLeftOutOfTheCheck) {
  const auto row = [](std::size_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "%010zu 00000 n", offset);
    return std::string(text);
  };
  // The hybrid fixture whose stream 7 lists itself at object 6, then an
  // update whose table lists a new object 7 at row_at (the object's own
  // offset when none is given).
  const std::string listing_itself =
      test::ReadAll(test::FixturePath("pdf/hybrid-stream-row-elsewhere.pdf"));
  const auto with_new_seven = [&](std::optional<std::size_t> row_at) {
    std::string text = listing_itself;
    const std::string prev = text.substr(text.rfind("startxref") + 10);
    const std::size_t seven = text.size();
    text += "7 0 obj\n(seven)\nendobj\n";
    const std::size_t table = text.size();
    text += "xref\n7 1\n" + row(row_at.value_or(seven)) +
            "\r\ntrailer\n<< /Size 8 /Root 1 0 R /Prev " + prev.substr(0, prev.find('\n')) +
            " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    return text;
  };
  // hybrid.pdf's table lists its stream 7 (the stream does not): that row
  // put at object 6.
  std::string table_row_elsewhere = test::ReadAll(test::FixturePath("pdf/hybrid.pdf"));
  const std::string stream_row = row(table_row_elsewhere.find("7 0 obj"));
  table_row_elsewhere.replace(table_row_elsewhere.find(stream_row), stream_row.size(),
                              row(table_row_elsewhere.find("6 0 obj")));
  // An update over a classic table whose section is stream 3, listing
  // object 2 anew and itself at object 1.
  MiniPdf update;
  update.Object(1, "<< /Type /Catalog >>");
  update.Object(2, "(two)");
  const std::size_t base = update.Table(3, "/Root 1 0 R");
  update.Object(2, "(two again)");
  const std::size_t stream_at = update.Size();
  update.Stream(
      3, "/Type /XRef /Size 4 /Root 1 0 R /W [1 4 2] /Index [2 2] /Prev " + std::to_string(base),
      BigEndian(1, 1) + BigEndian(update.Offset(2), 4) + BigEndian(0, 2) + BigEndian(1, 1) +
          BigEndian(update.Offset(1), 4) + BigEndian(0, 2));
  update.StartXref(stream_at);

  struct Case {
    const char* name;
    std::string text;
    bool matches;
  };
  const Case cases[] = {
      {"a hybrid stream listing itself at another object", listing_itself, true},
      {"the same with the table's row of the content at another object",
       test::ReadAll(test::FixturePath("pdf/hybrid-content-row-elsewhere.pdf")), false},
      {"a table listing its hybrid stream at another object", table_row_elsewhere, false},
      {"an update listing a new object of the stream's number", with_new_seven(std::nullopt), true},
      {"an update listing a new object of the stream's number at another object",
       with_new_seven(listing_itself.find("1 0 obj")), false},
      {"a stream section over a classic table listing itself at another object", update.Text(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = Source(c.text);
    CrossRefTable xref(source.get(), false);
    ASSERT_TRUE(xref.Ok());
    ASSERT_FALSE(xref.WasReconstructed());
    EXPECT_FALSE(xref.LastSectionWasStream());
    EXPECT_EQ(xref.RowsMatchFile(), c.matches);
  }
}

TEST(CrossRefTableTest, FetchesInAnyOrderReadAsTheFirstFetchOfANewTable) {
  // Fetches share one parser: going back before an earlier object, a fetch
  // made inside another (an indirect /Length), and an object whose parse
  // runs into the end of the file must not change what the next one reads.
  MiniPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "(two) % a comment");
  pdf.Stream(3, "/Type /Test", "stream data", "4 0 R");
  pdf.Object(4, "11");
  pdf.Object(5, "[ /Open");  // never closed: the parse reads up to the file's end
  pdf.Object(6, "<< /Kids [ 3 0 R 4 0 R ] /N 6.5 >>");
  const std::size_t table = pdf.Table(7, "/Root 1 0 R");
  pdf.StartXref(table);
  const auto fetched = [](const CrossRefTable& xref, int number) {
    const PdfObject object = xref.Fetch(number, 0, 0);
    return object.IsStream() ? StreamText(object) : Dumped(object);
  };
  std::map<int, std::string> first_fetches;
  for (int number = 1; number <= 6; ++number) {
    auto source = Source(pdf.Text());
    CrossRefTable fresh(source.get(), false);
    ASSERT_TRUE(fresh.Ok());
    first_fetches[number] = fetched(fresh, number);
  }
  EXPECT_EQ(first_fetches[3], "stream data");
  auto source = Source(pdf.Text());
  CrossRefTable xref(source.get(), false);
  ASSERT_TRUE(xref.Ok());
  for (const int number : {6, 1, 5, 2, 3, 3, 5, 4, 1, 6, 2, 5, 3}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(fetched(xref, number), first_fetches[number]);
  }
}

TEST(CrossRefTableTest, ReadsStreamRowsByTheirWidths) {
  // Offsets of files past 4 GiB need more than four bytes: fields up to
  // eight bytes wide are read.
  for (const int offset_width : {2, 5, 8}) {
    for (const bool type_column : {true, false}) {
      SCOPED_TRACE(std::string(type_column ? "W [1 " : "W [0 ") + std::to_string(offset_width) +
                   (type_column ? " 1]" : " 1]: every row in the file"));
      MiniPdf pdf;
      pdf.Object(1, "<< /Type /Catalog >>");
      pdf.Object(2, "(two)");
      const std::size_t xref_at = pdf.Size();
      std::string rows;
      const std::size_t offsets[] = {0, pdf.Offset(1), pdf.Offset(2), xref_at};
      for (int i = 0; i < 4; ++i) {
        if (type_column) rows += BigEndian(i == 0 ? 0 : 1, 1);
        rows += BigEndian(offsets[i], offset_width) + BigEndian(0, 1);
      }
      pdf.Stream(3,
                 std::string("/Type /XRef /Size 4 /Root 1 0 R /W [") + (type_column ? "1 " : "0 ") +
                     std::to_string(offset_width) + " 1]",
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
}

TEST(CrossRefTableTest, HybridTableRowsWinOverTheirStreamAndFreeRowsStayFree) {
  // Table: 1 in the file, 2 free, 3 not listed. /XRefStm stream: 2 and 3
  // in the file. Object 2 stays free; 3 comes from the stream.
  MiniPdf pdf;
  pdf.Object(1, "<< /Type /Catalog >>");
  pdf.Object(2, "(two)");
  pdf.Object(3, "(three)");
  const std::size_t stream_at = pdf.Size();
  const std::string rows = BigEndian(1, 1) + BigEndian(pdf.Offset(2), 2) + BigEndian(0, 1) +
                           BigEndian(1, 1) + BigEndian(pdf.Offset(3), 2) + BigEndian(0, 1);
  pdf.Stream(4, "/Type /XRef /Size 5 /W [1 2 1] /Index [2 2]", rows);
  const std::size_t table_at = pdf.Size();
  char row[64];
  std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", pdf.Offset(1));
  pdf.Raw("xref\n0 3\n0000000000 65535 f\r\n" + std::string(row) +
          "0000000000 00001 f\r\ntrailer\n<< /Size 5 /Root 1 0 R /XRefStm " +
          std::to_string(stream_at) + " >>\n");
  pdf.StartXref(table_at);
  auto source = Source(pdf.Text());
  CrossRefTable table(source.get(), false);
  ASSERT_TRUE(table.Ok());
  EXPECT_FALSE(table.LastSectionWasStream());
  EXPECT_TRUE(table.Fetch(2, 0, 0).IsNull());
  EXPECT_EQ(table.Entry(2).kind, kEntryFree);
  EXPECT_EQ(Dumped(table.Fetch(3, 0, 0)), "(three)");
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
  pdf.Stream(number, "/Type /XRef /Size " + std::to_string(number + 1) + " /Root 1 0 R /W [1 4 2]",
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
  const char* data;     // null: the usual header and objects, deflated
  const char* length;   // "" for the right /Length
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
      {"/Type /ObjStm /N 2 /First -1", "3 0 4 4\n(a) [1 2]", "", "null", "null", "negative First"},
      {"/Type /ObjStm /N 3 /First 12", "3 0 4 5 8 4\n(a) [1 2]", "", "null", "null",
       "offsets that decrease"},
      {"/Type /ObjStm /N 2 /First 8", "3 0 9 4\n(a) [1 2]", "", "(a)", "null",
       "the header lists another object at index 1, and object 4 nowhere"},
      {"/Type /ObjStm /N 2 /First 8", "4 0 3 6\n[1 2] (a)", "", "(a)", "[1 2]",
       "the entries' indexes are swapped: the header says where each object is"},
      {"/Type /ObjStm /N 2 /First 8", "3 0 4 4\n(a) [1 2]", "4 0 R", "(a)", "[1 2]",
       "its /Length lives in itself: that lookup is refused (no endless recursion) and the "
       "data ends at endstream"},
      {"/Type /ObjStm /N 4 0 R /First 8", "3 0 4 4\n(a) [1 2]", "", "null", "null",
       "its /N lives in itself"},
      {"/Type /ObjStm /N 2 /First 8", "3 0 4 90(a) [1 2]", "", "(a)", "<EOF>",
       "an offset beyond the data: the object before runs to the end, that one is empty"},
      {"/Type /ObjStm /N 2 /First 8", "3 0 4 0\n(a) [1 2]", "", "<EOF>", "(a)",
       "two objects at one offset: the first is empty"},
      {"/Type /ObjStm /N 1000000 /First 8", "3 0 4 4\n(a) [1 2]", "", "null", "null",
       "N far beyond the pairs the header holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string data =
        c.data != nullptr ? std::string(c.data) : test::ZlibCompress("3 0 4 4\n(a) [1 2]");
    auto source = Source(ObjectStreamFile(c.dict, data, c.length));
    CrossRefTable xref(source.get(), false);
    ASSERT_TRUE(xref.Ok());
    // Fetched again and again (the later fetches may take a kept value),
    // each object reads alike.
    for (int fetch = 0; fetch <= kKeepAfterFetches; ++fetch) {
      EXPECT_EQ(Dumped(xref.Fetch(3, 0, 0)), c.object3);
      EXPECT_EQ(Dumped(xref.Fetch(4, 0, 0)), c.object4);
    }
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
  {
    // The length lookup that needs the stream being read is refused; the
    // stream without a length ends at its endstream line.
    ReportLog log;
    EXPECT_EQ(Dumped(crossed_table.Fetch(3, 0, 0)), "(a)");
    EXPECT_EQ(Dumped(crossed_table.Fetch(4, 0, 0)), "(b)");
    EXPECT_EQ(log.Count("Object stream {0:d} needs an object of its own"), 1);
  }

  // Two sound object streams fetched alternately.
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

TEST(ObjectStreamTest, EachObjectStreamIsParsedOnceWithinTheMemoryBound) {
  // Object streams 100, 101, ... each hold one object (2, 3, ...), fetched in
  // turn round after round.
  const int streams = 40;
  const auto file = [] {
    MiniPdf pdf;
    pdf.Object(1, "<< /Type /Catalog >>");
    std::map<int, std::string> rows = {{1, InFile(pdf, 1)}};
    for (int i = 0; i < streams; ++i) {
      const std::string number = std::to_string(i + 2);
      pdf.Stream(100 + i, "/Type /ObjStm /N 1 /First " + std::to_string(number.size() + 3),
                 number + " 0\n(" + number + ")");
      rows[i + 2] = InStream(100 + i, 0);
      rows[100 + i] = InFile(pdf, 100 + i);
    }
    return FinishWithXrefStream(pdf, 100 + streams, rows);
  }();
  const auto fetch_rounds = [&](const CrossRefTable& table, int rounds) {
    int read = 0;
    for (int round = 0; round < rounds; ++round) {
      for (int i = 0; i < streams; ++i) {
        read += Dumped(table.Fetch(i + 2, 0, 0)) == "(" + std::to_string(i + 2) + ")";
      }
    }
    return read;
  };

  // Kept within the bound, no stream is ever parsed again: with no budget
  // at all for parsing again, every object still reads, round after round.
  ReportLog log;
  auto kept_source = Source(file);
  const CrossRefTable kept(kept_source.get(), false, {kKeptObjectStreamBytes, 0});
  ASSERT_TRUE(kept.Ok());
  EXPECT_EQ(fetch_rounds(kept, 100), 100 * streams);
  EXPECT_TRUE(log.Messages().empty());

  // A bound that keeps a single stream: every fetch parses again, until the
  // budget for that is spent; then objects are refused, with a report.
  auto thrashed_source = Source(file);
  const CrossRefTable thrashed(thrashed_source.get(), false, {1, 4096, 0});
  ASSERT_TRUE(thrashed.Ok());
  const int read = fetch_rounds(thrashed, 100);
  EXPECT_GT(read, streams);
  EXPECT_LT(read, 100 * streams);
  EXPECT_EQ(log.Count("Object stream {0:d} parsed again too often: object {1:d} not read"),
            100 * streams - read);
}

TEST(ObjectStreamTest, AnObjectStreamDecodingPastItsBoundIsRefused) {
  // A few kilobytes of Flate data that decode to more than an object stream
  // may hold; one that just fits reads.
  const auto file = [](std::int64_t padding) {
    const std::string data = "3 0\n(a)" + std::string(static_cast<std::size_t>(padding), ' ');
    MiniPdf pdf;
    pdf.Object(1, "<< /Type /Catalog >>");
    pdf.Stream(5, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", test::ZlibCompress(data));
    return FinishWithXrefStream(pdf, 6,
                                {{1, InFile(pdf, 1)}, {3, InStream(5, 0)}, {5, InFile(pdf, 5)}});
  };
  const std::int64_t bound = ObjectStreamContents::kMaxDecodedBytes;
  const std::int64_t header_and_object = 7;
  for (const std::int64_t padding : {bound - header_and_object, bound - header_and_object + 1}) {
    SCOPED_TRACE(padding);
    ReportLog log;
    auto source = Source(file(padding));
    const CrossRefTable table(source.get(), false);
    ASSERT_TRUE(table.Ok());
    const bool fits = padding + header_and_object <= bound;
    EXPECT_EQ(Dumped(table.Fetch(3, 0, 0)), fits ? "(a)" : "null");
    EXPECT_EQ(log.Count("Object stream {0:d} is too large"), fits ? 0 : 1);
  }
}

TEST(CrossRefTableTest, RegularAndIrregularTableLayoutsReadAlike) {
  // Rows of exactly 20 bytes are read from their bytes, any other layout
  // token by token: both give the same entries and trailer.
  MiniPdf pdf;
  pdf.Object(1, "<< /Type /Catalog >>");
  pdf.Object(2, "(two)");
  pdf.Object(5, "(five)", 3);
  const std::string body = pdf.Text();
  const auto row = [&](int number, const char* end) {
    char text[40];
    std::snprintf(text, sizeof text, "%010zu %05d n%s", pdf.Offset(number), number == 5 ? 3 : 0,
                  end);
    return std::string(text);
  };
  const auto table = [&](const char* end, const char* gap) {
    return "xref\n0" + std::string(gap) + "3\n0000000000 65535 f" + end + row(1, end) +
           row(2, end) + "5" + gap + "1\n" + row(5, end) + "9" + gap + "0\n" +
           "trailer\n<< /Size 6 /Root 1 0 R >>\n";
  };
  std::vector<std::vector<CrossRefEntry>> read;
  for (const auto& [end, gap] :
       {std::pair{"\r\n", " "}, std::pair{" \n", " "}, std::pair{" \r", " "}, std::pair{"\n", " "},
        std::pair{"\r\n", "  "}, std::pair{"  \r\n", " "}}) {
    SCOPED_TRACE(testing::Message() << "end " << testing::PrintToString(end) << " gap "
                                    << testing::PrintToString(gap));
    const std::string text =
        body + table(end, gap) + "startxref\n" + std::to_string(body.size()) + "\n%%EOF\n";
    auto source = Source(text);
    CrossRefTable table_read(source.get(), false);
    ASSERT_TRUE(table_read.Ok());
    EXPECT_FALSE(table_read.WasReconstructed());
    EXPECT_EQ(Dumped(table_read.Fetch(5, 3, 0)), "(five)");
    EXPECT_TRUE(table_read.Trailer().IsDict());
    std::vector<CrossRefEntry> entries;
    for (std::int32_t n = 0; n < 8; ++n) entries.push_back(table_read.Entry(n));
    EXPECT_EQ(table_read.Size(), 1024);
    read.push_back(entries);
  }
  for (const auto& entries : read) {
    for (std::size_t n = 0; n < entries.size(); ++n) {
      EXPECT_EQ(entries[n].offset, read.front()[n].offset) << n;
      EXPECT_EQ(entries[n].generation, read.front()[n].generation) << n;
      EXPECT_EQ(entries[n].kind, read.front()[n].kind) << n;
    }
  }
}

// A file is read in buffer loads: rows of a long table lie whole in a load,
// or are cut by its end, depending on where the table starts. Every start
// must give the entries the token by token reading gives (rows ending in a
// lone LF are not in the usual layout), and a malformed row must fail the
// table either way (the document then rebuilds it).
TEST(CrossRefTableTest, LongRegularTablesFromAFileReadAsTokenByToken) {
  constexpr int kObjects = 40;
  const auto file_text = [&](std::size_t shift, const char* row_end, int bad_row) {
    MiniPdf pdf;
    pdf.Raw(std::string(shift, '%') + "\n");
    pdf.Object(1, "<< /Type /Catalog >>");
    for (int n = 2; n < kObjects; ++n) pdf.Object(n, "(object " + std::to_string(n) + ")", n % 3);
    const std::size_t at = pdf.Size();
    pdf.Raw("xref\n0 " + std::to_string(kObjects) + "\n");
    for (int n = 0; n < kObjects; ++n) {
      char row[40];
      std::snprintf(row, sizeof row, "%010zu %05d %c%s", n == 0 ? 0 : pdf.Offset(n),
                    n == 0 ? 65535 : n % 3 == 0 || n == 1 ? 0 : n % 3, n == 0 ? 'f' : 'n', row_end);
      std::string text = row;
      if (n == bad_row) text[4] = 'x';
      pdf.Raw(text);
    }
    pdf.Raw("trailer\n<< /Size " + std::to_string(kObjects) + " /Root 1 0 R >>\n");
    pdf.StartXref(at);
    return pdf.Text();
  };
  const auto entries = [](const CrossRefTable& table) {
    std::vector<std::string> rows;
    for (std::int32_t n = 0; n < kObjects + 2; ++n) {
      const CrossRefEntry entry = table.Entry(n);
      rows.push_back(std::to_string(entry.offset) + " " + std::to_string(entry.generation) + " " +
                     std::to_string(entry.kind));
    }
    return rows;
  };
  for (std::size_t shift = 0; shift < 40; ++shift) {
    SCOPED_TRACE(testing::Message() << "shift " << shift);
    const test::TempFile regular_file(file_text(shift, "\r\n", -1));
    auto regular_source =
        MakeStream<FileDataStream>(regular_file.File(), 0, false, 0, PdfObject::MakeNull());
    const CrossRefTable regular(regular_source.get(), false);
    const auto token_source = Source(file_text(shift, "\n", -1));
    const CrossRefTable token_by_token(token_source.get(), false);
    ASSERT_TRUE(regular.Ok());
    ASSERT_TRUE(token_by_token.Ok());
    EXPECT_FALSE(regular.WasReconstructed());
    EXPECT_EQ(entries(regular), entries(token_by_token));
    EXPECT_EQ(regular.Size(), token_by_token.Size());
    EXPECT_EQ(Dumped(regular.Fetch(kObjects - 1, (kObjects - 1) % 3, 0)),
              "(object " + std::to_string(kObjects - 1) + ")");

    const test::TempFile bad_file(file_text(shift, "\r\n", 25));
    auto bad_source =
        MakeStream<FileDataStream>(bad_file.File(), 0, false, 0, PdfObject::MakeNull());
    const CrossRefTable bad(bad_source.get(), false);
    EXPECT_FALSE(bad.Ok());
  }
}

TEST(CrossRefTableTest, LargeObjectsAreParsedOnce) {
  // Many references to one large object (every page naming one big
  // Resources dictionary, say) would parse it once per reference: an object
  // of kKeptObjectBytes or more is kept; smaller ones and streams are not.
  std::string large = "[";
  while (large.size() < CrossRefTable::kKeptObjectBytes) large += "123 ";
  large += "]";
  std::string almost = "[";
  while (almost.size() + 64 < CrossRefTable::kKeptObjectBytes) almost += "123 ";
  almost += "]";
  MiniPdf pdf;
  pdf.Object(1, "<< /Type /Catalog >>");
  pdf.Object(2, large);
  pdf.Object(3, almost);
  pdf.Stream(4, "/Pad (" + std::string(CrossRefTable::kKeptObjectBytes, 'x') + ")", "data");
  const std::size_t table_at = pdf.Table(5, "/Root 1 0 R");
  pdf.StartXref(table_at);
  auto source = Source(pdf.Text());
  CrossRefTable table(source.get(), false);
  ASSERT_TRUE(table.Ok());
  const PdfObject first = table.Fetch(2, 0, 0);
  ASSERT_TRUE(first.IsArray());
  EXPECT_EQ(table.Fetch(2, 0, 0).GetArray(), first.GetArray());
  EXPECT_EQ(Dumped(table.Fetch(2, 0, 0)), Dumped(first));
  EXPECT_NE(table.Fetch(3, 0, 0).GetArray(), table.Fetch(3, 0, 0).GetArray());
  EXPECT_NE(table.Fetch(4, 0, 0).GetStream(), table.Fetch(4, 0, 0).GetStream());
  // What was kept before the encryption was stored was read without it.
  const std::uint8_t key[5] = {1, 2, 3, 4, 5};
  table.StoreEncryption(-4, false, key, 5, 1, kCryptRc4, EngineString(), EngineString(),
                        EngineString());
  EXPECT_NE(table.Fetch(2, 0, 0).GetArray(), first.GetArray());
}

TEST(CrossRefTableTest, SmallObjectsFetchedOftenAreKeptWithinTheirBound) {
  // Objects 2 and 3 in the file, 4 and 5 in object stream 6, each about a
  // kilobyte of text: from its kKeepAfterFetches-th fetch on, an object is
  // the same parsed value, as long as the kept texts fit the bound.
  std::string padded = "[";
  while (padded.size() < 1000) padded += "123 ";
  padded += "]";
  MiniPdf pdf;
  pdf.Object(1, "<< /Type /Catalog >>");
  pdf.Object(2, padded);
  pdf.Object(3, padded);
  const std::string members = "4 0 5 " + std::to_string(padded.size() + 1) + "\n";
  pdf.Stream(6, "/Type /ObjStm /N 2 /First " + std::to_string(members.size()),
             members + padded + " " + padded);
  const std::string file = FinishWithXrefStream(pdf, 7,
                                                {{1, InFile(pdf, 1)},
                                                 {2, InFile(pdf, 2)},
                                                 {3, InFile(pdf, 3)},
                                                 {4, InStream(6, 0)},
                                                 {5, InStream(6, 1)},
                                                 {6, InFile(pdf, 6)}});
  // Fetches object number a few times in a row: the index of the first
  // fetch whose value every later fetch gives again, -1 when each fetch
  // parsed anew.
  const auto kept_from = [](const CrossRefTable& table, int number) {
    std::vector<PdfObject> fetched;
    for (int i = 0; i < kKeepAfterFetches + 2; ++i) fetched.push_back(table.Fetch(number, 0, 0));
    int kept = -1;
    for (std::size_t i = 1; i < fetched.size(); ++i) {
      EXPECT_EQ(Dumped(fetched[i]), Dumped(fetched[0]));
      const bool same = fetched[i].GetArray() == fetched[i - 1].GetArray();
      if (!same) kept = -1;
      if (same && kept < 0) kept = static_cast<int>(i) - 1;
    }
    return kept;
  };

  auto roomy_source = Source(file);
  const CrossRefTable roomy(roomy_source.get(), false);
  ASSERT_TRUE(roomy.Ok());
  for (int number : {2, 3, 4, 5}) {
    EXPECT_EQ(kept_from(roomy, number), kKeepAfterFetches - 1) << "object " << number;
  }

  // Room for one of them: the first to reach the count is kept, the next
  // in the file and the next in the stream are parsed at every fetch.
  for (const auto& [first, second] : {std::pair{2, 3}, std::pair{4, 5}}) {
    auto tight_source = Source(file);
    const CrossRefTable tight(tight_source.get(), false,
                              {kKeptObjectStreamBytes, kMaxReparsedObjectStreamBytes, 1500});
    ASSERT_TRUE(tight.Ok());
    EXPECT_EQ(kept_from(tight, first), kKeepAfterFetches - 1) << "object " << first;
    EXPECT_EQ(kept_from(tight, second), -1) << "object " << second;
  }
}

// ------------------------------------------------------------ rebuilding

TEST(ReconstructionTest, RecordsHeadersTrailersAndStreamEnds) {
  std::string text = "%PDF-1.4\n";
  text += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  text += "12 0 obj\n(first)\nendobj\n";
  text += "12 0 obj\n(second)\nendobj\n";  // equal generation: the later wins
  text += "13 1 obj\n(gen1)\nendobj\n";
  text += "13 0 obj\n(gen0)\nendobj\n";  // a lower generation does not
  const std::size_t blanks_line = text.size();
  text += "  14 0 obj (blanks) endobj\n";
  text += "0 0 obj\n(zero)\nendobj\n";   // object numbers start at 1
  text += "15 0obj\n(glued)\nendobj\n";  // not a header
  text += "8388607 0 obj\n(beyond the entry bound)\nendobj\n";
  text += "300 0 obj\n(three hundred)\nendobj\n";
  text += "16 0 obj\n<< /Length 2 >>\nstream\nabcdef\nendstream\nendobj\n";
  text += "trailer\n<< /Root 99 0 R >>\n";
  text += "trailer\n<< /Root 1 0 R /Info 12 0 R >>\n";
  text += "trailer\n<< /Size 3 >>\n";  // no Root: ignored
  text += "trailer\n<< /Root (not a reference) >>\n";
  auto source = Source(text);
  CrossRefTable table(source.get(), true);
  ASSERT_TRUE(table.Ok());
  EXPECT_TRUE(table.WasReconstructed());
  EXPECT_FALSE(table.LastSectionWasStream());
  EXPECT_EQ(table.RootNumber(), 1);
  EXPECT_TRUE(table.Trailer().GetDict()->Find("Info") != nullptr);
  EXPECT_EQ(Dumped(table.Fetch(12, 0, 0)), "(second)");
  EXPECT_EQ(Dumped(table.Fetch(13, 1, 0)), "(gen1)");
  EXPECT_TRUE(table.Fetch(13, 0, 0).IsNull());
  EXPECT_EQ(table.Entry(14).offset, static_cast<std::int64_t>(blanks_line));
  EXPECT_EQ(Dumped(table.Fetch(14, 0, 0)), "(blanks)");
  EXPECT_FALSE(table.Entry(0).IsSet());
  EXPECT_FALSE(table.Entry(15).IsSet());
  EXPECT_EQ(table.Last(), 300);
  EXPECT_EQ(table.Size(), 512);  // (300 + 256) with the low 8 bits cleared
  // The stream's wrong /Length gives way to the endstream line.
  EXPECT_EQ(StreamText(table.Fetch(16, 0, 0)), "abcdef");
}

// An update written with its objects side by side on long lines (as our
// writer writes them) and cut short by the end of the file: every object
// that follows the "endobj" of the one before is found, wherever the line
// runs; the object the end cut off leaves the whole one before it in place;
// and a header in the middle of other text is none.
TEST(ReconstructionTest, ObjectsSideBySideAreFoundAndACutOneReplacesNothing) {
  std::string text = "%PDF-1.4\n";
  text += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  text += "2 0 obj\n(old two)\nendobj\n";
  text += "5 0 obj\n(five)\nendobj\n";
  text += "trailer\n<< /Root 1 0 R >>\n";
  text += "3 0 obj (three) endobj ";
  for (int i = 0; i < 40; ++i) text += "6 0 obj (padding " + std::to_string(i) + ") endobj ";
  text += "2 0 obj (new two) endobj   4 0 obj\n(four) endobj [(5 0 obj)] (text 5 0 obj) ";
  text += "\n5 1 obj (cut five";
  auto source = Source(text);
  CrossRefTable table(source.get(), true);
  ASSERT_TRUE(table.Ok());
  EXPECT_EQ(Dumped(table.Fetch(3, 0, 0)), "(three)");
  EXPECT_EQ(Dumped(table.Fetch(6, 0, 0)), "(padding 39)");
  EXPECT_EQ(Dumped(table.Fetch(2, 0, 0)), "(new two)");
  EXPECT_EQ(Dumped(table.Fetch(4, 0, 0)), "(four)");
  EXPECT_EQ(table.Entry(5).generation, 0);
  EXPECT_EQ(Dumped(table.Fetch(5, 0, 0)), "(five)");
}

TEST(ReconstructionTest, ATrailerWithoutRootMakesTheTableRebuildItself) {
  // The sections read fine, but the newest trailer names no catalog; an
  // older trailer line of the file still does.
  MiniPdf pdf;
  pdf.Object(1, "<< /Type /Catalog >>");
  pdf.Raw("trailer\n<< /Root 1 0 R >>\n");
  const std::size_t at = pdf.Size();
  pdf.Table(2, "");
  pdf.StartXref(at);
  auto source = Source(pdf.Text());
  CrossRefTable table(source.get(), false);
  ASSERT_TRUE(table.Ok());
  EXPECT_TRUE(table.WasReconstructed());
  EXPECT_EQ(table.RootNumber(), 1);
  EXPECT_TRUE(table.Fetch(1, 0, 0).IsDict());
}

TEST(ReconstructionTest, FailsWithoutATrailerHoldingARoot) {
  // Only cross-reference streams and a broken startxref: no trailer line.
  std::string bytes;
  {
    std::FILE* in = std::fopen(test::FixturePath("pdf/xref-stream.pdf").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
    std::fclose(in);
  }
  const std::size_t at = bytes.rfind("startxref\n") + 10;
  bytes.replace(at, bytes.find('\n', at) - at, "12");
  test::TempFile file(bytes);
  const auto doc = test::OpenDocument(file.File());
  EXPECT_EQ(doc->ErrorCode(), CrossRefTable::kDocErrDamaged);

  auto source = Source("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n");
  CrossRefTable table(source.get(), true);
  EXPECT_FALSE(table.Ok());
  EXPECT_EQ(table.ErrorCode(), CrossRefTable::kDocErrDamaged);
}

TEST(ReconstructionTest, ScansALargeFileInOneLinearPass) {
  // 50,000 objects and 20,000 "trailer" lines each opening a dictionary
  // that never closes: every trailer is read only up to the next one.
  std::string text = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  text.reserve(4 << 20);
  for (int i = 2; i < 50002; ++i) {
    text += std::to_string(i) + " 0 obj\n(" + std::to_string(i) + ")\nendobj\n";
    if (i % 5 == 0 && i > 10000) text += "trailer\n<< /Root 1 0 R /Open [ 1 2 3\n";
  }
  text += "trailer\n<< /Root 1 0 R >>\n";
  auto source = Source(text);
  CrossRefTable table(source.get(), true);
  ASSERT_TRUE(table.Ok());
  EXPECT_EQ(table.Last(), 50001);
  EXPECT_EQ(Dumped(table.Fetch(40000, 0, 0)), "(40000)");
}

// ------------------------------------------------------------ hostile input

// A file of n classic sections, each one's /Prev naming the one before.
std::string SectionChain(int sections) {
  MiniPdf pdf;
  pdf.Object(1, "<< /Type /Catalog >>");
  std::size_t previous = 0;
  for (int i = 0; i < sections; ++i) {
    const std::size_t at = pdf.Size();
    pdf.Raw("xref\n0 0\ntrailer\n<< /Root 1 0 R" +
            (i > 0 ? " /Prev " + std::to_string(previous) : std::string()) + " >>\n");
    previous = at;
  }
  pdf.StartXref(previous);
  return pdf.Text();
}

TEST(CrossRefTableBoundsTest, PrevChainsAreBoundedAndCyclesEnd) {
  auto longest = Source(SectionChain(CrossRefTable::kMaxSections));
  EXPECT_TRUE(CrossRefTable(longest.get(), false).Ok());
  auto too_long = Source(SectionChain(CrossRefTable::kMaxSections + 1));
  EXPECT_FALSE(CrossRefTable(too_long.get(), false).Ok());

  // A table whose /Prev and /XRefStm both name itself.
  MiniPdf self;
  self.Object(1, "<< /Type /Catalog >>");
  const std::size_t at = self.Size();
  self.Table(2, "/Root 1 0 R /Prev " + std::to_string(at) + " /XRefStm " + std::to_string(at));
  self.StartXref(at);
  auto self_source = Source(self.Text());
  CrossRefTable self_table(self_source.get(), false);
  ASSERT_TRUE(self_table.Ok());
  EXPECT_TRUE(self_table.Fetch(1, 0, 0).IsDict());

  // /XRefStm naming a classic table that names yet another: the second one
  // is not followed (no nesting without end); a /Prev back to the first
  // section ends the chain.
  MiniPdf nested;
  nested.Object(1, "<< /Type /Catalog >>");
  const std::size_t c = nested.Size();
  nested.Raw("xref\n0 0\ntrailer\n<< /XRefStm 0 >>\n");
  const std::size_t b = nested.Size();
  nested.Raw("xref\n0 0\ntrailer\n<< /XRefStm " + std::to_string(c) + " >>\n");
  const std::size_t a = nested.Size();
  nested.Table(2, "/Root 1 0 R /XRefStm " + std::to_string(b) + " /Prev " + std::to_string(a));
  nested.StartXref(a);
  auto nested_source = Source(nested.Text());
  CrossRefTable nested_table(nested_source.get(), false);
  ASSERT_TRUE(nested_table.Ok());
  EXPECT_FALSE(nested_table.LastSectionWasStream());
}

TEST(CrossRefTableBoundsTest, OffsetsPastAnyFileFetchNothing) {
  // Offsets near the largest 64-bit number, or wrapping beyond it: counted
  // from a header that is not at 0, they must neither overflow nor read.
  for (const char* offset : {"9223372036854775807", "9223372036854775000", "99999999999999999999",
                             "18446744073709551615"}) {
    SCOPED_TRACE(offset);
    MiniPdf pdf;
    pdf.Raw("junk before the header\n");
    pdf.Object(1, "<< /Type /Catalog >>");
    const std::size_t at = pdf.Size();
    pdf.Raw(std::string("xref\n0 3\n0000000000 65535 f\r\n") + "0000000032 00000 n\r\n" + offset +
            " 00000 n\r\ntrailer\n<< /Size 3 /Root 1 0 R /Prev " + offset + " >>\n");
    pdf.StartXref(at);
    auto source = Source(pdf.Text());
    CrossRefTable table(source.get(), false);
    EXPECT_TRUE(table.Fetch(2, 0, 0).IsNull());
  }
}

TEST(CrossRefTableBoundsTest, StreamsWhoseLengthsLeadBackToTheirObjectEnd) {
  // Object 2 holds ten streams whose /Length is object 2 itself: every
  // length lookup fetches object 2 again, ten times over at every level.
  std::string streams;
  for (int i = 0; i < 10; ++i) streams += "<< /Length 2 0 R >>\nstream\nab\nendstream\n";
  MiniPdf pdf;
  pdf.Object(1, "<< /Type /Catalog >>");
  pdf.Object(2, "[ " + streams + "]");
  const std::size_t at = pdf.Size();
  pdf.Table(3, "/Root 1 0 R");
  pdf.StartXref(at);
  auto source = Source(pdf.Text());
  CrossRefTable table(source.get(), false);
  ASSERT_TRUE(table.Ok());
  const PdfObject object = table.Fetch(2, 0, 0);
  EXPECT_TRUE(object.IsArray());
  // The budget is per outermost fetch: the next one works as well.
  EXPECT_TRUE(table.Fetch(1, 0, 0).IsDict());
}

struct BoundCase {
  std::string section;  // after the objects; "@" stands for its own offset
  bool ok;
  const char* why;
};

TEST(CrossRefTableBoundsTest, EntryCountsAndRowShapes) {
  const auto stream_section = [](const std::string& dict, const std::string& rows) {
    return "9 0 obj\n<< /Type /XRef /Root 1 0 R " + dict + " /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
  };
  const std::string one_row = BigEndian(1, 1) + BigEndian(9, 2) + BigEndian(0, 1);
  const BoundCase cases[] = {
      {"xref\n8388607 0\ntrailer\n<< /Root 1 0 R >>\n", true, "subsection ending at the bound"},
      {"xref\n8388607 1\n0000000009 00000 n\r\ntrailer\n<< /Root 1 0 R >>\n", false,
       "subsection crossing the bound"},
      {"xref\n0 2000000000\n", false, "a count far beyond the file"},
      {"xref\n2147483647 2147483647\n", false, "first + count past 32 bits"},
      {"xref\n-1 1\n", false, "negative first"},
      {"xref\n0 1\n0000000000 65535 x\r\ntrailer\n<< /Root 1 0 R >>\n", false, "bad row kind"},
      {"xref\n0 1\n0000000000 65535 f\r\ntrailer\n[ /Root ]\n", false, "trailer not a dictionary"},
      {stream_section("/Size 8388607 /W [1 2 1] /Index [0 1]", one_row), true,
       "stream Size at the bound"},
      {stream_section("/Size 8388608 /W [1 2 1] /Index [0 1]", one_row), false,
       "stream Size past the bound"},
      {stream_section("/Size 1 /W [1 2 1] /Index [8388606 1]", one_row), true,
       "Index ending at the bound"},
      {stream_section("/Size 1 /W [1 2 1] /Index [8388607 1]", one_row), false,
       "Index crossing the bound"},
      {stream_section("/Size 10 /W [1 2 1] /Index [0 5000000 0 5000000]", one_row), false,
       "Index claiming more rows in all than the bound"},
      {stream_section("/Size 10 /W [0 0 0] /Index [0 1]", ""), false, "rows of no bytes"},
      {stream_section("/Size 1 /W [1 8 1]", BigEndian(1, 1) + BigEndian(9, 8) + BigEndian(0, 1)),
       true, "an eight-byte field"},
      {stream_section("/Size 1 /W [1 9 1]", BigEndian(1, 1) + BigEndian(9, 9) + BigEndian(0, 1)),
       false, "a field wider than 8 bytes"},
      {stream_section("/Size 10 /W [1 2]", one_row), false, "W too short"},
      {stream_section("/Size 10 /W [1 2 1] /Index [0 2]", one_row), false, "data too short"},
      {stream_section("/Size 10 /W [1 2 1] /Index [0 1]",
                      BigEndian(3, 1) + BigEndian(9, 2) + BigEndian(0, 1)),
       false, "row type 3"},
      {stream_section("/Size 10 /W [1 2 1] /Index [0 1 5]", one_row), true,
       "a trailing odd Index element is ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    MiniPdf pdf;
    pdf.Object(1, "<< /Type /Catalog >>");
    const std::size_t at = pdf.Size();
    pdf.Raw(c.section);
    pdf.StartXref(at);
    auto source = Source(pdf.Text());
    CrossRefTable table(source.get(), false);
    EXPECT_EQ(table.Ok(), c.ok);
    EXPECT_LE(table.Size(), CrossRefTable::kMaxEntries);
  }
}

}  // namespace
}  // namespace tv
