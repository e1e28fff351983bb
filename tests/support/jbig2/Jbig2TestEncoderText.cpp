// Symbol dictionaries, text regions, pattern dictionaries and halftone
// regions of the test encoder.
#include <algorithm>
#include <bit>
#include <map>

#include "tests/support/jbig2/Jbig2TestEncoder.h"

namespace tv::test {
namespace {

using Contexts = std::vector<std::uint8_t>;

// Gives the number of bits needed to code a symbol ID among count symbols as bit_width(count - 1);
// for example, 5 symbols give bit_width(4) = 3. With 0 or 1 symbols the early return avoids the
// unsigned wrap of count - 1, and it yields 1 for Huffman so a code still has at least one bit.
int CodeLength(std::size_t count, bool huffman) {
  if (count <= 1) return huffman ? 1 : 0;
  return std::bit_width(count - 1);
}

// The integer contexts of the arithmetic text and dictionary coding.
struct IntegerContexts {
  // Each integer coder has 512 context bytes of its own. The symbol-ID contexts are sized from the
  // code length instead: a 3-bit code length gives 2 << 3 = 16 entries.
  Contexts dh = Contexts(512), dw = Contexts(512), ex = Contexts(512), ai = Contexts(512),
           dt = Contexts(512), it = Contexts(512), fs = Contexts(512), ds = Contexts(512),
           rdx = Contexts(512), rdy = Contexts(512), rdw = Contexts(512), rdh = Contexts(512),
           ri = Contexts(512), id;
  explicit IntegerContexts(int codeLength) : id(std::size_t{2} << codeLength) {}
};

// Bundles the coding state that EncodeInstances shares between text regions and aggregate symbols.
// Only mq or only bits is written in a given call, as chosen by huffman, and every pointer refers
// to state the caller owns and keeps alive.
struct Coders {
  bool huffman = false;
  MqEncoder* mq = nullptr;
  BitWriter* bits = nullptr;
  IntegerContexts* ia = nullptr;
  Contexts* refinement = nullptr;
  // Huffman: the standard table of refinement deltas (B.14 in text regions
  // as written here, B.15 in aggregate symbols), and the padding after each
  // refinement's code.
  int refinementDeltaTable = 14;
  // Number of zero bytes appended after each Huffman refinement's arithmetic data; they are
  // counted in the size written before them.
  int refinementPadding = 0;
};

// With Huffman coding a refinement's arithmetic-coded data follow their
// size (table B.1) on a byte boundary, in a code of their own (and any
// padding); the refinement contexts go on from one refinement to the next.
void PutHuffmanRefinement(Coders& c, const TestBitmap& bitmap, int templateId,
                          const TestBitmap& reference, std::int32_t dx, std::int32_t dy,
                          const std::array<std::array<int, 2>, 2>& at) {
  // A fresh MqEncoder ends each refinement's data on its own, while *c.refinement is shared, so
  // context state carries into the next refinement.
  MqEncoder mq;
  EncodeRefinement(mq, *c.refinement, bitmap, templateId, false, reference, dx, dy, at);
  ByteVector data = mq.Finish();
  // The padding is added before the size is written, so the written size covers it.
  data.resize(data.size() + static_cast<std::size_t>(c.refinementPadding), 0);
  HuffmanEncode(*c.bits, Jbig2StandardTable(1), static_cast<std::int64_t>(data.size()));
  c.bits->Align();
  for (const std::uint8_t byte : data) c.bits->Put(byte, 8);
}

// Floor of v / 2 for negative v as well, since C++ division truncates toward zero: -3 gives -((3 +
// 1) / 2) = -2, and 3 gives 1. It supplies the reference offset rdx + floor(rdw / 2).
std::int32_t FloorHalf(std::int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Where an instance's bitmap lands and how far S moves after it.
struct Placement {
  // x and y are the bitmap's top-left corner in region pixels; advance is added to the current S
  // after the instance.
  std::int64_t x, y, advance;
};

// Without transposition S is x and T is y; for corners other than 1 and 3, T names the bottom row,
// so with h = 5 and t = 10 the result is y = 6. With transposition the roles swap, T is measured
// from the left or right edge, and advance uses the height.
Placement Place(const TextInstance& instance, const TestBitmap& drawn, const TextRegionOptions& o) {
  const std::int64_t w = drawn.width, h = drawn.height;
  const bool top = o.referenceCorner == 1 || o.referenceCorner == 3;
  const bool left = o.referenceCorner == 0 || o.referenceCorner == 1;
  if (!o.transposed) return {instance.s, top ? instance.t : instance.t - h + 1, w - 1};
  return {left ? instance.t : instance.t - w + 1, instance.s, h - 1};
}

// A refined instance draws its own refined bitmap; any other instance draws its dictionary symbol,
// and .at throws if the id is out of range.
const TestBitmap& Drawn(const TextInstance& instance, const std::vector<TestBitmap>& symbols) {
  return instance.refine ? instance.refined : symbols.at(instance.id);
}

// The instances of a text region (or aggregate symbol), strip by strip.
void EncodeInstances(Coders& c, const std::vector<TestBitmap>& symbols,
                     std::vector<TextInstance> instances, const TextRegionOptions& o,
                     int codeLength, const std::vector<Jbig2HuffmanLine>* idTable) {
  // Strips are 2^logStripSize rows tall, so logStripSize 2 gives strips of 4 rows.
  const std::int64_t stripSize = std::int64_t{1} << o.logStripSize;
  // Rounds toward negative infinity so that negative T lands in the strip below zero: a = -1, b =
  // 4 gives -1 rather than 0.
  auto floorDiv = [](std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
  };
  // Instances arrive by value, so this sort by strip and then S leaves the caller's order
  // untouched; the stable sort keeps equal-S instances in their given order.
  std::stable_sort(instances.begin(), instances.end(), [&](const auto& a, const auto& b) {
    const auto sa = floorDiv(a.t, stripSize), sb = floorDiv(b.t, stripSize);
    return sa != sb ? sa < sb : a.s < b.s;
  });
  // Standard tables: B.6 codes each strip's first S, B.8 codes delta S and the strip-ending OOB,
  // and B.11 codes delta T.
  const Jbig2HuffmanLine* b6 = Jbig2StandardTable(6);
  const Jbig2HuffmanLine* b8 = Jbig2StandardTable(8);
  const Jbig2HuffmanLine* b11 = Jbig2StandardTable(11);
  // Writes one integer either as a Huffman code from the table or arithmetically with the given
  // contexts, so each call site names both.
  auto integer = [&](const Jbig2HuffmanLine* table, Contexts& contexts, std::int64_t value) {
    if (c.huffman) {
      HuffmanEncode(*c.bits, table, value);
    } else {
      c.mq->EncodeInteger(value, contexts);
    }
  };
  // Initial strip T: one strip above the first.
  integer(b11, c.ia->dt, 1);
  // Matches the initial delta T of 1 strip, so the first strip's delta is measured from
  // -stripSize. For example, first t = 0 with stripSize 4 gives base 0 and delta (0 + 4) / 4 = 1.
  std::int64_t stripT = -stripSize;
  // Each strip's first S is coded relative to the previous strip's first S, not to where the
  // previous strip ended.
  std::int64_t firstS = 0;
  std::size_t k = 0;
  while (k < instances.size()) {
    // Origin row of the instance's strip: t = 6 with stripSize 4 gives 4.
    const std::int64_t base = floorDiv(instances[k].t, stripSize) * stripSize;
    // Both operands are multiples of stripSize, so the division is exact and counts whole strips.
    integer(b11, c.ia->dt, (base - stripT) / stripSize);
    stripT = base;
    integer(b6, c.ia->fs, instances[k].s - firstS);
    firstS = instances[k].s;
    std::int64_t currentS = firstS;
    bool first = true;
    for (; k < instances.size() && floorDiv(instances[k].t, stripSize) * stripSize == base; ++k) {
      const TextInstance& instance = instances[k];
      // Later instances code the gap from the previous instance's end, minus sOffset. For example,
      // a previous s = 10 with width 5 leaves currentS = 14, so a next s = 16 with sOffset 0 codes
      // 2.
      if (!first) integer(b8, c.ia->ds, instance.s - currentS - o.sOffset);
      first = false;
      currentS = instance.s;
      // T within the strip is coded only when strips are taller than one row; Huffman writes it
      // raw in logStripSize bits.
      if (stripSize > 1) {
        if (c.huffman) {
          c.bits->Put(static_cast<std::uint32_t>(instance.t - base), o.logStripSize);
        } else {
          c.mq->EncodeInteger(instance.t - base, c.ia->it);
        }
      }
      if (c.huffman) {
        // With a custom ID table, the line whose value equals the id is found and its code is
        // written; without one, aggregate symbols use a fixed codeLength-bit ID.
        if (idTable != nullptr) {
          for (const Jbig2HuffmanLine* line = idTable->data();
               line->rangeLength != kJbig2HuffmanEnd; ++line)
            if (static_cast<std::uint32_t>(line->value) == instance.id)
              c.bits->Put(line->code, static_cast<int>(line->prefixLength));
        } else {
          c.bits->Put(instance.id, codeLength);
        }
      } else {
        c.mq->EncodeSymbolId(instance.id, codeLength, c.ia->id);
      }
      // The Huffman path writes a 1-bit refinement flag, then the deltas in the order rdw, rdh,
      // rdx, rdy, then the refinement. The reference offset is rdx + floor(rdw / 2), so rdx = 1
      // with rdw = -3 gives -1.
      if (o.refine && c.huffman) {
        c.bits->Put(instance.refine ? 1 : 0, 1);
        if (instance.refine) {
          const Jbig2HuffmanLine* deltas = Jbig2StandardTable(c.refinementDeltaTable);
          for (const std::int32_t delta : {instance.rdw, instance.rdh, instance.rdx, instance.rdy})
            HuffmanEncode(*c.bits, deltas, delta);
          PutHuffmanRefinement(c, instance.refined, o.refinementTemplate, symbols.at(instance.id),
                               instance.rdx + FloorHalf(instance.rdw),
                               instance.rdy + FloorHalf(instance.rdh), o.refinementAt);
        }
      } else if (o.refine) {
        // The arithmetic path codes the flag and deltas with their own contexts and puts the
        // refinement into the same MQ stream as the instances.
        c.mq->EncodeInteger(instance.refine ? 1 : 0, c.ia->ri);
        if (instance.refine) {
          c.mq->EncodeInteger(instance.rdw, c.ia->rdw);
          c.mq->EncodeInteger(instance.rdh, c.ia->rdh);
          c.mq->EncodeInteger(instance.rdx, c.ia->rdx);
          c.mq->EncodeInteger(instance.rdy, c.ia->rdy);
          EncodeRefinement(*c.mq, *c.refinement, instance.refined, o.refinementTemplate, false,
                           symbols.at(instance.id), instance.rdx + FloorHalf(instance.rdw),
                           instance.rdy + FloorHalf(instance.rdh), o.refinementAt);
        }
      }
      // Moves currentS to the drawn bitmap's far edge so the next delta S is measured from there.
      currentS += Place(instance, Drawn(instance, symbols), o).advance;
    }
    // OOB in the delta-S coder ends the strip; the outer loop then starts the next strip with a
    // delta T.
    if (c.huffman) {
      HuffmanEncodeOob(*c.bits, b8);
    } else {
      c.mq->EncodeOob(c.ia->ds);
    }
  }
}

// Writes each AT coordinate as its low byte in two's complement, so -1 becomes 0xFF.
void PutAt(ByteVector& data, const std::array<int, 2>& at) {
  PutU8(data, static_cast<std::uint32_t>(at[0] & 0xFF));
  PutU8(data, static_cast<std::uint32_t>(at[1] & 0xFF));
}

}  // namespace

// Reference rendering: fills the region with the default pixel and combines each instance at its
// placement in the caller's order, without the strip sorting the encoder applies.
TestBitmap RenderTextRegion(std::int32_t width, std::int32_t height,
                            const std::vector<TestBitmap>& symbols,
                            const std::vector<TextInstance>& instances,
                            const TextRegionOptions& options) {
  TestBitmap region(width, height, options.defaultPixel);
  for (const TextInstance& instance : instances) {
    const TestBitmap& drawn = Drawn(instance, symbols);
    const Placement at = Place(instance, drawn, options);
    region.Combine(drawn, at.x, at.y, options.combination);
  }
  return region;
}

ByteVector TextRegionData(std::uint32_t width, std::uint32_t height, std::uint32_t x,
                          std::uint32_t y, int combination, const std::vector<TestBitmap>& symbols,
                          const std::vector<TextInstance>& instances, const TextRegionOptions& o) {
  ByteVector data = RegionInfo(width, height, x, y, combination);
  // Packs the text region flags word. sOffset keeps only its low 5 bits, so -1 is stored as 31.
  const std::uint32_t flags = (o.huffman ? 1u : 0u) | (o.refine ? 2u : 0u) |
                              static_cast<std::uint32_t>(o.logStripSize << 2) |
                              static_cast<std::uint32_t>(o.referenceCorner << 4) |
                              (o.transposed ? 0x40u : 0u) |
                              static_cast<std::uint32_t>(o.combination << 7) |
                              static_cast<std::uint32_t>(o.defaultPixel << 9) |
                              static_cast<std::uint32_t>((o.sOffset & 0x1F) << 10) |
                              static_cast<std::uint32_t>(o.refinementTemplate << 15);
  PutU16(data, flags);
  if (o.huffman) PutU16(data, 0);  // B.6, B.8, B.11, B.14 and B.1
  // The refinement AT pixels are written only for refinement template 0.
  if (o.refine && o.refinementTemplate == 0) {
    PutAt(data, o.refinementAt[0]);
    PutAt(data, o.refinementAt[1]);
  }
  PutU32(data, static_cast<std::uint32_t>(instances.size()));
  // IDs are coded over the region's symbols alone; one symbol gives 0 bits arithmetically or 1 bit
  // with Huffman.
  const int codeLength = CodeLength(symbols.size(), o.huffman);
  IntegerContexts ia(codeLength);
  Contexts refinement(std::size_t{1} << 13);
  MqEncoder mq;
  BitWriter bits;
  // Text regions take refinement deltas from table B.14, as against B.15 for aggregate symbols.
  Coders coders{o.huffman, &mq, &bits, &ia, &refinement, 14, o.refinementPadding};
  if (o.huffman) {
    // Run codes: the code length L ("0") and "repeat the previous 3 to 6
    // times" ("10"); every symbol gets length L.
    const int length = std::max(1, codeLength);
    // Writes 35 run-code prefix lengths, 4 bits each: entry L gets length 1, entry 32 gets length
    // 2, and all others 0. The max keeps L at least 1, so a single symbol still gets a 1-bit code.
    for (int i = 0; i < 35; ++i) bits.Put(i == length ? 1 : i == 32 ? 2 : 0, 4);
    std::size_t done = 0;
    while (done < symbols.size()) {
      // The first symbol always takes a single "0", and each later group of three or more takes a
      // repeat of up to 6 with its count stored as repeat - 3. For example, 10 symbols give 1 + 6
      // + 3, while 2 symbols give two singles.
      if (done > 0 && symbols.size() - done >= 3) {
        const std::size_t repeat = std::min<std::size_t>(6, symbols.size() - done);
        bits.Put(0x2, 2);
        bits.Put(static_cast<std::uint32_t>(repeat - 3), 2);
        done += repeat;
      } else {
        bits.Put(0, 1);
        ++done;
      }
    }
    // The length table ends on a byte boundary before the instance data begin.
    bits.Align();
    // Rebuilds the same table locally, with every value 0..n-1 at length L and an end marker, so
    // EncodeInstances can look up each ID's code.
    std::vector<Jbig2HuffmanLine> table;
    for (std::size_t i = 0; i < symbols.size(); ++i)
      table.push_back({static_cast<std::int32_t>(i), static_cast<std::uint32_t>(length), 0, 0});
    table.push_back({0, 0, kJbig2HuffmanEnd, 0});
    BuildHuffmanCodes(table.data(), symbols.size());
    EncodeInstances(coders, symbols, instances, o, codeLength, &table);
    Append(data, bits.Take());
  } else {
    EncodeInstances(coders, symbols, instances, o, codeLength, nullptr);
    Append(data, mq.Finish());
  }
  return data;
}

ByteVector SymbolDictionaryData(const std::vector<TestBitmap>& inputSymbols,
                                const std::vector<DictionarySymbol>& symbols,
                                const DictionaryOptions& o) {
  ByteVector data;
  // Packs the dictionary flags. Generic AT pixels follow only with arithmetic coding: four pairs
  // for template 0 and one pair otherwise.
  const std::uint32_t flags = (o.huffman ? 1u : 0u) | (o.refineAggregate ? 2u : 0u) |
                              (o.huffman ? 0x10u : 0u) | (o.useContexts ? 0x100u : 0u) |
                              (o.retainContexts ? 0x200u : 0u) |
                              static_cast<std::uint32_t>(o.templateId << 10) |
                              static_cast<std::uint32_t>(o.refinementTemplate << 12);
  PutU16(data, flags);
  if (!o.huffman) {
    for (int i = 0; i < (o.templateId == 0 ? 4 : 1); ++i)
      PutAt(data, o.at[static_cast<std::size_t>(i)]);
  }
  if (o.refineAggregate && o.refinementTemplate == 0) {
    PutAt(data, o.refinementAt[0]);
    PutAt(data, o.refinementAt[1]);
  }
  // Symbol IDs number the input symbols first and then the new ones, so the export flags and code
  // length cover both.
  const std::size_t total = inputSymbols.size() + symbols.size();
  std::vector<bool> exported = o.exported;
  // With no export list given, only the new symbols are exported.
  if (exported.empty()) {
    exported.assign(total, false);
    std::fill(exported.begin() + static_cast<std::ptrdiff_t>(inputSymbols.size()), exported.end(),
              true);
  }
  PutU32(data, static_cast<std::uint32_t>(std::count(exported.begin(), exported.end(), true)));
  PutU32(data, static_cast<std::uint32_t>(symbols.size()));

  // Like the contexts below, the code length is sized for the input and new symbols together.
  const int codeLength = CodeLength(total, o.huffman);
  IntegerContexts ia(codeLength);
  Contexts generic(std::size_t{1} << 16), refinement(std::size_t{1} << 13);
  MqEncoder mq;
  BitWriter bits;
  // Aggregate refinements take their deltas from table B.15.
  Coders coders{o.huffman, &mq, &bits, &ia, &refinement, 15, o.refinementPadding};
  // References by ID index into this list, with inputs first and new symbols after.
  std::vector<TestBitmap> all = inputSymbols;
  for (const DictionarySymbol& symbol : symbols) all.push_back(symbol.bitmap);

  auto integer = [&](int table, Contexts& contexts, std::int64_t value) {
    if (o.huffman) {
      HuffmanEncode(bits, Jbig2StandardTable(table), value);
    } else {
      mq.EncodeInteger(value, contexts);
    }
  };
  // Consecutive symbols of equal height form a height class: the height is coded as a delta from
  // the previous class, and widths as deltas from 0 within each class. For example, heights 8, 8,
  // 10 give dh values 8 and 2.
  std::int32_t height = 0;
  std::size_t i = 0;
  while (i < symbols.size()) {
    const std::int32_t classHeight = symbols[i].bitmap.height;
    integer(4, ia.dh, classHeight - height);
    height = classHeight;
    std::int32_t width = 0;
    const std::size_t classStart = i;
    for (; i < symbols.size() && symbols[i].bitmap.height == classHeight; ++i) {
      const DictionarySymbol& symbol = symbols[i];
      integer(3, ia.dw, symbol.bitmap.width - width);  // Huffman: B.3, widths may shrink
      width = symbol.bitmap.width;
      // Huffman coding without aggregation codes only the widths here; the bitmaps follow per
      // class as one collective bitmap.
      if (o.huffman && !o.refineAggregate) continue;
      if (o.refineAggregate) {
        // With no instances the symbol is a single refinement of symbol refineFrom, coded with an
        // instance count of 1. Otherwise its instances are coded as a small refined text region.
        if (symbol.instances.empty()) {
          integer(1, ia.ai, 1);
          const TestBitmap& reference = all.at(static_cast<std::size_t>(symbol.refineFrom));
          if (o.huffman) {
            // The reference ID takes codeLength raw bits, followed by dx and dy from table B.15.
            bits.Put(static_cast<std::uint32_t>(symbol.refineFrom), codeLength);
            HuffmanEncode(bits, Jbig2StandardTable(15), symbol.dx);
            HuffmanEncode(bits, Jbig2StandardTable(15), symbol.dy);
            PutHuffmanRefinement(coders, symbol.bitmap, o.refinementTemplate, reference, symbol.dx,
                                 symbol.dy, o.refinementAt);
          } else {
            mq.EncodeSymbolId(static_cast<std::uint32_t>(symbol.refineFrom), codeLength, ia.id);
            mq.EncodeInteger(symbol.dx, ia.rdx);
            mq.EncodeInteger(symbol.dy, ia.rdy);
            EncodeRefinement(mq, refinement, symbol.bitmap, o.refinementTemplate, false, reference,
                             symbol.dx, symbol.dy, o.refinementAt);
          }
        } else {
          integer(1, ia.ai, static_cast<std::int64_t>(symbol.instances.size()));
          TextRegionOptions text;
          text.refine = true;
          text.refinementTemplate = o.refinementTemplate;
          text.refinementAt = o.refinementAt;
          // Known symbols are the inputs plus the i new symbols already coded, so an aggregate can
          // draw only on earlier symbols; Drawn's .at throws on any later ID.
          std::vector<TestBitmap> known(
              all.begin(), all.begin() + static_cast<std::ptrdiff_t>(inputSymbols.size() + i));
          // The shared coders carry the contexts on from one aggregate to the next.
          EncodeInstances(coders, known, symbol.instances, text, codeLength, nullptr);
        }
      } else {
        EncodeGeneric(mq, generic, symbol.bitmap, o.templateId, false, o.at);
      }
    }
    if (o.huffman) {
      // OOB in the width coder ends the height class.
      HuffmanEncodeOob(bits, Jbig2StandardTable(3));
    } else {
      mq.EncodeOob(ia.dw);
    }
    if (o.huffman && !o.refineAggregate) {
      // The collective bitmap places the class's symbols side by side, left to right in coding
      // order, so its width is the sum of their widths.
      std::int32_t totalWidth = 0;
      for (std::size_t k = classStart; k < i; ++k) totalWidth += symbols[k].bitmap.width;
      TestBitmap collective(totalWidth, classHeight);
      std::int32_t x = 0;
      for (std::size_t k = classStart; k < i; ++k) {
        collective.Combine(symbols[k].bitmap, x, 0, 4);
        x += symbols[k].bitmap.width;
      }
      // The MMR data are preceded by their byte size, while size 0 marks packed uncompressed rows;
      // both begin on a byte boundary.
      if (o.mmrCollective) {
        const ByteVector mmr = EncodeMmr(collective, false);
        HuffmanEncode(bits, Jbig2StandardTable(1), static_cast<std::int64_t>(mmr.size()));
        bits.Align();
        for (const std::uint8_t byte : mmr) bits.Put(byte, 8);
      } else {
        HuffmanEncode(bits, Jbig2StandardTable(1), 0);
        bits.Align();
        for (const std::uint8_t byte : collective.Packed()) bits.Put(byte, 8);
      }
    }
  }
  // Export runs, starting with a run of symbols not exported.
  bool state = false;
  for (std::size_t k = 0; k < total;) {
    std::size_t run = 0;
    while (k + run < total && exported[k + run] == state) ++run;
    integer(1, ia.ex, static_cast<std::int64_t>(run));
    k += run;
    state = !state;
  }
  // Only one of the two encoders received data, so only that one is finished.
  Append(data, o.huffman ? bits.Take() : mq.Finish());
  return data;
}

// ---------------------------------------------------------------- halftones

ByteVector PatternDictionaryData(const std::vector<TestBitmap>& patterns, bool mmr,
                                 int templateId) {
  ByteVector data;
  // All patterns are taken to share the first pattern's size; .at(0) throws if none are given. The
  // header stores that size and the largest gray value, count - 1.
  const std::int32_t w = patterns.at(0).width, h = patterns.at(0).height;
  PutU8(data, static_cast<std::uint32_t>((mmr ? 1 : 0) | (templateId << 1)));
  PutU8(data, static_cast<std::uint32_t>(w));
  PutU8(data, static_cast<std::uint32_t>(h));
  PutU32(data, static_cast<std::uint32_t>(patterns.size() - 1));
  // Patterns sit side by side, pattern i at x = i * w, and are coded as one bitmap.
  TestBitmap collective(w * static_cast<std::int32_t>(patterns.size()), h);
  for (std::size_t i = 0; i < patterns.size(); ++i)
    collective.Combine(patterns[i], static_cast<std::int64_t>(i) * w, 0, 4);
  if (mmr) {
    Append(data, EncodeMmr(collective, false));
  } else {
    MqEncoder mq;
    Contexts contexts(std::size_t{1} << 16);
    // The first AT pixel is one pattern width to the left on the same row, so each pattern's
    // context sees the matching pixel of the previous pattern.
    const AtPixels at = {{{-w, 0}, {-3, -1}, {2, -2}, {-2, -2}}};
    EncodeGeneric(mq, contexts, collective, templateId, false, at);
    Append(data, mq.Finish());
  }
  return data;
}

namespace {

// Grid positions are in 1/256 pixel units, and >> 8 floors them: gridX = 512 with n = 1 and
// vectorX = 256 gives (512 + 256) >> 8 = 3.
std::int64_t CellX(const HalftoneOptions& o, std::int64_t m, std::int64_t n) {
  return (o.gridX + m * o.vectorY + n * o.vectorX) >> 8;
}
std::int64_t CellY(const HalftoneOptions& o, std::int64_t m, std::int64_t n) {
  return (o.gridY + m * o.vectorX - n * o.vectorY) >> 8;
}

// Marks the cells whose pattern box lies wholly outside the region; with skipping off, every cell
// stays 0.
TestBitmap SkipCells(std::int32_t width, std::int32_t height, std::uint32_t gridWidth,
                     std::uint32_t gridHeight, const TestBitmap& pattern,
                     const HalftoneOptions& o) {
  TestBitmap skip(static_cast<std::int32_t>(gridWidth), static_cast<std::int32_t>(gridHeight));
  if (!o.skip) return skip;
  for (std::int64_t m = 0; m < gridHeight; ++m)
    for (std::int64_t n = 0; n < gridWidth; ++n) {
      const std::int64_t x = CellX(o, m, n), y = CellY(o, m, n);
      if (x + pattern.width <= 0 || x >= width || y + pattern.height <= 0 || y >= height)
        skip.Set(n, m, 1);
    }
  return skip;
}

}  // namespace

ByteVector HalftoneRegionData(std::uint32_t width, std::uint32_t height, std::uint32_t x,
                              std::uint32_t y, int combination, std::uint32_t gridWidth,
                              std::uint32_t gridHeight, const std::vector<std::uint32_t>& gray,
                              std::uint32_t patternCount, const TestBitmap& patternSize,
                              const HalftoneOptions& o) {
  ByteVector data = RegionInfo(width, height, x, y, combination);
  PutU8(data, static_cast<std::uint32_t>((o.mmr ? 1 : 0) | (o.templateId << 1) | (o.skip ? 8 : 0) |
                                         (o.combination << 4) | (o.defaultPixel << 7)));
  PutU32(data, gridWidth);
  PutU32(data, gridHeight);
  PutU32(data, static_cast<std::uint32_t>(o.gridX));
  PutU32(data, static_cast<std::uint32_t>(o.gridY));
  PutU16(data, o.vectorX);
  PutU16(data, o.vectorY);
  const TestBitmap skip =
      SkipCells(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), gridWidth,
                gridHeight, patternSize, o);
  // Planes needed for gray values up to patternCount - 1: 4 patterns give 2 planes, and 1 pattern
  // gives none, so no bitmap data follow.
  const int bits = patternCount > 1 ? std::bit_width(patternCount - 1) : 0;
  const AtPixels at = {{{o.templateId <= 1 ? 3 : 2, -1}, {-3, -1}, {2, -2}, {-2, -2}}};
  // With arithmetic coding all planes share one encoder and one context set and are finished once;
  // with MMR each plane is appended as it is coded.
  MqEncoder mq;
  Contexts contexts(std::size_t{1} << 16);
  // Planes run from the most significant bit down, each storing bit p XOR bit p + 1. For example,
  // g = 2 gives 1 on plane 1 and 1 on plane 0.
  for (int plane = bits - 1; plane >= 0; --plane) {
    TestBitmap bitmap(static_cast<std::int32_t>(gridWidth), static_cast<std::int32_t>(gridHeight));
    for (std::int64_t m = 0; m < gridHeight; ++m)
      for (std::int64_t n = 0; n < gridWidth; ++n) {
        // Skipped cells stay 0, and with skipping on the generic coder also receives the skip map.
        if (skip.Get(n, m)) continue;
        const std::uint32_t g = gray[static_cast<std::size_t>(m * gridWidth + n)];
        bitmap.Set(n, m, static_cast<int>(((g >> plane) ^ (g >> (plane + 1))) & 1));
      }
    if (o.mmr) {
      Append(data, EncodeMmr(bitmap, true));
    } else {
      EncodeGeneric(mq, contexts, bitmap, o.templateId, false, at, o.skip ? &skip : nullptr);
    }
  }
  if (!o.mmr) Append(data, mq.Finish());
  return data;
}

// Reference rendering: skipped cells and gray values with no matching pattern draw nothing, and
// cell positions come from the same grid arithmetic as the encoder.
TestBitmap RenderHalftone(std::int32_t width, std::int32_t height, std::uint32_t gridWidth,
                          std::uint32_t gridHeight, const std::vector<std::uint32_t>& gray,
                          const std::vector<TestBitmap>& patterns, const HalftoneOptions& o) {
  TestBitmap region(width, height, o.defaultPixel);
  const TestBitmap skip = SkipCells(width, height, gridWidth, gridHeight, patterns.at(0), o);
  for (std::int64_t m = 0; m < gridHeight; ++m)
    for (std::int64_t n = 0; n < gridWidth; ++n) {
      if (skip.Get(n, m)) continue;
      const std::uint32_t g = gray[static_cast<std::size_t>(m * gridWidth + n)];
      if (g >= patterns.size()) continue;
      region.Combine(patterns[g], CellX(o, m, n), CellY(o, m, n), o.combination);
    }
  return region;
}

}  // namespace tv::test
