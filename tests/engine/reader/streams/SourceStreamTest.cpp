/*
 * Tests the streams at the bottom of a filter chain and the shared file under the file-backed
 * ones. FileDataStream reads a range of a SharedFile given by a start, a limit flag and a length.
 * SharedFile::ReadAt serves reads through a fixed number of kept windows of kWindowBytes each,
 * while Seek, Write and Tell serve a writer on the same handle. The tests check that ranges end
 * exactly where asked, that reads never move the writer's position and always see bytes written or
 * appended, and that memory and sub streams keep to their parent's bounds.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "engine/reader/streams/SharedFile.h"
#include "engine/reader/streams/SourceStream.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::MemoryStream;
using test::ReadAllByBlock;
using test::ReadAllByChar;
using test::TempFile;

// Byte i is '0' plus i mod 10, so each expected byte follows from its offset: offset 55 holds '5'.
std::string Digits(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + i % 10));
  return text;
}

// With limited false the length is not used: the range runs to the file's end, as the unlimited
// reads below show.
StreamHolder<FileDataStream> FileRange(const TempFile& file, std::int64_t start, bool limited,
                                       std::int64_t length) {
  return MakeStream<FileDataStream>(file.File(), start, limited, length, PdfObject::MakeNull());
}

TEST(FileDataStreamTest, LimitedRangesDeliverExactlyTheirLength) {
  const std::string content = Digits(1000);
  TempFile file(content);
  struct Case {
    std::int64_t start, length;
  };
  // Ranges ending inside a buffer load, on its end, spanning loads, empty,
  // and one that asks for more than the file holds.
  for (const Case c : {Case{0, 10}, Case{3, 256}, Case{250, 300}, Case{7, 0}, Case{990, 500}}) {
    // Case{990, 500} asks for 500 bytes from 990 and gets the 10 left; substr clamps the expected
    // text the same way.
    auto stream = FileRange(file, c.start, true, c.length);
    const std::string expected =
        content.substr(static_cast<std::size_t>(c.start), static_cast<std::size_t>(c.length));
    EXPECT_EQ(ReadAllByChar(*stream), expected) << c.start << "+" << c.length;
    EXPECT_EQ(ReadAllByBlock(*stream, 100), expected);
    // Once the range is used up, every further read gives -1.
    EXPECT_EQ(stream->GetChar(), -1);
  }
  auto unlimited = FileRange(file, 600, false, 0);
  EXPECT_EQ(ReadAllByBlock(*unlimited, 77), content.substr(600));
}

TEST(FileDataStreamTest, HugeLengthsDoNotOverflow) {
  TempFile file("abc");
  // Start plus length exceeds the 64-bit range, yet the range still stops at the file's end and
  // gives "bc".
  auto stream = FileRange(file, 1, true, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(ReadAllByChar(*stream), "bc");
  // A start far past the end reads nothing.
  auto far = FileRange(file, std::numeric_limits<std::int64_t>::max() - 2, true, 100);
  EXPECT_EQ(ReadAllByChar(*far), "");
}

TEST(FileDataStreamTest, PositionsAreFileOffsetsAndCountFromTheEnd) {
  TempFile file(Digits(60));
  auto stream = FileRange(file, 0, false, 0);
  stream->Reset();
  stream->SetPos(100, -1);  // further back than the file is long: offset 0
  EXPECT_EQ(stream->GetPos(), 0);
  EXPECT_EQ(stream->GetChar(), '0');
  // Five from the end of 60 bytes is offset 55, whose digit is '5'.
  stream->SetPos(5, -1);
  EXPECT_EQ(stream->GetPos(), 55);
  EXPECT_EQ(stream->GetChar(), '5');
  // Whence 0 counts from the start; reading one byte moves GetPos from 12 to 13.
  stream->SetPos(12, 0);
  EXPECT_EQ(stream->GetChar(), '2');
  EXPECT_EQ(stream->GetPos(), 13);
}

TEST(FileDataStreamTest, RangesOfOneFileReadIndependently) {
  const std::string content = Digits(2000);
  TempFile file(content);
  auto whole = FileRange(file, 0, false, 0);
  whole->Reset();
  std::string first;
  // whole stands at offset 300 when the nested range opens.
  for (int i = 0; i < 300; ++i) first.push_back(static_cast<char>(whole->GetChar()));
  {
    // A nested pass over another part of the file, as a stream object read
    // while the parser stands elsewhere.
    auto inner = whole->OpenRange(1500, true, 20, PdfObject::MakeNull());
    EXPECT_EQ(ReadAllByChar(*inner), content.substr(1500, 20));
    inner->Close();
  }
  // whole resumes at 300 as if the range had never been read, so the 600 bytes match the file's
  // start.
  for (int i = 0; i < 300; ++i) first.push_back(static_cast<char>(whole->GetChar()));
  EXPECT_EQ(first, content.substr(0, 600));
}

TEST(FileDataStreamTest, AdvanceStartMovesTheFirstByte) {
  TempFile file("%PDF-1.4 rest");
  auto stream = FileRange(file, 0, false, 0);
  // Five bytes skip "%PDF-", so reading begins at "1.4 rest" and StartOffset reports the new first
  // byte.
  stream->AdvanceStart(5);
  EXPECT_EQ(stream->StartOffset(), 5);
  EXPECT_EQ(ReadAllByChar(*stream), "1.4 rest");
}

TEST(SharedFileTest, NothingTouchesAClosedFile) {
  TempFile file("abcdef");
  auto stream = FileRange(file, 0, false, 0);
  stream->Reset();
  EXPECT_EQ(stream->GetChar(), 'a');
  // Once the shared file is closed every operation reports failure: reads give -1, Write 0 bytes,
  // Seek false and Size -1.
  EXPECT_TRUE(file.File()->Close());
  EXPECT_FALSE(file.File()->IsOpen());
  stream->SetPos(0, 0);
  EXPECT_EQ(stream->GetChar(), -1);
  EXPECT_EQ(file.File()->Write("x", 1), 0u);
  EXPECT_FALSE(file.File()->Seek(0, SEEK_SET));
  EXPECT_EQ(file.File()->Size(), -1);
  stream->Close();  // restoring a remembered position of a closed file is harmless
}

TEST(SharedFileTest, ReadsAfterAnAppendSeeTheFileAsItIs) {
  TempFile file("0123456789");
  auto stream = FileRange(file, 0, false, 0);
  stream->Reset();
  EXPECT_EQ(stream->GetChar(), '0');
  // The update writer appends through the same handle ...
  ASSERT_TRUE(file.File()->Seek(0, SEEK_END));
  EXPECT_EQ(file.File()->Write("ABC", 3), 3u);
  // ... and a later read goes back to where the stream stands.
  auto tail = stream->OpenRange(8, false, 0, PdfObject::MakeNull());
  EXPECT_EQ(ReadAllByChar(*tail), "89ABC");
  EXPECT_EQ(file.File()->Size(), 13);
}

TEST(SharedFileTest, ReadsThroughWindowsGiveTheFileAsItIs) {
  // More windows' worth of bytes than are kept, with no two windows alike.
  const std::size_t window = SharedFile::kWindowBytes;
  // Three windows more than are kept, plus 123 bytes so the last window is partial. Random bytes
  // make a read from the wrong window show.
  const std::size_t size = window * (SharedFile::kWindowCount + 3) + 123;
  std::string content(size, '\0');
  std::mt19937 random(5);
  for (char& c : content) c = static_cast<char>(random());
  TempFile file(content);
  SharedFile& shared = *file.File();
  struct Read {
    std::size_t offset, count;
  };
  // Within a window, across one or several window edges, up to and past the
  // end, and far back again after the kept windows were all replaced.
  const Read reads[] = {{0, 10},
                        {window - 3, 7},
                        {window * 2 - 1, window * 2 + 2},
                        {size - 50, 50},
                        {size - 50, 500},
                        {size, 10},
                        {size + window * 4, 10},
                        {5, window * (SharedFile::kWindowCount + 1)},
                        {window * 3 + 11, 99}};
  for (const Read& r : reads) {
    SCOPED_TRACE(testing::Message() << r.offset << "+" << r.count);
    std::string got(r.count, '\0');
    const std::size_t read =
        shared.ReadAt(static_cast<std::int64_t>(r.offset), got.data(), r.count);
    got.resize(read);
    // Reads starting at or past the end give no bytes; the others give what lies before the end,
    // as substr does.
    EXPECT_EQ(got, r.offset < size ? content.substr(r.offset, r.count) : "");
  }
}

TEST(SharedFileTest, ReadsNeverMoveWhereTheWriterWrites) {
  TempFile file("0123456789");
  SharedFile& shared = *file.File();
  // The writer stands at offset 4 before any stream reads.
  ASSERT_TRUE(shared.Seek(4, SEEK_SET));
  auto stream = FileRange(file, 0, false, 0);
  EXPECT_EQ(ReadAllByChar(*stream), "0123456789");
  // Two from the end of 10 bytes is offset 8.
  stream->SetPos(2, -1);
  EXPECT_EQ(stream->GetChar(), '8');
  // Reads through the stream left the handle at 4, so the write lands on offsets 4 and 5.
  EXPECT_EQ(shared.Tell(), 4);
  EXPECT_EQ(shared.Write("ab", 2), 2u);
  EXPECT_EQ(shared.Tell(), 6);
  // The next read sees the bytes written, not the window read before.
  auto again = FileRange(file, 0, false, 0);
  EXPECT_EQ(ReadAllByChar(*again), "0123ab6789");
  // Written at 6, where the last write left the handle; the next read of again shows it.
  EXPECT_EQ(shared.Write("!", 1), 1u);
  EXPECT_EQ(ReadAllByChar(*again), "0123ab!789");
}

// Writes into a later window, or appended at the end, leave the windows
// before them as they were, and every read still sees the file as it is.
TEST(SharedFileTest, WritesKeepTheWindowsBeforeThem) {
  const std::size_t window = SharedFile::kWindowBytes;
  // Two windows and ten bytes of the cyclic alphabet; the reads before the writes touch the first
  // two windows.
  std::string content(window * 2 + 10, 'a');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  TempFile file(content);
  SharedFile& shared = *file.File();
  const auto read = [&](std::size_t offset, std::size_t count) {
    std::string got(count, '\0');
    got.resize(shared.ReadAt(static_cast<std::int64_t>(offset), got.data(), count));
    return got;
  };
  EXPECT_EQ(read(0, 4), content.substr(0, 4));
  EXPECT_EQ(read(window + 5, 4), content.substr(window + 5, 4));
  // Overwrites two bytes inside the second window, which was read just before.
  ASSERT_TRUE(shared.Seek(static_cast<std::int64_t>(window + 6), SEEK_SET));
  EXPECT_EQ(shared.Write("XY", 2), 2u);
  content.replace(window + 6, 2, "XY");
  ASSERT_TRUE(shared.Seek(0, SEEK_END));
  EXPECT_EQ(shared.Write("tail", 4), 4u);
  content += "tail";
  EXPECT_EQ(read(window + 5, 4), content.substr(window + 5, 4));
  EXPECT_EQ(read(0, 4), content.substr(0, 4));
  // Asks for 20 bytes where only 8 remain, the last four of them the appended "tail".
  EXPECT_EQ(read(content.size() - 8, 20), content.substr(content.size() - 8));
  // Crosses from the untouched first window into the written one.
  EXPECT_EQ(read(window - 2, window + 20), content.substr(window - 2, window + 20));
}

TEST(DataStreamTest, ReadLineSplitsAtEveryLineEnd) {
  // CR LF counts as one line end, so no empty line comes between "ab" and "cd"; at the end of data
  // ReadLine returns nullptr.
  auto stream = MemoryStream("ab\r\ncd");
  char line[64];
  stream->Reset();
  EXPECT_STREQ(stream->ReadLine(line, sizeof line), "ab");
  EXPECT_STREQ(stream->ReadLine(line, sizeof line), "cd");
  EXPECT_EQ(stream->ReadLine(line, sizeof line), nullptr);

  auto lone_cr = MemoryStream("a\rx\r");
  lone_cr->Reset();
  EXPECT_STREQ(lone_cr->ReadLine(line, sizeof line), "a");
  EXPECT_STREQ(lone_cr->ReadLine(line, sizeof line), "x");  // CR then the end of data
  EXPECT_EQ(lone_cr->ReadLine(line, sizeof line), nullptr);

  auto long_line = MemoryStream("abcdef\n");
  long_line->Reset();
  EXPECT_STREQ(long_line->ReadLine(line, 1), "");  // size 1: empty, nothing consumed
  // Size 4 leaves room for three bytes and the terminator; the rest of the line comes with the
  // next call.
  EXPECT_STREQ(long_line->ReadLine(line, 4), "abc");
  EXPECT_STREQ(long_line->ReadLine(line, 4), "def");
  EXPECT_EQ(long_line->ReadLine(line, -1), nullptr);
}

TEST(MemoryDataStreamTest, RangesStayInsideTheParent) {
  const std::string bytes = "0123456789";
  // The parent covers bytes 2..7 of the buffer. OpenRange offsets index the whole buffer and are
  // clamped to the parent: offset 4 starts at '4', and a length of 100 from 5 stops at '7'. Offset
  // 0 starts at the parent's '2', and a negative length reads to the parent's end.
  auto parent = MakeStream<MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(bytes.data()), 2,
                                             6, PdfObject::MakeNull());  // "234567"
  EXPECT_EQ(ReadAllByChar(*parent), "234567");
  auto unlimited = parent->OpenRange(4, false, 0, PdfObject::MakeNull());
  EXPECT_EQ(ReadAllByChar(*unlimited), "4567");
  auto too_long = parent->OpenRange(5, true, 100, PdfObject::MakeNull());
  EXPECT_EQ(ReadAllByBlock(*too_long), "567");
  // Opened past the parent's end: empty, no byte outside the parent is read.
  auto past_end = parent->OpenRange(50, true, 5, PdfObject::MakeNull());
  EXPECT_EQ(ReadAllByChar(*past_end), "");
  auto before_start = parent->OpenRange(0, true, 3, PdfObject::MakeNull());
  EXPECT_EQ(ReadAllByChar(*before_start), "234");
  auto negative = parent->OpenRange(3, true, -7, PdfObject::MakeNull());
  EXPECT_EQ(ReadAllByChar(*negative), "34567");
}

TEST(MemoryDataStreamTest, SetPositionStopsAtTheRangeEnds) {
  auto stream = MemoryStream("abcdef");
  stream->Reset();
  // Offsets beyond the range clamp: 100 from the start stands at 6, the end, and 100 from the end
  // stands at 0.
  stream->SetPos(100, 0);
  EXPECT_EQ(stream->GetPos(), 6);
  EXPECT_EQ(stream->GetChar(), -1);
  stream->SetPos(2, -1);
  EXPECT_EQ(stream->GetChar(), 'e');
  stream->SetPos(100, -1);
  EXPECT_EQ(stream->GetChar(), 'a');
  // A zero-length block read with no buffer returns 0.
  EXPECT_EQ(stream->ReadBlock(nullptr, 0), 0);
}

TEST(SourceStreamTest, AnswerTheChainQuestionsThemselves) {
  auto plain = MemoryStream("x");
  // A stream with no filter answers each chain question with itself: no dictionary, itself as
  // bottom and encoded source, MayHoldBinary echoing its argument, and a present but empty
  // PostScript text.
  EXPECT_EQ(plain->GetStreamDict(), nullptr);
  EXPECT_EQ(plain->GetBottomStream(), plain.get());
  EXPECT_EQ(plain->GetEncodedSource(), plain.get());
  EXPECT_TRUE(plain->MayHoldBinary(true));
  EXPECT_FALSE(plain->MayHoldBinary(false));
  const auto text = plain->GetPostScriptFilter(3, "  ");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->Length(), 0);
  EXPECT_EQ(plain->GetKind(), kStreamOther);

  PdfObject dict = test::Dict({{"Length", PdfObject::MakeInt(1)}});
  auto with_dict = MemoryStream("x", dict);
  EXPECT_EQ(with_dict->GetStreamDict(), dict.GetDict());
}

TEST(SubDataStreamTest, NeverReadsPastItsLimit) {
  auto source = MemoryStream("abcdefgh");
  source->Reset();
  const auto read_mixed = [&](int mode) {
    // Each call opens a new sub stream of at most 3 bytes where the shared source stands. The
    // three calls therefore get successive thirds, and the last gets only the two bytes left.
    auto sub = MakeStream<SubDataStream>(source.get(), PdfObject::MakeNull(), true, 3);
    std::string out;
    std::uint8_t block[8];
    if (mode == 0) {
      for (int c = sub->GetChar(); c >= 0; c = sub->GetChar()) out.push_back(static_cast<char>(c));
    } else if (mode == 1) {
      const std::int32_t n = sub->ReadBlock(block, 8);
      out.assign(reinterpret_cast<char*>(block), static_cast<std::size_t>(n));
    } else {
      out.push_back(static_cast<char>(sub->GetChar()));
      const std::int32_t n = sub->ReadBlock(block, 8);
      out.append(reinterpret_cast<char*>(block), static_cast<std::size_t>(n));
    }
    // Past the limit GetChar and PeekChar give -1, and a sub stream opens no range of its own.
    EXPECT_EQ(sub->GetChar(), -1);
    EXPECT_EQ(sub->PeekChar(), -1);
    EXPECT_EQ(sub->GetKind(), kStreamOther);
    EXPECT_EQ(sub->OpenRange(0, true, 1, PdfObject::MakeNull()), nullptr);
    return out;
  };
  EXPECT_EQ(read_mixed(0), "abc");
  EXPECT_EQ(read_mixed(1), "def");
  EXPECT_EQ(read_mixed(2), "gh");
  // All eight source bytes went to the three sub streams, leaving the source at its end.
  EXPECT_EQ(source->GetChar(), -1);
}

}  // namespace
}  // namespace tv
