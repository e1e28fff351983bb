// The JP2 box layer around a code stream, and the image parameters read
// without decoding.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/decoders/JpxTestSupport.h"

namespace tv {
namespace {

using test::Box;
using test::Bytes8;

Bytes8 Join(std::initializer_list<Bytes8> parts) {
  Bytes8 out;
  for (const Bytes8& part : parts) test::PutBytes(out, part);
  return out;
}

// The signature box; only the "jp2" case puts it first, and cases without it, such as "bpcc",
// still decode, so the reader does not require it.
Bytes8 Signature() { return Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}); }

// The header body is height 8, width 8, a 16-bit component count, then one byte each for depth and
// compression and two zero bytes. The depth byte is bits minus one, so the default 7 means 8 bits.
// 255 means the depths differ and a "bpcc" box carries them. Compression 7 is accepted, and 6 is
// refused in the "compression" case.
Bytes8 Ihdr(std::uint32_t components = 1, std::uint32_t bpc = 7, std::uint32_t compression = 7) {
  Bytes8 body;
  test::Put32(body, 8);  // height
  test::Put32(body, 8);  // width
  test::Put16(body, components);
  test::Put8(body, bpc);
  test::Put8(body, compression);
  test::Put8(body, 0);
  test::Put8(body, 0);
  return Box("ihdr", body);
}

Bytes8 Colr(std::uint32_t space, std::int32_t precedence = 0, std::uint32_t method = 1) {
  Bytes8 body = {static_cast<std::uint8_t>(method), static_cast<std::uint8_t>(precedence), 0};
  if (method == 1) {
    test::Put32(body, space);
  } else {
    test::PutBytes(body, {1, 2, 3, 4, 5});  // a profile's bytes
  }
  return Box("colr", body);
}

// Boxes work both inside this super box and loose at the top level; many cases below leave "ihdr"
// and "colr" outside it.
Bytes8 Jp2h(std::initializer_list<Bytes8> boxes) { return Box("jp2h", Join(boxes)); }

Bytes8 Jp2c() { return Box("jp2c", test::EmptyCodestream()); }

// An 8 × 8 one-component 8-bit image, as the default header and code stream describe, is delivered
// as 64 samples of 0x80.
const std::string kGrey(64, '\x80');

struct BoxCase {
  const char* name;
  Bytes8 data;
  // Whether Decoded() reports success; it also picks kGrey or nothing as the expected output.
  bool decodes;
  std::string_view report;  // a report expected (Syntax Error), or empty
};

class JpxBoxes : public ::testing::TestWithParam<BoxCase> {};

// Decoding and reporting are judged separately: "no_image_header" and "icc_profile_only" raise a
// syntax report yet still decode to kGrey.
TEST_P(JpxBoxes, DecodeOrRefuse) {
  const BoxCase& c = GetParam();
  // The log exists before the stream is made and read, so reports raised while reading land in it.
  test::ReportLog log;
  auto stream = test::JpxStream(c.data);
  const std::string out = test::ReadAllByChar(*stream);
  // Each failure prints the log's first report to show why.
  EXPECT_EQ(stream->Decoded(), c.decodes) << log.First();
  EXPECT_EQ(out, c.decodes ? kGrey : "");
  if (c.report.empty()) {
    EXPECT_EQ(log.CountAtLeast(kErrSyntaxError), 0) << log.First();
  } else {
    EXPECT_TRUE(log.Has(kErrSyntaxError, c.report)) << log.First();
  }
}

// A header with length field 1 and type "xml " is followed by a 64-bit length split into two
// 32-bit halves, with no body. (1, 0) gives 2^32 and is refused as too large. (0, 15) is refused
// because 15 is under the 16-byte header.
Bytes8 ExtendedHeaderBox(std::uint32_t high, std::uint32_t low) {
  Bytes8 out;
  test::Put32(out, 1);
  test::PutBytes(out, {'x', 'm', 'l', ' '});
  test::Put32(out, high);
  test::Put32(out, low);
  return out;
}

// A length of 0 runs a box to the end of the data, so the trailing "xml " box after the code
// stream is accepted. A length of 5 is under the 8-byte header. A length of 40 with only 9 bytes
// left reports EOF.
INSTANTIATE_TEST_SUITE_P(
    Files, JpxBoxes,
    ::testing::Values(
        BoxCase{"jp2",
                Join({Signature(), Box("ftyp", {'j', 'p', '2', ' '}), Jp2h({Ihdr(), Colr(17)}),
                      Box("res ", {1, 2}), Jp2c()}),
                true, ""},
        BoxCase{"bpcc", Join({Jp2h({Ihdr(1, 255), Box("bpcc", {7}), Colr(17)}), Jp2c()}), true, ""},
        BoxCase{"no_image_header", Join({Jp2h({Colr(17)}), Jp2c()}), true,
                "JPX stream is missing the image header box"},
        // An ICC profile is skipped whole, so no colour box is kept.
        BoxCase{"icc_profile_only", Join({Jp2h({Ihdr(), Colr(0, 0, 2)}), Jp2c()}), true,
                "JPX stream has no supported color spec"},
        BoxCase{"second_codestream_unread",
                Join({Jp2h({Ihdr(), Colr(16)}), Jp2c(), Box("jp2c", {0xFF, 0x4F, 0xFF})}), true,
                ""},
        BoxCase{"box_after_codestream_to_the_end",
                Join({Jp2h({Ihdr(), Colr(16)}), Jp2c(), {0, 0, 0, 0, 'x', 'm', 'l', ' ', 1}}), true,
                ""},
        BoxCase{"bpcc_before_ihdr", Join({Box("bpcc", {7}), Jp2c()}), false,
                "Found bits per component box before image header box in JPX stream"},
        BoxCase{"bpcc_length", Join({Ihdr(1), Box("bpcc", {7, 7}), Jp2c()}), false,
                "Invalid bits per component box in JPX stream"},
        BoxCase{"compression", Join({Ihdr(1, 7, 6), Jp2c()}), false,
                "Unknown compression type in JPX stream"},
        BoxCase{"short_ihdr", Join({Box("ihdr", {0, 0, 0, 8, 0, 0}), Jp2c()}), false,
                "Unexpected EOF in JPX stream"},
        BoxCase{"components_differ", Join({Ihdr(3), Colr(16), Jp2c()}), false,
                "Different number of components in JPX SIZ marker segment"},
        BoxCase{"lab_short",
                Join({Ihdr(), Box("colr", {1, 0, 0, 0, 0, 0, 14, 1, 2, 3, 4}), Jp2c()}), false,
                "Error in JPX color spec"},
        BoxCase{"space_2", Join({Ihdr(), Colr(2), Jp2c()}), false, "Error in JPX color spec"},
        BoxCase{"box_past_4_gib", Join({Ihdr(), ExtendedHeaderBox(1, 0), Jp2c()}), false,
                "JPX stream contains a box larger than 2^32 bytes"},
        BoxCase{"box_shorter_than_its_header",
                Join({Box("res ", {}), {0, 0, 0, 5, 'a', 'b', 'c', 'd'}}), false,
                "JPX stream contains a box shorter than its header"},
        BoxCase{"extended_box_shorter_than_its_header", Join({ExtendedHeaderBox(0, 15), Jp2c()}),
                false, "JPX stream contains a box shorter than its header"},
        BoxCase{"skipped_box_past_the_end",
                Join({Ihdr(), Box("res ", {1, 2}), {0, 0, 0, 40, 'x', 'm', 'l', ' ', 1}}), false,
                "Unexpected EOF in JPX stream"},
        BoxCase{"no_codestream", Join({Signature(), Jp2h({Ihdr(), Colr(16)})}), false,
                "JPX stream has no codestream"},
        // A palette's values may have at most 4 bytes (here 33 bits).
        BoxCase{"palette_too_deep",
                Join({Ihdr(), Box("pclr", {0, 1, 1, 32, 0, 0, 0, 0, 0}), Jp2c()}), false,
                "Invalid palette box in JPX stream"},
        // 100 entries of 2 bytes do not fit in the box.
        BoxCase{"palette_past_its_box", Join({Ihdr(), Box("pclr", {0, 100, 1, 15, 1, 2}), Jp2c()}),
                false, "Unexpected EOF in JPX stream"},
        // A mapping applies only with a palette; with one it may name only
        // the components and the columns there are, and columns of at most
        // 25 bits.
        BoxCase{"mapping_without_palette",
                Join({Ihdr(), Colr(17), Box("cmap", {0, 0, 1, 0}), Jp2c()}), true, ""},
        BoxCase{"mapping_past_the_components",
                Join({Ihdr(), Box("pclr", {0, 1, 1, 7, 9}), Box("cmap", {0, 1, 1, 0}), Jp2c()}),
                false, "Invalid component mapping box in JPX stream"},
        BoxCase{"mapping_past_the_columns",
                Join({Ihdr(), Box("pclr", {0, 1, 1, 7, 9}), Box("cmap", {0, 0, 1, 1}), Jp2c()}),
                false, "Invalid component mapping box in JPX stream"},
        BoxCase{"mapping_of_an_unknown_type",
                Join({Ihdr(), Box("pclr", {0, 1, 1, 7, 9}), Box("cmap", {0, 0, 2, 0}), Jp2c()}),
                false, "Invalid component mapping box in JPX stream"},
        BoxCase{"palette_column_too_deep_to_deliver",
                Join({Ihdr(), Box("pclr", {0, 1, 1, 25, 0, 0, 0, 9}), Box("cmap", {0, 0, 1, 0}),
                      Jp2c()}),
                false, "Invalid palette box in JPX stream"},
        BoxCase{"channels_past_their_box",
                Join({Ihdr(), Box("cdef", {0, 9, 0, 0, 0, 0, 0, 0}), Jp2c()}), false,
                "Unexpected EOF in JPX stream"}),
    [](const auto& info) { return info.param.name; });

TEST(JpxBoxes, ColourBoxesByPrecedence) {
  // The chosen box's enumerated space is returned, or 999 when no colour box was kept.
  const auto keptSpace = [](std::initializer_list<Bytes8> colrs) {
    Bytes8 data = Ihdr();
    for (const Bytes8& colr : colrs) test::PutBytes(data, colr);
    test::PutBytes(data, Jp2c());
    auto stream = test::JpxStream(data);
    // The colour spec is asked for only after Reset, which reads the boxes.
    stream->Reset();
    return stream->ColourSpec() != nullptr ? stream->ColourSpec()->enumerated : 999u;
  };
  EXPECT_EQ(keptSpace({Colr(16, 0), Colr(17, 1)}), 17u);  // the higher precedence wins
  EXPECT_EQ(keptSpace({Colr(16, 1), Colr(17, 1)}), 16u);  // equal ones keep the first
  // Colr writes -1 as 0xFF, yet space 16 at precedence 2 still wins, so the byte is compared as
  // signed: 2 > -1.
  EXPECT_EQ(keptSpace({Colr(16, 2), Colr(17, -1)}), 16u);
}

TEST(JpxBoxes, LabTakesItsDefaultsFromAShortBox) {
  // The body ends right after space 14 with no Lab fields, so every field takes its default. With
  // a few of those fields present, as in "lab_short", the box is refused instead.
  const Bytes8 data = Join({Ihdr(), Box("colr", {1, 0, 0, 0, 0, 0, 14}), Jp2c()});
  auto stream = test::JpxStream(data);
  stream->Reset();
  ASSERT_NE(stream->ColourSpec(), nullptr);
  const Jpeg2000ColourSpec& lab = *stream->ColourSpec();
  EXPECT_EQ(lab.enumerated, 14u);
  EXPECT_EQ(lab.rl, 100u);
  EXPECT_EQ(lab.ra, 255u);
  EXPECT_EQ(lab.oa, 128u);
  EXPECT_EQ(lab.ob, 96u);
  EXPECT_EQ(lab.il, 0x00443530u);  // D50
}

TEST(JpxBoxes, PaletteAndMappingMakeTheChannelsChannelDefinitionsAreKept) {
  // Two entries of an 8-bit unsigned and a 12-bit signed column; the mapping
  // sends the one component through both columns.
  const Bytes8 pclr = Box("pclr", {0, 2, 2, 7, 0x8B, 10, 0x0F, 0xFF, 200, 0x08, 0x00});
  // Each 4-byte mapping is a 16-bit component, a type (1 = through the palette) and a column. Here
  // component 0 goes to column 0 and again to column 1.
  const Bytes8 cmap = Box("cmap", {0, 0, 1, 0, 0, 0, 1, 1});
  // A 16-bit count of 1, then channel 0, type 0, association 1, each in 16 bits.
  const Bytes8 cdef = Box("cdef", {0, 1, 0, 0, 0, 0, 0, 1});
  auto stream = test::JpxStream(Join({Jp2h({Ihdr(), Colr(16), pclr, cmap, cdef}), Jp2c()}));
  // Every sample of the code stream, 128, is past the two entries and takes
  // the last: 200 in 8 bits, then 2048 in 12, two pixels in five bytes.
  std::string channels;
  // 200 is 0xC8 and 2048 in 12 bits is 0x800, so C8 | 800 | C8 | 800 packs to C8 80 0C 88 00.
  // Thirty-two pairs give the 64 pixels.
  for (int pair = 0; pair < 32; ++pair) channels += std::string("\xC8\x80\x0C\x88\x00", 5);
  EXPECT_EQ(test::ReadAllByChar(*stream), channels);
  ASSERT_NE(stream->Palette(), nullptr);
  const Jpeg2000Palette& palette = *stream->Palette();
  EXPECT_EQ(palette.entryCount, 2u);
  EXPECT_EQ(palette.componentCount, 2u);
  // Each depth is its byte plus one with the sign flag kept, so 0x8B becomes 0x8C.
  EXPECT_EQ(palette.depths, (std::vector<std::uint32_t>{8, 0x8C}));
  // Values are sign-extended from their last byte's top bit, not the depth's.
  EXPECT_EQ(palette.values, (std::vector<std::int32_t>{10, 4095, 200, 2048}));
  ASSERT_NE(stream->ComponentMapping(), nullptr);
  EXPECT_EQ(stream->ComponentMapping()->mappingType, (std::vector<std::uint32_t>{1, 1}));
  EXPECT_EQ(stream->ComponentMapping()->paletteColumn, (std::vector<std::uint32_t>{0, 1}));
  ASSERT_NE(stream->ChannelDefinition(), nullptr);
  EXPECT_EQ(stream->ChannelDefinition()->association, (std::vector<std::uint32_t>{1}));
}

// ---------------------------------------------------------------- parameters

struct ParamsCase {
  const char* name;
  Bytes8 data;
  // Starting bits at -1 shows whether GetImageParams wrote it.
  int bits;  // expected, or -1 when left as it was
  // The expected kJpxColour mode, or -1 when left as it was.
  int mode;
};

class JpxImageParams : public ::testing::TestWithParam<ParamsCase> {};

// No report of any kind may be raised, even for "nothing" and "truncated_ihdr", which leave both
// outputs at -1.
TEST_P(JpxImageParams, FromBoxesOrSiz) {
  const ParamsCase& c = GetParam();
  test::ReportLog log;
  auto stream = test::JpxStream(c.data);
  int bits = -1;
  int mode = -1;
  stream->GetImageParams(bits, mode);
  EXPECT_EQ(bits, c.bits);
  EXPECT_EQ(mode, c.mode);
  EXPECT_TRUE(log.records.empty()) << log.First();
}

// ssiz is depth minus one, with 0x80 marking signed. 11 gives 12 bits, and 0x83 gives a 4-bit
// signed component; two components there name no mode.
Bytes8 Bare(std::uint32_t components, std::uint32_t ssiz = 7) {
  test::SizParams siz;
  siz.components = components;
  siz.ssiz = ssiz;
  return test::EmptyCodestream(siz);
}

// With ihdr depth 255 the code stream gives 8 bits. "palette" reports the palette's 8-bit columns
// with three components mapped, while "palette_without_mapping" keeps the header's 4 bits (3 + 1).
INSTANTIATE_TEST_SUITE_P(
    Headers, JpxImageParams,
    ::testing::Values(
        ParamsCase{"bare_grey", Bare(1), 8, kJpxColourGray},
        ParamsCase{"bare_rgb_12bit", Bare(3, 11), 12, kJpxColourRgb},
        ParamsCase{"bare_cmyk", Bare(4), 8, kJpxColourCmyk},
        ParamsCase{"bare_two_components", Bare(2, 0x83), 4, -1},
        ParamsCase{"jp2_ihdr_and_colr", Join({Signature(), Jp2h({Ihdr(3, 7), Colr(16)}), Jp2c()}),
                   8, kJpxColourRgb},
        ParamsCase{"colr_cmyk", Join({Ihdr(4, 7), Colr(12), Box("jp2c", {0xFF})}), 8,
                   kJpxColourCmyk},
        // CIELab names no mode: the code stream's component count gives it.
        ParamsCase{"lab_from_siz", Join({Ihdr(1, 3), Colr(14), Jp2c()}), 8, kJpxColourGray},
        // Depths that differ per component: the code stream's first.
        ParamsCase{"bpc_255", Join({Ihdr(1, 255), Colr(17), Jp2c()}), 8, kJpxColourGray},
        ParamsCase{"precedence", Join({Ihdr(), Colr(17, 0), Colr(16, 3), Colr(12, 3), Jp2c()}), 8,
                   kJpxColourRgb},
        ParamsCase{"icc_only", Join({Ihdr(), Colr(0, 0, 2), Jp2c()}), 8, kJpxColourGray},
        // 4-bit indices into a palette of 8-bit RGB: the samples delivered
        // are the palette's; without a mapping the palette does not apply.
        ParamsCase{"palette",
                   Join({Jp2h({Ihdr(1, 3), Colr(16), Box("pclr", {0, 1, 3, 7, 7, 7, 1, 2, 3}),
                               Box("cmap", {0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2})}),
                         Jp2c()}),
                   8, kJpxColourRgb},
        ParamsCase{
            "palette_without_mapping",
            Join({Jp2h({Ihdr(1, 3), Colr(16), Box("pclr", {0, 1, 3, 7, 7, 7, 1, 2, 3})}), Jp2c()}),
            4, kJpxColourRgb},
        ParamsCase{"nothing", {}, -1, -1},
        ParamsCase{"truncated_ihdr", Join({Box("ihdr", {0, 0, 0, 1})}), -1, -1}),
    [](const auto& info) { return info.param.name; });

// GetImageParams is called before any read, and the full kGrey is still delivered afterwards, so
// asking consumes nothing the reader needs.
TEST(JpxImageParams, AskedBeforeReadingLeavesTheStreamReadable) {
  auto stream = test::JpxStream(Join({Ihdr(), Colr(17), Jp2c()}));
  int bits = 0, mode = 0;
  stream->GetImageParams(bits, mode);
  EXPECT_EQ(test::ReadAllByChar(*stream), kGrey);
}

}  // namespace
}  // namespace tv
