// Symbol dictionaries: new symbols decoded height class by height class
// (generic-coded, refined from one earlier symbol, aggregated from several,
// or cut from a Huffman-coded collective bitmap), then the exported ones
// stored.
#include <algorithm>
#include <bit>

#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "engine/decoders/jbig2/Jbig2Messages.h"
#include "engine/reader/EngineError.h"

namespace tv {

namespace {

// Reports the failure of a dictionary; the segment loop then stops.
bool Refuse(DataStream& stream, std::string_view text) {
  ReportEngineError(kErrSyntaxError, stream.GetPos(), text);
  return false;
}

}  // namespace

// Decodes a symbol dictionary segment. It reads the flag word, the adaptive pixel offsets and the
// two counts. It then gathers input symbols and custom tables from the referred segments and sets
// up either the Huffman or the arithmetic decoder. After that it decodes the new symbols class by
// class and reads the export runs. Finally it stores a Jbig2SymbolSet holding copies of the
// exported bitmaps.
bool Jbig2FilterStream::DecodeSymbolDictionary(std::uint32_t number, const ReferredList& referred) {
  std::uint32_t flags;
  if (!ReadU16(flags)) return Refuse(*this, kJbig2MsgUnexpectedEof);
  // Bit 0 selects Huffman coding and bit 1 selects refinement or aggregate coding. Bits 2 to 7
  // choose the tables, bits 8 and 9 control context reuse and retention, and bits 10 to 12 give
  // the two templates.
  const bool huffman = (flags & 1) != 0;
  const bool refineAggregate = (flags & 2) != 0;
  const std::uint32_t heightSelection = (flags >> 2) & 3;
  const std::uint32_t widthSelection = (flags >> 4) & 3;
  const std::uint32_t sizeSelection = (flags >> 6) & 1;
  const std::uint32_t aggregateSelection = (flags >> 7) & 1;
  const bool contextUsed = (flags & 0x100) != 0;
  const bool contextRetained = (flags & 0x200) != 0;
  const int templateId = static_cast<int>((flags >> 10) & 3);
  const int refinementTemplate = static_cast<int>((flags >> 12) & 1);

  std::array<int, 4> atX{}, atY{};
  std::array<int, 2> refinementAtX{}, refinementAtY{};
  if (!huffman) {
    // Template 0 carries four adaptive pixel offsets; the other templates carry one.
    for (int i = 0; i < (templateId == 0 ? 4 : 1); ++i) {
      if (!ReadS8(atX[i]) || !ReadS8(atY[i])) return Refuse(*this, kJbig2MsgUnexpectedEof);
    }
  }
  if (refineAggregate && refinementTemplate == 0) {
    for (int i = 0; i < 2; ++i) {
      if (!ReadS8(refinementAtX[i]) || !ReadS8(refinementAtY[i])) {
        return Refuse(*this, kJbig2MsgUnexpectedEof);
      }
    }
  }
  std::uint32_t exportedCount, newCount;
  if (!ReadU32(exportedCount) || !ReadU32(newCount)) return Refuse(*this, kJbig2MsgUnexpectedEof);

  // The input symbols and custom tables of the referred segments.
  std::vector<const Jbig2BitImage*> symbols;
  std::vector<const Jbig2HuffmanTableSegment*> customTables;
  const Jbig2SymbolSet* lastDictionary = nullptr;
  for (const std::uint32_t reference : referred) {
    const Jbig2StoredSegment* segment = FindSegment(reference);
    // A referred segment that cannot be found is skipped here, not refused.
    if (segment == nullptr) continue;
    if (segment->GetKind() == kJbig2KindSymbolSet) {
      const auto& set = static_cast<const Jbig2SymbolSet&>(*segment);
      // The count is checked before copying, so kJbig2MaxSymbols bounds the input list.
      if (symbols.size() + set.Count() > kJbig2MaxSymbols) {
        return Refuse(*this, kJbig2MsgTooManyInputSymbols);
      }
      for (const auto& symbol : set.symbols) {
        if (!symbol) return Refuse(*this, kJbig2MsgInvalidSymbolId);
        symbols.push_back(symbol.get());
      }
      lastDictionary = &set;
    } else if (segment->GetKind() == kJbig2KindCodeTable) {
      customTables.push_back(static_cast<const Jbig2HuffmanTableSegment*>(segment));
    }
  }
  const std::uint32_t inputCount = static_cast<std::uint32_t>(symbols.size());
  // The sum is taken in 64 bits so that a huge newCount cannot wrap past the check.
  if (std::uint64_t{inputCount} + newCount > kJbig2MaxSymbols || exportedCount > kJbig2MaxSymbols) {
    return Refuse(*this, kJbig2MsgTooManyInputSymbols);
  }
  const std::uint32_t totalCount = inputCount + newCount;
  // For example, 5 symbols need bit_width(4) = 3 bits and 4 symbols need 2. With a single symbol,
  // Huffman still reads 1 bit and arithmetic coding reads none.
  const int codeLength = totalCount > 1 ? std::bit_width(totalCount - 1u) : (huffman ? 1 : 0);

  // Huffman tables.
  const Jbig2HuffmanLine* heightTable = nullptr;
  const Jbig2HuffmanLine* widthTable = nullptr;
  const Jbig2HuffmanLine* sizeTable = nullptr;
  const Jbig2HuffmanLine* aggregateTable = nullptr;
  if (huffman) {
    std::size_t next = 0;
    // Custom tables are consumed in referral order: height, then width, then size, then aggregate,
    // for each selection that asks for one.
    auto custom = [&]() -> const Jbig2HuffmanLine* {
      return next < customTables.size() ? customTables[next++]->Lines() : nullptr;
    };
    heightTable = heightSelection == 0   ? Jbig2StandardTable(4)
                  : heightSelection == 1 ? Jbig2StandardTable(5)
                                         : custom();
    widthTable = widthSelection == 0   ? Jbig2StandardTable(2)
                 : widthSelection == 1 ? Jbig2StandardTable(3)
                                       : custom();
    sizeTable = sizeSelection == 0 ? Jbig2StandardTable(1) : custom();
    aggregateTable = aggregateSelection == 0 ? Jbig2StandardTable(1) : custom();
    if (!heightTable || !widthTable || !sizeTable || !aggregateTable) {
      return Refuse(*this, kJbig2MsgMissingDictionaryTable);
    }
    huffman_.Start();
  } else {
    // With context reuse, the last referred dictionary's saved generic contexts seed this one;
    // otherwise the contexts start fresh.
    ResetGenericContexts(templateId, contextUsed && lastDictionary
                                         ? lastDictionary->genericContexts.get()
                                         : nullptr);
    // The IAID table is sized from codeLength, so it must be reset after the total symbol count is
    // known.
    ResetIntegerContexts(codeLength);
    arithmetic_.Start();
  }
  if (refineAggregate) {
    ResetRefinementContexts(refinementTemplate, contextUsed && lastDictionary
                                                    ? lastDictionary->refinementContexts.get()
                                                    : nullptr);
  }

  auto exhausted = [&] { return huffman ? HuffmanExhausted() : ArithmeticExhausted(); };
  auto decodeInteger = [&](const Jbig2HuffmanLine* table, MqContextTable& contexts,
                           std::int32_t& out) {
    return huffman ? huffman_.DecodeValue(out, table) : arithmetic_.DecodeInteger(out, contexts);
  };

  // New symbols; entry inputCount + i of `symbols` points at new symbol i.
  std::vector<Jbig2BitImagePtr> newSymbols;
  newSymbols.reserve(newCount);
  // Slots for new symbols start null and are filled as each symbol is decoded, so a reference to a
  // symbol not yet decoded fails the id check.
  symbols.resize(totalCount, nullptr);
  std::int64_t height = 0;
  std::uint32_t i = 0;
  std::int32_t deltaHeight = 0;
  while (i < newCount) {
    // Exhaustion returns false without a report of its own.
    if (exhausted()) return false;
    decodeInteger(heightTable, iadh_, deltaHeight);
    // The height must stay positive; for example, from height 5 a delta of -5 is refused.
    if (deltaHeight < 0 && -std::int64_t{deltaHeight} >= height) {
      return Refuse(*this, kJbig2MsgBadDeltaHeight);
    }
    height += deltaHeight;
    std::int64_t width = 0;
    std::int64_t totalWidth = 0;
    const std::uint32_t classStart = i;
    std::vector<std::int64_t> classWidths;
    for (;;) {
      if (exhausted()) return false;
      std::int32_t deltaWidth = 0;
      // A failed decode is the out-of-band value that ends the current height class.
      if (!decodeInteger(widthTable, iadw_, deltaWidth)) break;  // end of the class
      if (deltaWidth < 0 && -std::int64_t{deltaWidth} >= width) {
        return Refuse(*this, kJbig2MsgBadDeltaHeight);
      }
      if (i >= newCount) return Refuse(*this, kJbig2MsgTooManySymbols);
      width += deltaWidth;

      Jbig2BitImagePtr symbol;
      // In Huffman mode without refinement, only the widths are read here; the bitmaps are cut
      // from one collective bitmap once the class ends.
      if (huffman && !refineAggregate) {
        classWidths.push_back(width);
        totalWidth += width;
        newSymbols.emplace_back();  // cut from the collective bitmap below
        ++i;
        continue;
      }
      if (refineAggregate) {
        std::int32_t instances = 0;
        if (!decodeInteger(aggregateTable, iaai_, instances)) break;
        if (instances == 1) {
          std::uint32_t id;
          std::int32_t dx = 0, dy = 0;
          if (huffman) {
            id = huffman_.ReadBits(codeLength);
            huffman_.DecodeValue(dx, Jbig2StandardTable(15));
            huffman_.DecodeValue(dy, Jbig2StandardTable(15));
            std::int32_t size = 0;
            huffman_.DecodeValue(size, Jbig2StandardTable(1));
            // The refinement data is framed by its byte size; StartHuffmanRefinementData must be
            // paired with EndHuffmanRefinementData after the bitmap.
            StartHuffmanRefinementData(size);
          } else {
            id = arithmetic_.DecodeSymbolId(codeLength, *iaid_);
            arithmetic_.DecodeInteger(dx, iardx_);
            arithmetic_.DecodeInteger(dy, iardy_);
          }
          // Only input symbols and new symbols decoded earlier can be refined from.
          if (id >= inputCount + i || symbols[id] == nullptr) {
            return Refuse(*this, kJbig2MsgInvalidSymbolId);
          }
          symbol = DecodeRefinementBitmap(width, height, refinementTemplate, false, *symbols[id],
                                          dx, dy, refinementAtX, refinementAtY);
          if (huffman) EndHuffmanRefinementData();
        } else {
          // More than one instance builds the symbol as a small text region over every symbol
          // known so far, using fixed standard tables.
          Jbig2TextRegionParams params;
          params.huffman = huffman;
          params.refine = true;
          params.width = width;
          params.height = height;
          params.instanceCount = static_cast<std::uint32_t>(instances);
          params.symbolCount = inputCount + i;
          params.symbolCodeLength = codeLength;
          params.symbols = symbols.data();
          params.combination = kJbig2Or;
          params.referenceCorner = 1;
          params.firstSTable = Jbig2StandardTable(6);
          params.deltaSTable = Jbig2StandardTable(8);
          params.deltaTTable = Jbig2StandardTable(11);
          params.refinementWidthTable = Jbig2StandardTable(15);
          params.refinementHeightTable = Jbig2StandardTable(15);
          params.refinementDxTable = Jbig2StandardTable(15);
          params.refinementDyTable = Jbig2StandardTable(15);
          params.refinementSizeTable = Jbig2StandardTable(1);
          params.refinementTemplate = refinementTemplate;
          params.refinementAtX = refinementAtX;
          params.refinementAtY = refinementAtY;
          symbol = DecodeTextRegionBitmap(params);
        }
      } else {
        symbol = DecodeGenericBitmap(false, width, height, templateId, false, false, nullptr, atX,
                                     atY, 0);
      }
      if (!symbol) return false;  // reported where it failed
      // symbols holds borrowed pointers, while newSymbols owns the bitmaps.
      symbols[inputCount + i] = symbol.get();
      newSymbols.push_back(std::move(symbol));
      ++i;
    }

    if (huffman && !refineAggregate && i > classStart) {
      // The class's symbols side by side in one bitmap.
      std::int32_t size = 0;
      // The size read after the class's widths gives the byte length of the collective bitmap; 0
      // means its rows follow as plain bytes.
      huffman_.DecodeValue(size, sizeTable);
      huffman_.Reset();
      Jbig2BitImagePtr collective;
      if (size == 0) {
        collective = NewBitmap(totalWidth, height);
        if (!collective) return false;
        for (std::int32_t row = 0; row < collective->Height(); ++row) {
          std::uint8_t* bytes = collective->Row(row);
          for (std::int32_t k = 0; k < collective->BytesPerRow(); ++k) {
            std::uint32_t byte = 0;
            if (!ReadU8(byte)) return Refuse(*this, kJbig2MsgUnexpectedEof);
            bytes[k] = static_cast<std::uint8_t>(byte);
          }
          // Keep the padding bits at 0, as every decoded bitmap does.
          if (totalWidth & 7) {
            // For example, totalWidth 13 leaves 5 bits in the last byte, and the mask 0xFF << 3
            // keeps 0xF8.
            bytes[collective->BytesPerRow() - 1] &=
                static_cast<std::uint8_t>(0xFF << (8 - (totalWidth & 7)));
          }
        }
      } else {
        // A non-zero size decodes the collective bitmap with template 0, the first flag set and
        // that byte count.
        collective = DecodeGenericBitmap(true, totalWidth, height, 0, false, false, nullptr, atX,
                                         atY, static_cast<std::uint32_t>(size));
        if (!collective) return false;
      }
      std::int64_t x = 0;
      for (std::uint32_t k = classStart; k < i; ++k) {
        const std::int64_t symbolWidth = classWidths[k - classStart];
        // Symbols are cut left to right at running offsets; for example, widths 3 and 5 take
        // columns 0 to 2 and 3 to 7.
        Jbig2BitImagePtr symbol = collective->GetSlice(x, 0, symbolWidth, height);
        if (!symbol) return Refuse(*this, kJbig2MsgBitmapTooLarge);
        x += symbolWidth;
        symbols[inputCount + k] = symbol.get();
        newSymbols[k] = std::move(symbol);
      }
    }
  }

  // The export flags: alternating runs of not-exported and exported symbols.
  auto set = std::make_unique<Jbig2SymbolSet>(number, exportedCount);
  std::uint32_t copied = 0;
  bool exporting = false;
  // Runs alternate, starting with symbols that are not exported. For example, with 5 symbols the
  // runs 2 and 3 skip symbols 0 and 1 and export 2 to 4.
  for (std::uint64_t index = 0; index < totalCount;) {
    if (exhausted()) return false;
    std::int32_t run = 0;
    decodeInteger(Jbig2StandardTable(1), iaex_, run);
    // The index is 64-bit and each run is checked against both totalCount and the remaining export
    // slots before any copy.
    if (run < 0 || index + static_cast<std::uint64_t>(run) > totalCount ||
        (exporting && copied + static_cast<std::uint64_t>(run) > exportedCount)) {
      return Refuse(*this, kJbig2MsgTooManyExported);
    }
    if (exporting) {
      for (std::int32_t k = 0; k < run; ++k) {
        const Jbig2BitImage* symbol = symbols[index + static_cast<std::uint64_t>(k)];
        if (symbol == nullptr) return Refuse(*this, kJbig2MsgInvalidSymbolId);
        set->symbols[copied] = Jbig2BitImage::CreateCopy(0, *symbol);
        if (!set->symbols[copied]) return Refuse(*this, kJbig2MsgBitmapTooLarge);
        ++copied;
      }
    }
    index += static_cast<std::uint64_t>(run);
    exporting = !exporting;
  }
  // The runs must fill exactly the number of export slots the header declared.
  if (copied != exportedCount) return Refuse(*this, kJbig2MsgTooFewSymbols);

  // Contexts are saved only for arithmetic coding, so a later dictionary that refers to this one
  // can reuse them.
  if (!huffman && contextRetained) {
    set->genericContexts = genericContexts_->Copy();
    if (refineAggregate) set->refinementContexts = refinementContexts_->Copy();
  }
  StoreSegment(std::move(set));
  return true;
}

}  // namespace tv
