// Every JPEG 2000 fixture against its source and against libopenjp2:
// lossless ones decode to their source exactly, lossy ones to within 2 of
// libopenjp2 per 8-bit sample (scaled for deeper ones), palette ones to the
// channels libopenjp2 makes of them, and streams using what this decoder
// lacks are refused with a report and no data.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/reader/PdfDict.h"
#include "tests/engine/decoders/JpxTestSupport.h"

namespace tv {
namespace {

using test::Bytes8;
using test::JpxFixturePath;
using test::JpxImage;

struct FixtureCase {
  std::string file;
  std::string expect;
  std::string ref;
};

std::vector<FixtureCase> Cases() {
  std::vector<FixtureCase> cases;
  std::ifstream in(JpxFixturePath("fixtures.txt"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    FixtureCase c;
    fields >> c.file >> c.expect >> c.ref;
    if (!c.file.empty()) cases.push_back(c);
  }
  return cases;
}

// Our sample of component c at component-grid point (i, j) of the reference
// component (whose origin and sub-sampling give the reference-grid point).
std::int32_t OurSample(const Jpeg2000FilterStream& ours, std::uint32_t c,
                       const test::JpxComponent& component, std::uint32_t i, std::uint32_t j) {
  return ours.Sample(c, (component.x0 + i) * component.dx, (component.y0 + j) * component.dy);
}

class JpxFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(JpxFixtureTest, DecodesAsExpected) {
  const FixtureCase& fixture = GetParam();
  const Bytes8 data = test::ReadJpxFile(JpxFixturePath(fixture.file));
  ASSERT_FALSE(data.empty());
  test::ReportLog log;
  auto ours = test::JpxStream(data);
  ours->Reset();

  if (fixture.expect == "refused") {
    EXPECT_FALSE(ours->Decoded());
    EXPECT_GE(log.CountAtLeast(kErrUnimplemented), 1) << log.First();
    EXPECT_EQ(ours->GetChar(), -1);
    return;
  }
  ASSERT_TRUE(ours->Decoded()) << log.First();
  // Nothing is reported but, for a bare code stream, its missing wrapper.
  for (const EngineErrorRecord& record : log.records)
    EXPECT_EQ(record.message, "Naked JPEG 2000 codestream, missing JP2/JPX wrapper");

  const JpxImage reference = test::ReferenceDecode(data);
  ASSERT_TRUE(reference.ok);
  ASSERT_EQ(ours->ComponentCount(), reference.components.size());
  EXPECT_EQ(ours->ImageWidth(), reference.x1 - reference.x0);
  EXPECT_EQ(ours->ImageHeight(), reference.y1 - reference.y0);

  if (fixture.expect == "lossless") {
    const JpxImage source = test::ReadRefFile(JpxFixturePath(fixture.ref));
    ASSERT_TRUE(source.ok);
    ASSERT_EQ(source.components.size(), reference.components.size());
    for (std::uint32_t c = 0; c < source.components.size(); ++c) {
      const test::JpxComponent& want = source.components[c];
      const test::JpxComponent& theirs = reference.components[c];
      ASSERT_EQ(want.width, theirs.width);
      ASSERT_EQ(want.height, theirs.height);
      int wrong = 0;
      for (std::uint32_t j = 0; j < want.height; ++j) {
        for (std::uint32_t i = 0; i < want.width; ++i) {
          const std::int32_t sample = OurSample(*ours, c, theirs, i, j);
          if (sample != want.At(i, j) && ++wrong <= 3) {
            ADD_FAILURE() << "component " << c << " at " << i << "," << j << ": " << sample
                          << " instead of " << want.At(i, j);
          }
          EXPECT_EQ(theirs.At(i, j), want.At(i, j));
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  } else {
    for (std::uint32_t c = 0; c < reference.components.size(); ++c) {
      const test::JpxComponent& theirs = reference.components[c];
      const std::int32_t tolerance = 2 << (theirs.depth > 8 ? theirs.depth - 8 : 0);
      std::int32_t worst = 0;
      for (std::uint32_t j = 0; j < theirs.height; ++j)
        for (std::uint32_t i = 0; i < theirs.width; ++i)
          worst = std::max(worst, std::abs(OurSample(*ours, c, theirs, i, j) - theirs.At(i, j)));
      EXPECT_LE(worst, tolerance) << "component " << c;
    }
  }

  // The bytes delivered are the samples packed as the filter packs them;
  // a palette image's are its channels, as libopenjp2 makes them of the
  // JP2 file, in the depth and colour mode the header reports.
  if (fixture.expect == "lossless") {
    EXPECT_EQ(test::ReadAllByBlock(*ours, 333), test::PackedOutput(reference));
  }
  if (fixture.expect == "palette") {
    const JpxImage channels = test::ReferenceDecode(data, true);
    ASSERT_TRUE(channels.ok);
    ASSERT_EQ(channels.components.size(), 3u);
    EXPECT_EQ(test::ReadAllByBlock(*ours, 333), test::PackedOutput(channels));
    int bits = 0, mode = 0;
    ours->GetImageParams(bits, mode);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(mode, kJpxColourRgb);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpxFixtureTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

TEST(JpxFilterChain, DecodesThroughApplyFilters) {
  const Bytes8 data = test::ReadJpxFile(JpxFixturePath("rgb_mct.jp2"));
  const PdfObject dict = test::Dict({{"Filter", PdfObject::MakeName("JPXDecode")}});
  StreamPtr stream = DataStream::ApplyFilters(
      test::MemoryStream(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                         dict),
      dict);
  EXPECT_EQ(stream->GetKind(), kStreamJpx);
  const std::string expected = test::PackedOutput(test::ReadRefFile(JpxFixturePath("rgb.ref")));
  EXPECT_EQ(expected.size(), 37u * 29u * 3u);
  EXPECT_EQ(test::ReadAllByBlock(*stream, 100), expected);
  EXPECT_EQ(test::ReadAllByChar(*stream), expected);  // a second reset decodes again
  EXPECT_EQ(stream->GetChar(), -1);
  EXPECT_EQ(stream->PeekChar(), -1);
}

}  // namespace
}  // namespace tv
