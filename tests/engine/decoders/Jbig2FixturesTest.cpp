// Every JBIG2 fixture decodes to the page it was made from, and (but for
// the cases it is known to get wrong) to what libjbig2dec makes of it;
// through the filter chain its bytes are the page inverted (1 white).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/reader/EngineError.h"
#include "engine/reader/PdfDict.h"
#include "tests/engine/decoders/Jbig2TestSupport.h"

namespace tv {
namespace {

using test::ByteVector;
using test::Jbig2FixturePath;
using test::ReadFileBytes;

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Jbig2FixturePath(""))) {
    const std::string file = entry.path().filename().string();
    if (file.size() > 4 && file.ends_with(".jb2") && !file.ends_with(".glob.jb2")) {
      names.push_back(file.substr(0, file.size() - 4));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Fixtures that libjbig2dec (0.19) is known to decode differently from their
// source (see MakeJbig2Fixtures.cpp): it reads Huffman-coded refinement
// data from the wrong place.
bool ReferenceDiffers(const std::string& name) { return name == "huffman_refinement"; }

class Jbig2FixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(Jbig2FixtureTest, DecodesToItsSourceAndToTheReference) {
  const ByteVector page = ReadFileBytes(Jbig2FixturePath(GetParam() + ".jb2"));
  const auto globalsPath = Jbig2FixturePath(GetParam() + ".glob.jb2");
  const ByteVector globals =
      std::filesystem::exists(globalsPath) ? ReadFileBytes(globalsPath) : ByteVector{};
  const test::TestBitmap source = test::ReadPbm(Jbig2FixturePath(GetParam() + ".pbm").string());
  ASSERT_GT(source.width, 0);

  std::vector<EngineErrorRecord> reports;
  ScopedEngineErrorObserver observer([&](const EngineErrorRecord& r) { reports.push_back(r); });
  const test::TestBitmap ours = test::OurPage(page, globals);
  EXPECT_TRUE(ours == source) << "ours " << ours.width << "x" << ours.height;
  if (!ReferenceDiffers(GetParam())) {
    EXPECT_TRUE(ours == test::ReferencePage(page, globals));
  }
  EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : std::string(reports.front().message));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Jbig2FixtureTest, ::testing::ValuesIn(FixtureNames()),
                         [](const auto& info) { return info.param; });

TEST(Jbig2FilterChain, DecodesThroughApplyFiltersWithGlobals) {
  const std::string name = "refined_aggregate_globals";
  const ByteVector page = ReadFileBytes(Jbig2FixturePath(name + ".jb2"));
  const ByteVector globals = ReadFileBytes(Jbig2FixturePath(name + ".glob.jb2"));
  const test::TestBitmap source = test::ReadPbm(Jbig2FixturePath(name + ".pbm").string());

  PdfObject globalsStream =
      PdfObject::HoldStream(test::MemoryStream(test::AsText(globals)).release());
  const PdfObject dict =
      test::Dict({{"Filter", PdfObject::MakeName("JBIG2Decode")},
                  {"DecodeParms", test::Dict({{"JBIG2Globals", globalsStream}})}});
  StreamPtr stream = DataStream::ApplyFilters(test::MemoryStream(test::AsText(page), dict), dict);
  EXPECT_EQ(stream->GetKind(), kStreamJbig2);

  std::string expected;
  for (const std::uint8_t byte : source.Packed())
    expected.push_back(static_cast<char>(byte ^ 0xFF));
  EXPECT_EQ(test::ReadAllByBlock(*stream, 7), expected);
  EXPECT_EQ(test::ReadAllByChar(*stream), expected);  // a second reset decodes again
  EXPECT_EQ(stream->GetChar(), -1);
  std::uint8_t none;
  EXPECT_EQ(stream->ReadBlock(&none, 0), 0);
}

}  // namespace
}  // namespace tv
