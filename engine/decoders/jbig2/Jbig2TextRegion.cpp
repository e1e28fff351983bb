// Symbol dictionaries and text regions: symbols decoded height class by
// height class, and text regions that place them strip by strip.
#include <algorithm>
#include <bit>

#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "engine/decoders/jbig2/Jbig2Messages.h"
#include "engine/reader/EngineError.h"

namespace tv {
namespace {

// Positions along and across strips are kept within this bound, far outside
// any bitmap, so that hostile deltas cannot overflow them.
constexpr std::int64_t kMaxPosition = std::int64_t{1} << 40;

// Keeps a position within plus or minus 2^40.
std::int64_t ClampPosition(std::int64_t value) {
  return std::clamp(value, -kMaxPosition, kMaxPosition);
}

// The number of bits that tell count symbols apart.
int SymbolCodeLength(std::uint64_t count, bool huffman) {
  // For example, 5 symbols need bit_width(4) = 3 bits. With one symbol or none, Huffman still
  // reads 1 bit and arithmetic coding reads 0.
  if (count <= 1) return huffman ? 1 : 0;
  return std::bit_width(count - 1);
}

const Jbig2HuffmanLine* Standard(int number) { return Jbig2StandardTable(number); }

// Takes the next custom table of the list, or null when none is left.
const Jbig2HuffmanLine* NextCustom(const std::vector<const Jbig2HuffmanTableSegment*>& tables,
                                   std::size_t& next) {
  // The index advances only when a table is taken, so successive calls hand out the tables in
  // referral order.
  if (next >= tables.size()) return nullptr;
  return tables[next++]->Lines();
}

}  // namespace

void Jbig2FilterStream::ResetIntegerContexts(int symbolCodeLength) {
  for (MqContextTable* table : {&iadh_, &iadw_, &iaex_, &iaai_, &iadt_, &iait_, &iafs_, &iads_,
                                &iardx_, &iardy_, &iardw_, &iardh_, &iari_}) {
    table->Reset();
  }
  // The IAID table has 2^(length + 1) entries, for example 16 for a 3-bit code. It is reallocated
  // only when that size changes.
  const std::int32_t size = std::int32_t{1} << (symbolCodeLength + 1);
  if (iaid_->Size() == size) {
    iaid_->Reset();
  } else {
    iaid_ = std::make_unique<MqContextTable>(size);
  }
}

bool Jbig2FilterStream::DecodeTextInteger(const Jbig2TextRegionParams& params,
                                          const Jbig2HuffmanLine* table, MqContextTable& contexts,
                                          std::int32_t& out) {
  // Returns the decoder's success flag; callers take false as the out-of-band value, for example
  // the end of a strip.
  return params.huffman ? huffman_.DecodeValue(out, table)
                        : arithmetic_.DecodeInteger(out, contexts);
}

// ---------------------------------------------------------------- text bitmap

Jbig2BitImagePtr Jbig2FilterStream::DecodeTextRegionBitmap(const Jbig2TextRegionParams& params) {
  // For example, logStripSize 2 gives strips of 4 rows.
  const std::int64_t stripSize = std::int64_t{1} << params.logStripSize;
  Jbig2BitImagePtr bitmap = NewBitmap(params.width, params.height);
  if (!bitmap) return nullptr;
  // With defaultPixel set, the region starts all ones and symbols are combined onto that.
  if (params.defaultPixel) bitmap->ClearToOne();
  auto exhausted = [&] { return params.huffman ? HuffmanExhausted() : ArithmeticExhausted(); };

  std::int32_t deltaT = 0;
  DecodeTextInteger(params, params.deltaTTable, iadt_, deltaT);
  // The first delta sets the starting strip negated. For example, deltaT 3 with strip size 4 gives
  // -12, which the first strip's delta then moves from.
  std::int64_t stripT = -(std::int64_t{deltaT} * stripSize);
  std::int64_t firstS = 0;
  std::uint32_t instances = 0;
  while (instances < params.instanceCount) {
    // On exhausted input the partly drawn bitmap is returned, not null.
    if (exhausted()) return bitmap;
    DecodeTextInteger(params, params.deltaTTable, iadt_, deltaT);
    stripT = ClampPosition(stripT + std::int64_t{deltaT} * stripSize);
    std::int32_t deltaFirstS = 0;
    DecodeTextInteger(params, params.firstSTable, iafs_, deltaFirstS);
    // The first S of each strip adds to the previous strip's first S, not to the last S reached.
    firstS = ClampPosition(firstS + deltaFirstS);
    std::int64_t currentS = firstS;
    for (;;) {
      if (exhausted()) return bitmap;
      std::int32_t currentT = 0;
      // With strip size 1 the in-strip T is always 0 and nothing is read; Huffman reads it as
      // logStripSize raw bits.
      if (stripSize != 1) {
        if (params.huffman) {
          currentT = static_cast<std::int32_t>(huffman_.ReadBits(params.logStripSize));
        } else {
          arithmetic_.DecodeInteger(currentT, iait_);
        }
      }
      const std::int64_t t = stripT + currentT;

      std::uint32_t id;
      if (!params.huffman) {
        id = arithmetic_.DecodeSymbolId(params.symbolCodeLength, *iaid_);
      } else if (params.symbolCodeTable != nullptr) {
        std::int32_t value = -1;
        huffman_.DecodeValue(value, params.symbolCodeTable);
        id = static_cast<std::uint32_t>(value);
      } else {
        id = huffman_.ReadBits(params.symbolCodeLength);
      }

      // An unknown or null symbol is reported but still counts as an instance, and decoding
      // carries on.
      const Jbig2BitImage* symbol = id < params.symbolCount ? params.symbols[id] : nullptr;
      if (symbol == nullptr) {
        ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgInvalidSymbolNumber);
      } else {
        Jbig2BitImagePtr refined;
        std::int32_t refine = 0;
        if (params.refine) {
          if (params.huffman) {
            refine = static_cast<std::int32_t>(huffman_.ReadBit());
          } else {
            arithmetic_.DecodeInteger(refine, iari_);
          }
        }
        if (refine) {
          std::int32_t rdw = 0, rdh = 0, rdx = 0, rdy = 0;
          if (params.huffman) {
            huffman_.DecodeValue(rdw, params.refinementWidthTable);
            huffman_.DecodeValue(rdh, params.refinementHeightTable);
            huffman_.DecodeValue(rdx, params.refinementDxTable);
            huffman_.DecodeValue(rdy, params.refinementDyTable);
            std::int32_t size = 0;
            huffman_.DecodeValue(size, params.refinementSizeTable);
            StartHuffmanRefinementData(size);
          } else {
            arithmetic_.DecodeInteger(rdw, iardw_);
            arithmetic_.DecodeInteger(rdh, iardh_);
            arithmetic_.DecodeInteger(rdx, iardx_);
            arithmetic_.DecodeInteger(rdy, iardy_);
          }
          // The refined bitmap is the symbol's size plus rdw and rdh. Its reference is shifted by
          // half the size change, rounding down, so rdw = -3 adds -2 to rdx.
          refined = DecodeRefinementBitmap(
              std::int64_t{symbol->Width()} + rdw, std::int64_t{symbol->Height()} + rdh,
              params.refinementTemplate, false, *symbol, std::int64_t{rdx} + (rdw >> 1),
              std::int64_t{rdy} + (rdh >> 1), params.refinementAtX, params.refinementAtY);
          if (params.huffman) EndHuffmanRefinementData();
          // If refinement yields null, the instance is skipped but still counted.
          symbol = refined.get();
        }
        if (symbol != nullptr) {
          const std::int64_t w = symbol->Width();
          const std::int64_t h = symbol->Height();
          // Corners 1 and 3 anchor the top edge and 0 and 1 the left edge. A bottom anchor places
          // the symbol at t - h + 1; for example, h 10 at t 20 starts at row 11.
          const bool top = params.referenceCorner == 1 || params.referenceCorner == 3;
          const bool left = params.referenceCorner == 0 || params.referenceCorner == 1;
          if (!params.transposed) {
            bitmap->Combine(*symbol, currentS, top ? t : t - h + 1, params.combination);
            // S advances by the symbol's extent less one; sOffset and the next delta S supply the
            // rest of the gap.
            currentS = ClampPosition(currentS + w - 1);
          } else {
            bitmap->Combine(*symbol, left ? t : t - w + 1, currentS, params.combination);
            currentS = ClampPosition(currentS + h - 1);
          }
        }
      }

      ++instances;
      std::int32_t deltaS = 0;
      if (!DecodeTextInteger(params, params.deltaSTable, iads_, deltaS)) break;  // end of strip
      // Once all instances are placed, decoding stops without reading further values.
      if (instances >= params.instanceCount) return bitmap;
      currentS = ClampPosition(currentS + params.sOffset + deltaS);
    }
  }
  return bitmap;
}

// ---------------------------------------------------------------- text region

bool Jbig2FilterStream::ReadSymbolCodeTable(std::uint32_t symbolCount,
                                            std::vector<Jbig2HuffmanLine>& lines) {
  huffman_.Reset();
  // The run-code table: code lengths 0 to 31, then repeats of the previous
  // length (3 to 6), of zeros (3 to 10) and of zeros (11 to 138).
  Jbig2HuffmanLine runCodes[36];
  // Each of the 35 run codes has a 4-bit prefix length. Entry 32 decodes 259 plus 2 bits (259 to
  // 262, repeating the previous length 3 to 6 times). Entry 33 gives 515 plus 3 bits (3 to 10
  // zeros), and entry 34 gives 523 plus 7 bits (11 to 138 zeros).
  for (int i = 0; i < 35; ++i) {
    runCodes[i].prefixLength = huffman_.ReadBits(4);
    runCodes[i].value = i < 32 ? i : i == 32 ? 259 : i == 33 ? 515 : 523;
    runCodes[i].rangeLength = i < 32 ? 0 : i == 32 ? 2 : i == 33 ? 3 : 7;
  }
  runCodes[35] = Jbig2HuffmanLine{0, 0, kJbig2HuffmanEnd, 0};
  BuildHuffmanCodes(runCodes, 35);

  // One line per symbol plus the terminating line, which BuildHuffmanCodes is not counted over.
  lines.assign(symbolCount + std::size_t{1}, Jbig2HuffmanLine{});
  for (std::uint32_t i = 0; i < symbolCount;) {
    if (HuffmanExhausted()) return false;
    std::int32_t value;
    if (!huffman_.DecodeValue(value, runCodes)) {
      Fail(kJbig2MsgUnexpectedEof);
      return false;
    }
    std::uint32_t repeat = 1;
    std::uint32_t length = 0;
    // Values below 257 are code lengths, 257 to 512 repeat the previous length value - 256 times,
    // and higher values give value - 512 zero lengths.
    if (value < 257) {
      length = static_cast<std::uint32_t>(value);
    } else if (value <= 512) {
      repeat = static_cast<std::uint32_t>(value - 256);
      length = i > 0 ? lines[i - 1].prefixLength : 0;  // nothing to repeat yet: 0
    } else {
      repeat = static_cast<std::uint32_t>(value - 512);
    }
    // A repeat that runs past the last symbol is cut off at symbolCount.
    for (; repeat > 0 && i < symbolCount; --repeat, ++i) {
      lines[i] = Jbig2HuffmanLine{static_cast<std::int32_t>(i), length, 0, 0};
    }
  }
  lines[symbolCount] = Jbig2HuffmanLine{0, 0, kJbig2HuffmanEnd, 0};
  BuildHuffmanCodes(lines.data(), symbolCount);
  huffman_.Reset();
  return true;
}

// Reads a text region segment header, gathers symbols and custom tables from the referred
// segments, and prepares the chosen decoder. It then decodes the bitmap and either draws it on the
// page or stores it under its segment number.
void Jbig2FilterStream::DecodeTextRegion(std::uint32_t number, bool immediate,
                                         const ReferredList& referred) {
  std::uint32_t width, height, x, y, regionFlags, flags, huffmanFlags = 0, instanceCount;
  if (!ReadU32(width) || !ReadU32(height) || !ReadU32(x) || !ReadU32(y) || !ReadU8(regionFlags) ||
      !ReadU16(flags)) {
    Fail(kJbig2MsgUnexpectedEof);
    return;
  }
  Jbig2TextRegionParams params;
  params.huffman = (flags & 1) != 0;
  params.refine = (flags & 2) != 0;
  params.logStripSize = static_cast<int>((flags >> 2) & 3);
  params.referenceCorner = static_cast<int>((flags >> 4) & 3);
  params.transposed = (flags & 0x40) != 0;
  params.combination = static_cast<int>((flags >> 7) & 3);
  params.defaultPixel = static_cast<int>((flags >> 9) & 1);
  params.sOffset = static_cast<std::int32_t>((flags >> 10) & 0x1F);
  // The 5-bit field is two's complement; for example, 0x1F becomes -1 and 0x10 becomes -16.
  if (params.sOffset & 0x10) params.sOffset -= 0x20;
  params.refinementTemplate = static_cast<int>((flags >> 15) & 1);
  if (params.huffman && !ReadU16(huffmanFlags)) {
    Fail(kJbig2MsgUnexpectedEof);
    return;
  }
  if (params.refine && params.refinementTemplate == 0) {
    for (int i = 0; i < 2; ++i) {
      if (!ReadS8(params.refinementAtX[i]) || !ReadS8(params.refinementAtY[i])) {
        Fail(kJbig2MsgUnexpectedEof);
        return;
      }
    }
  }
  if (!ReadU32(instanceCount)) {
    Fail(kJbig2MsgUnexpectedEof);
    return;
  }
  params.instanceCount = instanceCount;
  params.width = width;
  params.height = height;

  std::vector<const Jbig2BitImage*> symbols;
  std::vector<const Jbig2HuffmanTableSegment*> customTables;
  for (const std::uint32_t reference : referred) {
    const Jbig2StoredSegment* segment = FindSegment(reference);
    // Unlike a symbol dictionary, a text region stops at a referred segment it cannot find.
    if (segment == nullptr) {
      ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgBadTextReference);
      return;
    }
    if (segment->GetKind() == kJbig2KindSymbolSet) {
      const auto& set = static_cast<const Jbig2SymbolSet&>(*segment);
      if (symbols.size() + set.Count() > kJbig2MaxSymbols) {
        ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgTooManyTextSymbols);
        return;
      }
      // Null symbol entries are kept so that ids stay aligned; they are reported per instance
      // during decoding.
      for (const auto& symbol : set.symbols) symbols.push_back(symbol.get());
    } else if (segment->GetKind() == kJbig2KindCodeTable) {
      customTables.push_back(static_cast<const Jbig2HuffmanTableSegment*>(segment));
    }
  }
  params.symbolCount = static_cast<std::uint32_t>(symbols.size());
  params.symbols = symbols.data();
  params.symbolCodeLength = SymbolCodeLength(symbols.size(), params.huffman);

  std::vector<Jbig2HuffmanLine> symbolCodes;
  if (params.huffman) {
    std::size_t next = 0;
    const auto select = [&](std::uint32_t choice, std::initializer_list<int> standard) {
      // A choice below the list size picks that standard table; any other value takes the next
      // custom table, in the field order below.
      if (choice < standard.size()) return Standard(*(standard.begin() + choice));
      return NextCustom(customTables, next);
    };
    const std::uint32_t h = huffmanFlags;
    params.firstSTable = select(h & 3, {6, 7});
    params.deltaSTable = select((h >> 2) & 3, {8, 9, 10});
    params.deltaTTable = select((h >> 4) & 3, {11, 12, 13});
    params.refinementWidthTable = select((h >> 6) & 3, {14, 15});
    params.refinementHeightTable = select((h >> 8) & 3, {14, 15});
    params.refinementDxTable = select((h >> 10) & 3, {14, 15});
    params.refinementDyTable = select((h >> 12) & 3, {14, 15});
    params.refinementSizeTable = select((h >> 14) & 1, {1});
    for (const Jbig2HuffmanLine* table :
         {params.firstSTable, params.deltaSTable, params.deltaTTable, params.refinementWidthTable,
          params.refinementHeightTable, params.refinementDxTable, params.refinementDyTable,
          params.refinementSizeTable}) {
      if (table == nullptr) {
        ReportEngineError(kErrSyntaxError, GetPos(), kJbig2MsgMissingTextTable);
        return;
      }
    }
    huffman_.Start();
    // The symbol code table follows the header in the Huffman stream, so it is read after Start
    // and before the region data.
    if (!ReadSymbolCodeTable(params.symbolCount, symbolCodes)) return;
    params.symbolCodeTable = symbolCodes.data();
  } else {
    ResetIntegerContexts(params.symbolCodeLength);
    arithmetic_.Start();
  }
  // Text regions always start refinement from fresh contexts.
  if (params.refine) ResetRefinementContexts(params.refinementTemplate, nullptr);

  Jbig2BitImagePtr bitmap = DecodeTextRegionBitmap(params);
  if (!bitmap) return;
  if (immediate) {
    // The low three bits of the region flags give the operator used to combine the region with the
    // page.
    DrawOnPage(*bitmap, x, y, static_cast<int>(regionFlags & 7));
  } else {
    bitmap->SetSegmentNumber(number);
    StoreSegment(std::move(bitmap));
  }
}

}  // namespace tv
