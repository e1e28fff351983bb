/*
 * Runs the JBIG2 filter. Reset frees earlier work, then decodes the globals stream into
 * globalSegments_ and the filter's own source into segments_. It does this through ReadStream,
 * which points the arithmetic, Huffman and MMR readers at one stream before ReadSegments reads
 * segment headers and dispatches on their type. Decoded segments are stored in whichever list is
 * being read, and later segments look them up by number, globals first. After Reset, GetChar,
 * PeekChar and ReadBlock serve the page bitmap's bytes inverted. Fail stops the segment loop after
 * the current segment, and the page as decoded so far is served.
 */
#include "engine/decoders/jbig2/Jbig2FilterStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/decoders/jbig2/Jbig2Messages.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfDict.h"

namespace tv {
namespace {

// Set while a JBIG2 stream of this thread decodes: a globals stream whose own
// filters lead back into a JBIG2 decode reads as empty instead of recursing.
thread_local int jbig2DecodeDepth = 0;

// Raises the thread's decode depth for one scope and lowers it on every exit from Reset, early
// returns included.
class DecodeDepthGuard {
 public:
  DecodeDepthGuard() { ++jbig2DecodeDepth; }
  ~DecodeDepthGuard() { --jbig2DecodeDepth; }
  DecodeDepthGuard(const DecodeDepthGuard&) = delete;
  DecodeDepthGuard& operator=(const DecodeDepthGuard&) = delete;
};

// A segment reader may leave at most this many bytes of its declared length
// unread; more means the header or the data are damaged.
constexpr std::int64_t kMaxUnreadSegmentBytes = 65536;

// Types 4 to 7 and 20 to 43 draw on a page, so ReadSegments fails on them when no page information
// has been read yet.
bool IsRegionType(int type) { return (type >= 4 && type <= 7) || (type >= 20 && type <= 43); }

}  // namespace

Jbig2FilterStream::Jbig2FilterStream(StreamPtr source, PdfObject globals)
    : DecodeStream(std::move(source)),
      globals_(std::move(globals)),
      genericContexts_(std::make_unique<MqContextTable>(2)),
      refinementContexts_(std::make_unique<MqContextTable>(2)),
      iaid_(std::make_unique<MqContextTable>(2)) {}

Jbig2FilterStream::~Jbig2FilterStream() { FreeWork(); }

// A params value that is not a dictionary leaves globals as a default PdfObject, which Reset
// ignores because it is not a stream.
StreamPtr Jbig2FilterStream::Create(StreamPtr source, const PdfObject& params) {
  PdfObject globals;
  if (params.IsDict()) globals = params.GetDict()->Lookup("JBIG2Globals");
  return MakeStream<Jbig2FilterStream>(std::move(source), std::move(globals));
}

// The output pointers are nulled along with the page, so GetChar and ReadBlock return end of data
// instead of reading freed memory.
void Jbig2FilterStream::FreeWork() {
  outputPosition_ = nullptr;
  outputEnd_ = nullptr;
  page_.reset();
  segments_.clear();
  globalSegments_.clear();
}

void Jbig2FilterStream::Close() {
  FreeWork();
  DecodeStream::Close();
}

void Jbig2FilterStream::Reset() {
  FreeWork();
  pageWidth_ = pageHeight_ = currentPageHeight_ = 0;
  // A nested decode reached through the globals' own filters ends here with no page, so it serves
  // no bytes instead of recursing.
  if (jbig2DecodeDepth > 0) return;  // reached again through the globals: empty
  DecodeDepthGuard guard;
  // The globals are decoded first so that the page's segments can refer to them by number.
  if (globals_.IsStream() && globals_.GetStream() != nullptr) {
    DataStream& globals = *globals_.GetStream();
    globals.Reset();
    ReadStream(globals, globalSegments_);
    globals.Close();
  }
  Source().Reset();
  ReadStream(Source(), segments_);
  if (page_) {
    outputPosition_ = page_->Data();
    // The output range covers the rows only, not the zero byte the bitmap keeps after its last
    // row.
    outputEnd_ =
        page_->Data() + static_cast<std::ptrdiff_t>(page_->Height()) * page_->BytesPerRow();
  }
}

// Every reader is restarted on the new stream so that no bit state carries over from the globals.
// stopReading_ is cleared so that a failure in the globals still lets the page's own data be read.
void Jbig2FilterStream::ReadStream(DataStream& stream, SegmentList& list) {
  currentList_ = &list;
  currentStream_ = &stream;
  arithmetic_.source = &stream;
  arithmetic_.remainingLength = 0;
  arithmetic_.limited = false;
  huffman_.source = &stream;
  huffman_.Start();
  mmr_.source = &stream;
  mmr_.Reset();
  stopReading_ = false;
  ReadSegments();
}

int Jbig2FilterStream::GetChar() {
  if (outputPosition_ == nullptr || outputPosition_ >= outputEnd_) return -1;
  // The XOR turns JBIG2's 1 = black into 1 = white. Padding bits, which are kept at 0, come out as
  // 1.
  return *outputPosition_++ ^ 0xFF;
}

int Jbig2FilterStream::PeekChar() {
  if (outputPosition_ == nullptr || outputPosition_ >= outputEnd_) return -1;
  return *outputPosition_ ^ 0xFF;
}

std::int32_t Jbig2FilterStream::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
  // A count below 1 returns 0, never -1. For example, with 10 bytes left and count 64, this call
  // returns 10 and the next returns 0.
  if (count < 1 || outputPosition_ == nullptr) return 0;
  const auto left =
      static_cast<std::int32_t>(std::min<std::ptrdiff_t>(outputEnd_ - outputPosition_, count));
  for (std::int32_t i = 0; i < left; ++i)
    buffer[i] = static_cast<std::uint8_t>(outputPosition_[i] ^ 0xFF);
  outputPosition_ += left;
  return left;
}

// ---------------------------------------------------------------- fields

bool Jbig2FilterStream::ReadU8(std::uint32_t& out) {
  const int byte = currentStream_->GetChar();
  if (byte < 0) return false;
  out = static_cast<std::uint32_t>(byte);
  // Only bytes read through here are counted; ReadSegments adds the decoders' own counters to
  // check a segment's length.
  ++byteCounter_;
  return true;
}

// ---------------------------------------------------------------- segments

Jbig2StoredSegment* Jbig2FilterStream::FindSegment(std::uint32_t number) {
  // Globals are searched first, so a page segment that reuses a global's number is shadowed by it.
  for (SegmentList* list : {&globalSegments_, &segments_}) {
    for (const auto& segment : *list) {
      if (segment->SegmentNumber() == number) return segment.get();
    }
  }
  return nullptr;
}

void Jbig2FilterStream::DiscardSegment(std::uint32_t number) {
  // Only the first match is erased, globals before page segments.
  for (SegmentList* list : {&globalSegments_, &segments_}) {
    const auto found = std::find_if(list->begin(), list->end(), [number](const auto& segment) {
      return segment->SegmentNumber() == number;
    });
    if (found != list->end()) {
      list->erase(found);
      return;
    }
  }
}

void Jbig2FilterStream::Fail(std::string_view text) {
  ReportEngineError(kErrSyntaxError, GetPos(), text);
  stopReading_ = true;
}

bool Jbig2FilterStream::ArithmeticExhausted() {
  // Only the first exhaustion is reported; once stopReading_ is set, later checks return true
  // silently.
  if (!arithmetic_.Exhausted()) return false;
  if (!stopReading_) Fail(kJbig2MsgUnexpectedEof);
  return true;
}

bool Jbig2FilterStream::HuffmanExhausted() {
  if (!huffman_.Exhausted()) return false;
  if (!stopReading_) Fail(kJbig2MsgUnexpectedEof);
  return true;
}

Jbig2BitImagePtr Jbig2FilterStream::NewBitmap(std::int64_t width, std::int64_t height) {
  // Bitmaps are charged to this stream's budget_, so null means either an impossible size or that
  // the stream's live bitmaps would pass their byte bound.
  Jbig2BitImagePtr bitmap = Jbig2BitImage::Create(0, width, height, &budget_);
  if (!bitmap) ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBitmapTooLarge);
  return bitmap;
}

void Jbig2FilterStream::GrowPage(std::int64_t bottom) {
  // Only a page of unknown height grows. For example, a page started at 64 rows that gets a region
  // at y 60 of height 20 grows to 80 rows of the default pixel.
  if (page_ && pageHeight_ == kJbig2PageHeightUnknown && bottom > currentPageHeight_) {
    page_->ExpandHeight(bottom, pageDefaultPixel_);
  }
}

void Jbig2FilterStream::DrawOnPage(const Jbig2BitImage& region, std::int64_t x, std::int64_t y,
                                   int combination) {
  GrowPage(y + region.Height());
  if (page_) page_->Combine(region, x, y, combination);
}

bool Jbig2FilterStream::ReadSegmentHeader(std::uint32_t& number, int& type, ReferredList& referred,
                                          std::uint32_t& length) {
  std::uint32_t flags, countByte, pageAssociation;
  if (!ReadU8(flags) || !ReadU8(countByte)) return false;
  type = static_cast<int>(flags & 0x3F);
  // The top three bits give the number of referred segments, and 7 selects the long form.
  std::uint32_t count = countByte >> 5;
  if (count == 7) {
    std::uint32_t rest = 0;
    for (int i = 0; i < 3; ++i) {
      std::uint32_t byte;
      if (!ReadU8(byte)) return false;
      rest = (rest << 8) | byte;
    }
    // The long form keeps the low 29 bits of four bytes: 0xE0 00 00 05 gives 5. The retention
    // bytes that follow number (5 + 8) / 8 = 1.
    count = ((countByte << 24) | rest) & 0x1FFFFFFF;
    // The retention flags, one bit per referred segment and one for this one.
    for (std::uint32_t i = 0; i < (count + 8) / 8; ++i) {
      std::uint32_t byte;
      if (!ReadU8(byte)) return false;
    }
  }
  // The numbers are read one by one, so the list never holds more entries
  // than the data have bytes.
  referred.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t value;
    // The width of each referred number depends on this segment's number: one byte up to 256, two
    // up to 65536, otherwise four.
    const bool read = number <= 256     ? ReadU8(value)
                      : number <= 65536 ? ReadU16(value)
                                        : ReadU32(value);
    if (!read) return false;
    referred.push_back(value);
  }
  // Flag 0x40 selects a four-byte page association instead of one byte.
  if (!((flags & 0x40) ? ReadU32(pageAssociation) : ReadU8(pageAssociation))) return false;
  return ReadU32(length);
}

void Jbig2FilterStream::ReadSegments() {
  ReferredList referred;
  while (!stopReading_) {
    std::uint32_t number;
    // Running out of data between segments ends the loop without a report.
    if (!ReadU32(number)) return;  // the normal end of the data
    int type = 0;
    std::uint32_t length = 0;
    if (!ReadSegmentHeader(number, type, referred, length)) {
      Fail(kJbig2MsgUnexpectedEof);
      return;
    }
    if (!page_ && IsRegionType(type)) {
      Fail(kJbig2MsgNoPageInfo);
      return;
    }
    // The counters are zeroed so that consumed measures only this segment's data.
    byteCounter_ = 0;
    arithmetic_.byteCounter = 0;
    huffman_.byteCounter = 0;
    mmr_.runningByteCount = 0;

    switch (type) {
      case 0:
        // A failed symbol dictionary ends all reading of this stream.
        if (!DecodeSymbolDictionary(number, referred)) return;
        break;
      case 4:
      case 6:
      case 7:
        // type != 4 means immediate: types 6 and 7 draw on the page, while type 4 is stored.
        DecodeTextRegion(number, type != 4, referred);
        break;
      case 16:
        DecodePatternDictionary(number, length);
        break;
      case 20:
      case 22:
      case 23:
        DecodeHalftoneRegion(number, type != 20, referred);
        break;
      case 36:
      case 38:
      case 39:
        DecodeGenericRegion(number, type != 36, length);
        break;
      case 40:
      case 42:
      case 43:
        DecodeRefinementRegion(number, type != 40, referred);
        break;
      case 48:
        ReadPageInformation(length);
        break;
      case 50:
      case 52:
      case 62:
        SkipSegmentData(length);
        break;
      case 53:
        ReadCodeTable(number, length);
        break;
      default: {
        ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgUnknownSegment);
        // An unknown segment's data are skipped byte by byte so that the next header is found.
        for (std::uint32_t i = 0; i < length; ++i) {
          std::uint32_t byte;
          if (!ReadU8(byte)) {
            Fail(kJbig2MsgUnexpectedEof);
            return;
          }
        }
        break;
      }
    }
    // An immediate generic region with an all-ones (unknown) length skips the length check.
    if (type == 38 && length == 0xFFFFFFFF) continue;
    const std::int64_t consumed =
        byteCounter_ + arithmetic_.byteCounter + huffman_.byteCounter + mmr_.runningByteCount;
    // For example, length 100 with 120 consumed fails, and so does length 70000 with 100 consumed,
    // since 69900 bytes would be left unread.
    if (consumed > length || length - consumed > kMaxUnreadSegmentBytes) {
      if (!stopReading_) Fail(kJbig2MsgBadSegmentLength);
      return;
    }
    // The unread remainder is skipped, and the skip stops quietly at the end of data.
    for (std::int64_t i = consumed; i < length; ++i) {
      if (currentStream_->GetChar() < 0) break;
    }
  }
}

void Jbig2FilterStream::SkipSegmentData(std::uint32_t length) {
  for (std::uint32_t i = 0; i < length; ++i) {
    std::uint32_t byte;
    if (!ReadU8(byte)) return;
  }
}

void Jbig2FilterStream::ReadPageInformation(std::uint32_t /*length*/) {
  std::uint32_t width, height, xResolution, yResolution, flags, striping;
  if (!ReadU32(width) || !ReadU32(height) || !ReadU32(xResolution) || !ReadU32(yResolution) ||
      !ReadU8(flags) || !ReadU16(striping)) {
    Fail(kJbig2MsgUnexpectedEof);
    return;
  }
  // The old page is freed before the new one is made, so both never exist at once.
  page_.reset();
  pageWidth_ = width;
  pageHeight_ = height;
  pageDefaultPixel_ = static_cast<int>((flags >> 2) & 1);
  pageDefaultCombination_ = static_cast<int>((flags >> 3) & 3);
  // With an unknown height, the low 15 bits of striping set the starting height (0x8040 gives 64
  // rows), and GrowPage extends the page later.
  currentPageHeight_ = height == kJbig2PageHeightUnknown ? (striping & 0x7FFF) : height;
  page_ = NewBitmap(width, currentPageHeight_);
  // Create returns a blank bitmap, so a default pixel of 1 needs an explicit fill.
  if (page_ && pageDefaultPixel_) page_->ClearToOne();
}

void Jbig2FilterStream::ReadCodeTable(std::uint32_t number, std::uint32_t /*length*/) {
  std::uint32_t flags;
  std::int32_t lowest, highest;
  if (!ReadU8(flags) || !ReadS32(lowest) || !ReadS32(highest)) {
    Fail(kJbig2MsgUnexpectedEof);
    return;
  }
  huffman_.Start();
  std::vector<Jbig2HuffmanLine> lines;
  if (!ReadJbig2CodeTableLines(huffman_, flags, lowest, highest, lines)) {
    // Running out of data stops reading, but a malformed table is only reported and the following
    // segments are still read.
    if (huffman_.Exhausted()) {
      Fail(kJbig2MsgUnexpectedEof);
    } else {
      ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBadCodeTable);
    }
    return;
  }
  StoreSegment(std::make_unique<Jbig2HuffmanTableSegment>(number, std::move(lines)));
}

}  // namespace tv
