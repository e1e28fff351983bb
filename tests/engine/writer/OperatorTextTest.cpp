// The operator builder the per-page operators are written with: it must give
// the bytes pdfw_printf gives for the same operator.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "ContentTestSupport.h"
#include "engine/writer/OperatorText.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterQueries.h"

namespace tv {
namespace {

class OperatorTextTest : public testing::WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
};

TEST_F(OperatorTextTest, NumbersAreWhatTheFormatterPrints) {
  const float values[] = {0.0f,      -0.0f,     1.0f,     -1.0f,        0.25f,   1.0f / 3.0f,
                          -0.00001f, 0.000016f, 32767.5f, 32768.4f,     -40000.6f, 1e9f,
                          3e9f,      -3e9f,     1e-30f,   std::nanf(""), 272.0f,  2964.0f};
  for (const float value : values) {
    pdfw_printf(ctx, "%f cm ", value);
    const std::string expected = Output();
    OperatorText(ctx).Numbers({value}).Text("cm ").Write();
    EXPECT_EQ(Output(), expected) << value;
  }
  for (const std::int32_t value : {0, 7, -7, 2147483647, std::numeric_limits<std::int32_t>::min()}) {
    pdfw_printf(ctx, "/F%s%d ", pdfw_resource_prefix(ctx).data(), value);
    const std::string expected = Output();
    OperatorText(ctx).Text("/F").Prefix().Int(value).Text(" ").Write();
    EXPECT_EQ(Output(), expected) << value;
  }
}

TEST_F(OperatorTextTest, AFewerDigitsSettingIsFollowed) {
  testing::UseFloatDigits(ctx, 2);
  pdfw_printf(ctx, "%f %f %f %f %f %f Tm ", 0.125f, 1.0f / 3.0f, 2.0f, -0.005f, 0.999f, 10.5f);
  const std::string expected = Output();
  OperatorText(ctx).Numbers({0.125f, 1.0f / 3.0f, 2.0f, -0.005f, 0.999f, 10.5f}).Text("Tm ").Write();
  EXPECT_EQ(Output(), expected);
}

// Runs of numbers are remembered with their text. Whatever was formatted
// before, each run must print as the formatter prints it now.
TEST_F(OperatorTextTest, ARememberedRunPrintsAsTheFormatterDoes) {
  using Matrix = std::array<float, 6>;
  const auto expect = [this](const Matrix& m) {
    pdfw_printf(ctx, "%f %f %f %f %f %f cm ", m[0], m[1], m[2], m[3], m[4], m[5]);
    const std::string expected = Output();
    OperatorText(ctx).Numbers(m).Text("cm ").Write();
    EXPECT_EQ(Output(), expected) << m[4] << " " << m[5] << " digits " << pdfw_float_digits(ctx);
  };
  const Matrix scale{0.25f, 0, 0, 0.25f, 0, 0};
  const Matrix place{400, 0, 0, 200, 2044.123f, 2964};
  expect(scale);
  expect(place);
  expect(scale);  // given again from memory
  // Another digits setting is another text for the same values.
  testing::UseFloatDigits(ctx, 1);
  expect(place);
  testing::UseFloatDigits(ctx, 4);
  expect(place);
  // Values that compare equal but are other bits; one that differs by one bit.
  expect({-0.0f, 0, 0, 1, 0, 0});
  expect({0.0f, 0, 0, 1, 0, 0});
  expect({0.25f, 0, 0, std::nextafter(0.25f, 1.0f), 0, 0});
  // More runs than are kept: the first ones are formatted anew.
  for (int i = 0; i < 20; ++i) expect({1, 0, 0, 1, static_cast<float>(i) + 0.5f, 7});
  expect(scale);
  expect(place);
  // Shorter runs than six numbers (a colour) are kept apart from longer ones.
  pdfw_printf(ctx, "%f %f %f rg ", 0.25f, 0.0f, 0.0f);
  const std::string colour = Output();
  OperatorText(ctx).Numbers({0.25f, 0, 0}).Text("rg ").Write();
  EXPECT_EQ(Output(), colour);
}

TEST_F(OperatorTextTest, ANumberTooLargeIsReportedEveryTime) {
  for (int time = 0; time < 2; ++time) {
    Reports reports;
    OperatorText(ctx).Numbers({1, 0, 0, 1, 3e9f, 0}).Text("cm ").Write();
    EXPECT_EQ(Output(), "1 0 0 1 2147483647 0 cm ");
    EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument}) << time;
  }
}

TEST_F(OperatorTextTest, LiteralsAreWhatPutLiteralWrites) {
  // Escapes at the end of the buffer's room and in long texts as well.
  std::string escapes;
  for (int i = 0; i < 300; ++i) escapes += "a(b)\\c\nd\r";
  const std::string texts[] = {"",          "Page 1 of 20",   std::string("nul\0byte", 8),
                               "\xE9\xFF\x80", "((()))\\\\", std::string(255, 'x') + "(",
                               escapes};
  for (const std::string& text : texts) {
    pdfw_put_literal(ctx, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    pdfw_puts(ctx, "Tj ");
    const std::string expected = Output();
    OperatorText(ctx).Literal(text).Text("Tj ").Write();
    EXPECT_EQ(Output(), expected) << text.size();
  }
}

TEST_F(OperatorTextTest, MoreThanTheBufferHoldsIsWrittenWhole) {
  // Unlike one formatted write, nothing is cut: the held part goes out first.
  const std::string longText(700, 'x');
  std::string expected;
  OperatorText text(ctx);
  for (int i = 0; i < 20; ++i) {
    text.Numbers({1234.5678f});
    expected += "1234.5677 ";
  }
  text.Text(longText).Int(5).Write();
  EXPECT_EQ(Output(), expected + longText + "5");
  text.Write();  // nothing held: nothing written
  EXPECT_EQ(Output(), "");
}

}  // namespace
}  // namespace tv
