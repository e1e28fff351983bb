// Image slots and the XObject table: opening (and opening again), placing,
// closing, the page resources that name the images drawn and the merge of
// those names into an existing page's resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/RawInputObjects.h"
#include "engine/writer/WriterParameters.h"

namespace tv {
namespace {

using testing::DctFixture;
using testing::ImageFixture;
using testing::ObjectText;
using testing::WriterFixture;

class ImageSlotsTest : public WriterFixture {
 protected:
  // Content streams as they are written, so that tests read the operators.
  void SetUp() override {
    // SetUp also runs again after pdfw_delete in the looping tests, which turns compression off
    // once more for the fresh context.
    WriterFixture::SetUp();
    pdfw_set_value(ctx, "compress", 0);
  }
  // The order matters: in-memory output, page scope, page state, then a content stream opened
  // inside that page.
  void OpenPage() {
    OpenInMemory();
    pdfw_set_scope(ctx, kScopePage);
    pdfw_begin_page_state(ctx);
    pdfw_begin_stream(ctx);
  }
  // What is written from here on, as text.
  std::string Written() { return Output(); }
  // The part between "/I" and the entry number in every image resource name, as in "/I" + prefix +
  // "128".
  std::string Prefix() const { return std::string(pdfw_resource_prefix(ctx)); }
  // The /XObject entry of the page's resources, the content stream ended.
  std::string Resources() {
    // Output() returns what has been written since its last call. Discarding the stream here
    // leaves only the /XObject entry in the value returned.
    pdfw_end_stream(ctx);
    Output();
    pdfw_write_xobject_resources(ctx);
    return Output();
  }
};

// kInitialImageSlots + 1 distinct files force one growth. The slot table doubles and the XObject
// table grows by one.
TEST_F(ImageSlotsTest, TheTablesDoubleAndEarlierHandlesStayValid) {
  OpenInMemory();
  const TempFolder folder;
  const std::vector<std::uint8_t> jpeg = testing::ReadBytes(DctFixture("grey.jpg"));
  const std::string_view bytes(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  // 129 different pictures: one slot and one XObject each.
  for (int i = 0; i <= static_cast<int>(kInitialImageSlots); ++i) {
    // Each picture gets a different file name, because reopening the same path would reuse its
    // XObject instead of adding one.
    const std::string path = folder.Write("logo" + std::to_string(i) + ".jpg", bytes);
    ASSERT_EQ(pdfw_open_image(ctx, "jpeg", path.c_str(), "", 0), i);
  }
  EXPECT_EQ(pdfw_image_table(ctx).slots.size(), 2 * kInitialImageSlots);
  ASSERT_EQ(pdfw_image_table(ctx).xobjects.size(), kInitialXObjects + 1);
  // Handles 0, 127 and 128 are the first slot, the last slot before growth and the first slot
  // after it. Each must still point to its own entry, with grey.jpg's width of 61.
  for (std::int32_t handle : {0, 127, 128}) {
    const WriterImageSlot* slot = pdfw_image_slot(ctx, handle);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->xobjectEntry, handle);
    EXPECT_EQ(slot->width, 61);
  }
  pdfw_set_scope(ctx, kScopePage);
  pdfw_begin_page_state(ctx);
  pdfw_begin_stream(ctx);
  // Discards what beginning the page wrote, so that the next Output() holds only the placement.
  Output();
  pdfw_place_image(ctx, 128, 0, 0, 1);
  EXPECT_NE(Output().find("/I" + Prefix() + "128 Do "), std::string::npos);
  const std::int32_t object = pdfw_image_table(ctx).xobjects[128].objectNumber;
  EXPECT_EQ(Resources(),
            "/XObject  <</I" + Prefix() + "128 " + std::to_string(object) + " 0 R >> ");
}

TEST_F(ImageSlotsTest, AnImageOpenedOnAPageEndsItsStreamAndBeginsAnother) {
  OpenPage();
  // Opening the image while a stream is open ends that stream and starts a second one, as the
  // counts 1 and 2 show.
  ASSERT_EQ(pdfw_content_stream_count(ctx), 1u);
  ASSERT_GE(pdfw_open_image(ctx, "jpeg", DctFixture("grey.jpg").c_str(), "", 0), 0);
  EXPECT_EQ(pdfw_content_stream_count(ctx), 2u);
  EXPECT_TRUE(pdfw_content_stream_open(ctx));
  // The first stream is complete before the image object begins.
  const std::string output = Output();
  const std::string image =
      std::to_string(pdfw_image_table(ctx).xobjects[0].objectNumber) + " 0 obj  <<";
  ASSERT_NE(output.find(image), std::string::npos);
  // The first "endstream" must come before the image object's header, so the image object is never
  // written inside a content stream.
  EXPECT_LT(output.find("endstream"), output.find(image));
  EXPECT_NE(output.rfind(std::to_string(pdfw_content_streams(ctx)[1]) + " 0 obj"),
            std::string::npos);
}

TEST_F(ImageSlotsTest, PagesNameOnlyTheImagesTheyDraw) {
  OpenInMemory();
  const std::int32_t grey = pdfw_open_image(ctx, "jpeg", DctFixture("grey.jpg").c_str(), "", 0);
  const std::int32_t colour =
      pdfw_open_image(ctx, "jpeg", DctFixture("baseline-420.jpg").c_str(), "", 0);
  ASSERT_EQ(grey, 0);
  ASSERT_EQ(colour, 1);
  testing::TestDocument document;
  // Writes one 100 by 100 page with the given images drawn and returns that page's resource object
  // number, which ObjectText then reads.
  const auto place = [&](std::vector<std::int32_t> images) {
    return testing::WriteTestPage(ctx, document, 100, 100, [&] {
      for (std::int32_t image : images) pdfw_place_image(ctx, image, 0, 0, 1);
    });
  };
  const std::int32_t first = place({grey});
  const std::int32_t second = place({colour, grey, grey});
  const std::int32_t third = place({});
  testing::FinishTestDocument(ctx, document);
  const std::string output = Output();
  // In this fresh document the grey image is object 1 and the colour image is object 3, as the
  // expected entries state.
  const std::string greyEntry = "/I" + Prefix() + "0 1 0 R ";
  const std::string colourEntry = "/I" + Prefix() + "1 3 0 R ";
  EXPECT_NE(ObjectText(output, first).find("/XObject  <<" + greyEntry + ">> "), std::string::npos)
      << ObjectText(output, first);
  // Each image once, in entry order, whatever the order of drawing.
  EXPECT_NE(ObjectText(output, second).find("/XObject  <<" + greyEntry + colourEntry + ">> "),
            std::string::npos)
      << ObjectText(output, second);
  // A page that draws nothing gets no /XObject key at all.
  EXPECT_EQ(ObjectText(output, third).find("/XObject"), std::string::npos);
  EXPECT_NE(ObjectText(output, first).find("/ImageB]"), std::string::npos);
  // The procedure sets follow the images drawn: /ImageB for the grey page, and /ImageB and /ImageC
  // for the page with both.
  EXPECT_NE(ObjectText(output, second).find("/ImageB/ImageC]"), std::string::npos);
}

TEST_F(ImageSlotsTest, StripsAreDrawnStackedFromTheTop) {
  const TempFolder folder;
  const std::string path = (folder / "strips.tif").string();
  // A 64 by 100 G4 TIFF with 32 rows per strip. Its strips are 32, 32, 32 and 4 rows high, one
  // XObject each.
  ASSERT_TRUE(testing::WriteTestTiff(path, 64, 100, 32, COMPRESSION_CCITTFAX4, 1));
  OpenInMemory();
  const std::int32_t image = pdfw_open_image(ctx, "tiff", path.c_str(), "", 0);
  ASSERT_GE(image, 0);
  EXPECT_EQ(pdfw_image_table(ctx).xobjects.size(), 4u);
  pdfw_set_scope(ctx, kScopePage);
  pdfw_begin_page_state(ctx);
  pdfw_begin_stream(ctx);
  Output();
  pdfw_place_image(ctx, image, 10, 20, 1);
  const std::string p = Prefix();
  // Placed at (10, 20), the picture spans y 20 to 120. The strips go down from the top at 120 - 32
  // = 88, then 56 and 24, and the 4-row strip sits at 20.
  EXPECT_EQ(Output(), "q 64 0 0 32 10 88 cm /I" + p + "0 Do Q q 64 0 0 32 10 56 cm /I" + p +
                          "1 Do Q q 64 0 0 32 10 24 cm /I" + p + "2 Do Q q 64 0 0 4 10 20 cm /I" +
                          p + "3 Do Q ");
  // Scaled, the strips still meet.
  pdfw_place_image(ctx, image, 0, 0, 0.5f);
  // At scale 0.5 the picture spans y 0 to 50. The strips are 16, 16, 16 and 2 high, at y 34, 18, 2
  // and 0.
  EXPECT_EQ(Output(), "q 32 0 0 16 0 34 cm /I" + p + "0 Do Q q 32 0 0 16 0 18 cm /I" + p +
                          "1 Do Q q 32 0 0 16 0 2 cm /I" + p + "2 Do Q q 32 0 0 2 0 0 cm /I" + p +
                          "3 Do Q ");
}

TEST_F(ImageSlotsTest, OpeningThePictureAgainReusesItsXObjectWithoutReadingTheFile) {
  OpenInMemory();
  const TempFolder folder;
  const std::vector<std::uint8_t> jpeg = testing::ReadBytes(DctFixture("grey.jpg"));
  const std::string path = folder.Write(
      "logo.jpg", std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
  const std::int32_t first = pdfw_open_image(ctx, "jpeg", path.c_str(), "", 0);
  ASSERT_EQ(first, 0);
  // The first open writes the image object at once.
  EXPECT_FALSE(Output().empty());
  pdfw_close_image(ctx, first);
  std::filesystem::remove(path);  // a second read would fail now
  const std::int32_t again = pdfw_open_image(ctx, "jpeg", path.c_str(), "", 0);
  ASSERT_EQ(again, 0);
  // The reopen writes nothing. Handle 0 gets back entry 0 and width 61 without the file, which no
  // longer exists.
  EXPECT_TRUE(Output().empty());
  EXPECT_EQ(pdfw_image_slot(ctx, again)->xobjectEntry, 0);
  EXPECT_EQ(pdfw_image_slot(ctx, again)->width, 61);
  // Open twice at the same time: two handles, one XObject.
  EXPECT_EQ(pdfw_open_image(ctx, "jpeg", path.c_str(), "", 0), 1);
  EXPECT_EQ(pdfw_image_table(ctx).xobjects.size(), 1u);

  // Each page of a TIFF file is a picture of its own.
  const std::string tiff = ImageFixture("three-pages.tif");
  // The page number takes part in matching. Pages 2 and 3 get different entries, and page 2 opened
  // again shares its entry.
  const std::int32_t page2 = pdfw_open_image_file_page(ctx, kImageFileTiff, tiff.c_str(), 2);
  const std::int32_t page3 = pdfw_open_image_file_page(ctx, kImageFileTiff, tiff.c_str(), 3);
  const std::int32_t page2Again = pdfw_open_image_file_page(ctx, kImageFileTiff, tiff.c_str(), 2);
  ASSERT_GE(page2, 0);
  ASSERT_GE(page3, 0);
  ASSERT_GE(page2Again, 0);
  EXPECT_NE(pdfw_image_slot(ctx, page2)->xobjectEntry, pdfw_image_slot(ctx, page3)->xobjectEntry);
  EXPECT_EQ(pdfw_image_slot(ctx, page2)->xobjectEntry,
            pdfw_image_slot(ctx, page2Again)->xobjectEntry);
  EXPECT_EQ(pdfw_image_slot(ctx, page3)->width, 40);
}

TEST_F(ImageSlotsTest, TheParametersReadTheSizeAndResolutionOfAnOpenImage) {
  OpenInMemory();
  const std::int32_t image =
      pdfw_open_image(ctx, "jpeg", ImageFixture("jfif-dpcm.jpg").c_str(), "", 0);
  ASSERT_GE(image, 0);
  // The value calls take the handle as a float.
  const auto handle = static_cast<float>(image);
  EXPECT_EQ(pdfw_get_value(ctx, "imagewidth", handle), 61);
  EXPECT_EQ(pdfw_get_value(ctx, "imageheight", handle), 45);
  EXPECT_NEAR(pdfw_get_value(ctx, "resx", handle), 299.72, 1e-3);
  EXPECT_NEAR(pdfw_get_value(ctx, "resy", handle), 299.72, 1e-3);
  EXPECT_EQ(pdfw_get_value_by_handle(ctx, 1, image), 61);
  pdfw_close_image(ctx, image);
  // Created after the close, so only the report for reading a closed handle is counted. That read
  // also returns 0.
  Reports reports;
  EXPECT_EQ(pdfw_get_value(ctx, "imagewidth", handle), 0);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
}

TEST_F(ImageSlotsTest, PlacingAndClosingNeedAnImageInUse) {
  OpenPage();
  Output();
  Reports reports;
  // Four bad handles: 0 before anything is opened, -1, 3 and 1 << 20. Each gives one argument
  // report and nothing is written.
  pdfw_place_image(ctx, 0, 0, 0, 1);
  pdfw_place_image(ctx, -1, 0, 0, 1);
  pdfw_close_image(ctx, 3);
  pdfw_close_image(ctx, 1 << 20);
  EXPECT_EQ(reports.codes, std::vector<int>(4, kWriterErrArgument));
  EXPECT_TRUE(Output().empty());
  // A closed slot is free for the next image.
  const std::int32_t image = pdfw_open_image(ctx, "jpeg", DctFixture("grey.jpg").c_str(), "", 0);
  pdfw_close_image(ctx, image);
  EXPECT_EQ(pdfw_image_slot(ctx, image), nullptr);
  // The freed handle goes to the next image, even of another type.
  EXPECT_EQ(pdfw_open_image(ctx, "gif", ImageFixture("magick.gif").c_str(), "", 0), image);
}

TEST_F(ImageSlotsTest, PlacingOutsideAPageOrAtScaleZeroIsReportedAndDrawnAllTheSame) {
  OpenInMemory();
  const std::int32_t image = pdfw_open_image(ctx, "jpeg", DctFixture("grey.jpg").c_str(), "", 0);
  // A stream is begun while the scope is still document scope.
  pdfw_begin_stream(ctx);
  Output();
  {
    Reports reports;
    // Placing here reports a nesting error, yet the Do operator is still written.
    pdfw_place_image(ctx, image, 0, 0, 1);  // document scope
    EXPECT_NE(std::find(reports.codes.begin(), reports.codes.end(), kWriterErrNesting),
              reports.codes.end());
  }
  EXPECT_NE(Output().find("Do "), std::string::npos);
  pdfw_set_scope(ctx, kScopePage);
  Reports reports;
  // Scale 0 gives exactly one argument report, and the image is still drawn.
  pdfw_place_image(ctx, image, 0, 0, 0);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
  EXPECT_NE(Output().find("/I" + Prefix() + "0 Do "), std::string::npos);
}

TEST_F(ImageSlotsTest, OpenChecksTypeAndNameAndTheFileCodes) {
  OpenInMemory();
  const std::string jpeg = DctFixture("grey.jpg");
  // An empty or null type, an empty path or a null context returns -1. The type is matched without
  // regard to case, as "JPEG" at 0 shows.
  EXPECT_EQ(pdfw_open_image(ctx, "", jpeg.c_str(), "", 0), -1);
  EXPECT_EQ(pdfw_open_image(ctx, nullptr, jpeg.c_str(), "", 0), -1);
  EXPECT_EQ(pdfw_open_image(ctx, "jpeg", "", "", 0), -1);
  EXPECT_EQ(pdfw_open_image(nullptr, "jpeg", jpeg.c_str(), "", 0), -1);
  {
    Reports reports;
    EXPECT_EQ(pdfw_open_image(ctx, "bmp", jpeg.c_str(), "", 0), -1);
    EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
  }
  EXPECT_EQ(pdfw_open_image(ctx, "JPEG", jpeg.c_str(), "", 0), 0);
  // Nothing has been closed, so the handles count up from 0. The same JPEG path opened twice gets
  // two handles.
  EXPECT_EQ(pdfw_open_image_file(ctx, kImageFileJpeg, jpeg.c_str()), 1);
  EXPECT_EQ(pdfw_open_image_file(ctx, kImageFileGif, ImageFixture("magick.gif").c_str()), 2);
  EXPECT_EQ(pdfw_open_image_file(ctx, kImageFilePng, ImageFixture("rgb.png").c_str()), 3);
  EXPECT_EQ(pdfw_open_image_file(ctx, kImageFileTiff, ImageFixture("lzw-grey.tif").c_str()), 4);
  // Only the four kImageFile constants are accepted; 5 and 0 are rejected.
  EXPECT_EQ(pdfw_open_image_file(ctx, 5, jpeg.c_str()), -1);
  EXPECT_EQ(pdfw_open_image_file(ctx, 0, jpeg.c_str()), -1);
  // Other types ignore the page.
  EXPECT_EQ(pdfw_open_image_file_page(ctx, kImageFileJpeg, jpeg.c_str(), 7), 5);
  // "masked" needs PDF 1.3: reported, the image is opened all the same.
  testing::WriteAtPdfLevel(ctx, 12);
  Reports reports;
  EXPECT_GE(pdfw_open_image(ctx, "png", ImageFixture("rgb.png").c_str(), "masked", -1), 0);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
}

TEST_F(ImageSlotsTest, AnExplicitMaskIsNamedAndDrawnWithItsImage) {
  OpenInMemory();
  const std::int32_t mask =
      pdfw_open_image(ctx, "png", ImageFixture("grey1.png").c_str(), "mask", 0);
  ASSERT_EQ(mask, 0);
  Output();
  const std::int32_t image =
      pdfw_open_image(ctx, "png", ImageFixture("rgb.png").c_str(), "masked", mask);
  ASSERT_EQ(image, 1);
  // The image dictionary refers to the mask by its XObject's object number.
  const std::int32_t maskObject = pdfw_image_table(ctx).xobjects[0].objectNumber;
  EXPECT_NE(Output().find("/Mask " + std::to_string(maskObject) + " 0 R "), std::string::npos);
  // The mask's handle may go; the image still draws it.
  pdfw_close_image(ctx, mask);
  pdfw_set_scope(ctx, kScopePage);
  pdfw_begin_page_state(ctx);
  testing::EnterContentStream(ctx);
  pdfw_place_image(ctx, image, 0, 0, 1);
  const std::string resources = Resources();
  EXPECT_NE(resources.find("/I" + Prefix() + "0 "), std::string::npos) << resources;
  EXPECT_NE(resources.find("/I" + Prefix() + "1 "), std::string::npos) << resources;

  // Only an image mask of one strip serves.
  pdfw_set_scope(ctx, kScopeDocument);
  const std::int32_t strips =
      pdfw_open_image(ctx, "tiff", ImageFixture("g4-1728.tif").c_str(), "mask", 0);
  ASSERT_GE(strips, 0);
  Reports reports;
  // Each of these is refused with -1 and an argument report. `image` is no mask, `strips` is a
  // mask made of several strips, and 99 is no handle.
  for (std::int32_t notAMask : {image, strips, 99}) {
    EXPECT_EQ(pdfw_open_image(ctx, "png", ImageFixture("rgba.png").c_str(), "masked", notAMask),
              -1);
  }
  EXPECT_EQ(reports.codes, std::vector<int>(3, kWriterErrArgument));
}

TEST_F(ImageSlotsTest, AColorizedGreyImageIsDrawnInTheSpotColour) {
  OpenInMemory();
  WriterColorSpace spot;
  spot.name = "Gold";
  spot.base = WriterColor{kColorCmyk, {0, 0.2f, 0.8f, 0.1f}};
  testing::AddColorSpaceRow(ctx, spot);
  {
    Reports reports;
    // Only row 0 exists, so parameter 1 is refused. The colour JPEG is refused as well, since
    // colorize takes only grey images.
    EXPECT_EQ(pdfw_open_image(ctx, "jpeg", DctFixture("grey.jpg").c_str(), "colorize", 1), -1);
    EXPECT_EQ(pdfw_open_image(ctx, "jpeg", DctFixture("baseline-420.jpg").c_str(), "colorize", 0),
              -1);
    EXPECT_EQ(reports.codes, std::vector<int>(2, kWriterErrArgument));
  }
  Output();
  const std::int32_t image =
      pdfw_open_image(ctx, "jpeg", DctFixture("grey.jpg").c_str(), "colorize", 0);
  ASSERT_GE(image, 0);
  const std::string output = Output();
  // The image's /ColorSpace refers to the spot colour's object, which already has a number after
  // the open. The row is marked as used on the page.
  const std::int32_t space = pdfw_color_spaces(ctx)[0].objectNumber;
  ASSERT_GT(space, 0);
  EXPECT_NE(output.find("/ColorSpace " + std::to_string(space) + " 0 R "), std::string::npos);
  // Tint 1 is full ink: black samples (0) are inverted to it.
  EXPECT_NE(output.find("/Decode[1 0] "), std::string::npos);
  EXPECT_EQ(pdfw_color_spaces(ctx)[0].usedOnPage, 1);
}

// ---- merging into an existing page's resources ---------------------------------------------

class XObjectMergeTest : public ImageSlotsTest {
 protected:
  // Two images drawn on the page, in a document whose objects are
  // numbered from `base` on.
  void DrawTwo(std::int32_t base = 0) {
    OpenInMemory();
    // Moves object numbering past `base`. Entry() adds pdfw_object_base to each table number, so
    // with a base of 40 the first image becomes object 41.
    testing::NumberObjectsAfter(ctx, base);
    ASSERT_EQ(pdfw_open_image(ctx, "jpeg", DctFixture("grey.jpg").c_str(), "", 0), 0);
    ASSERT_EQ(pdfw_open_image(ctx, "jpeg", DctFixture("baseline-420.jpg").c_str(), "", 0), 1);
    NewPage({0, 1});
  }
  // Ends back in document scope and discards the output. A later Output() then shows only what the
  // merge itself writes.
  void NewPage(const std::vector<std::int32_t>& images) {
    pdfw_set_scope(ctx, kScopePage);
    pdfw_begin_page_state(ctx);
    testing::EnterContentStream(ctx);
    for (std::int32_t image : images) pdfw_place_image(ctx, image, 0, 0, 1);
    pdfw_end_stream(ctx);
    pdfw_set_scope(ctx, kScopeDocument);
    Output();
  }
  // The entry exactly as a merge writes it: the name, the absolute object number, then " 0 R ".
  // For example "/I" + prefix + "0 41 0 R ".
  std::string Entry(int i) {
    return "/I" + Prefix() + std::to_string(i) + " " +
           std::to_string(
               pdfw_object_base(ctx) +
               pdfw_image_table(ctx).xobjects[static_cast<std::size_t>(i)].objectNumber) +
           " 0 R ";
  }
};

// With no loader, only direct dictionaries are merged into, and nothing is written.
TEST_F(XObjectMergeTest, EntriesGoIntoADirectDictionaryOrANewOne) {
  struct Case {
    std::string resources;
    std::string before;  // the text the entries are inserted before
  };
  const Case cases[] = {
      {"<< /XObject << /Im0 5 0 R >> /Font 7 0 R >>", ">> /Font"},
      {"<</XObject<<>>>>", ">>>>"},
      // A /XObject key inside a nested dictionary is not the page's.
      {"<< /Pattern << /P0 << /XObject 3 0 R >> >> >>", ""},
      {"<< /Font 7 0 R >>", ""},
      // A comment inside the reference is white space.
      {"<< /XObject << /Im0 5 % five\n0 R >> >>", ">> >>"},
  };
  for (const Case& c : cases) {
    DrawTwo();
    std::string text = c.resources;
    pdfw_merge_xobject_resources(ctx, text, {});
    std::string expected = c.resources;
    if (c.before.empty()) {
      // With no /XObject key, a new one goes right after the opening "<<". For example, "<< /Font
      // 7 0 R >>" becomes "<</XObject << E0E1 >>  /Font 7 0 R >>".
      expected.insert(expected.find("<<") + 2, "/XObject << " + Entry(0) + Entry(1) + " >> ");
    } else {
      expected.insert(expected.find(c.before), Entry(0) + Entry(1));
    }
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(Output().empty());
    // Each case gets a fresh context, so the two images and the page drawing them exist again.
    pdfw_delete(ctx);
    SetUp();
  }
}

// The /XObject entry is found by its key alone, as the reader reads the
// resources: a name that is a value, or a key of another case, is another
// entry. A value that names no dictionary (a null, a reference the loader
// finds no object for) gives way to a dictionary of the page's images.
TEST_F(XObjectMergeTest, TheEntryIsFoundByItsKeyAndAValueNamingNothingGivesWay) {
  const auto images = [this] { return Entry(0) + Entry(1); };
  struct Case {
    const char* resources;
    std::function<std::string()> merged;
  };
  const Case cases[] = {
      {"<< /Note /XObject /Font 7 0 R >>",
       [&] { return "<</XObject << " + images() + " >>  /Note /XObject /Font 7 0 R >>"; }},
      {"<< /Type /XObject /XObject << /Im0 5 0 R >> >>",
       [&] { return "<< /Type /XObject /XObject << /Im0 5 0 R " + images() + ">> >>"; }},
      {"<< /xobject << /Im0 5 0 R >> >>",
       [&] { return "<</XObject << " + images() + " >>  /xobject << /Im0 5 0 R >> >>"; }},
      {"<< /XObject null /Font 7 0 R >>",
       [&] { return "<< /XObject << " + images() + ">>  /Font 7 0 R >>"; }},
      {"<< /XObject 99 0 R >>", [&] { return "<< /XObject << " + images() + ">>  >>"; }},
      {"<< /XObject [5 0 R] >>", [&] { return "<< /XObject << " + images() + ">>  >>"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources);
    DrawTwo();
    std::string text = c.resources;
    Reports reports;
    // Every lookup finds nothing, yet the merge succeeds without reports.
    EXPECT_TRUE(pdfw_merge_xobject_resources(ctx, text, [](std::int32_t) {
      return std::optional<EditedText>();  // the input holds no such object
    }));
    EXPECT_EQ(text, c.merged());
    EXPECT_TRUE(reports.codes.empty());
    pdfw_delete(ctx);
    SetUp();
  }
}

TEST_F(XObjectMergeTest, NothingDrawnLeavesTheTextAlone) {
  OpenInMemory();
  // The image is opened but no page places it, so there is nothing to name.
  ASSERT_EQ(pdfw_open_image(ctx, "jpeg", DctFixture("grey.jpg").c_str(), "", 0), 0);
  const std::string resources = "<< /Font 7 0 R >>";
  std::string text = resources;
  pdfw_merge_xobject_resources(ctx, text, {});
  EXPECT_EQ(text, resources);
}

TEST_F(XObjectMergeTest, ASharedDictionaryIsWrittenOnceAtTheEndWithEveryImage) {
  DrawTwo();
  int loads = 0;
  const WriterObjectLoader loader = [&](std::int32_t number) -> std::optional<EditedText> {
    ++loads;
    // Only object 12 exists. Counting the calls shows the shared dictionary is loaded once across
    // both pages.
    if (number != 12) return std::nullopt;
    return EditedText(std::string("12 0 obj <</Im1 30 0 R>> endobj"));
  };
  const std::string resources = "<< /XObject 12 0 R /ProcSet [/PDF] >>";
  std::string text = resources;
  pdfw_merge_xobject_resources(ctx, text, loader);
  // The shared object is edited, not the page, so the page's text stays exactly the same.
  EXPECT_EQ(text, resources);  // the page keeps naming the same object
  // A second page with the first image again and a third image.
  ASSERT_EQ(pdfw_open_image(ctx, "gif", ImageFixture("magick.gif").c_str(), "", 0), 2);
  // The second page draws entry 0 again plus the new entry 2.
  NewPage({0, 2});
  pdfw_merge_xobject_resources(ctx, text, loader);
  EXPECT_EQ(text, resources);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(Output().empty());  // nothing is written per page

  const std::int64_t offset = pdfw_tell(ctx);
  pdfw_write_xobject_merges(ctx);
  // Object 12 is written once, with the union of all pages' entries in entry order, placed before
  // its closing ">>".
  EXPECT_EQ(Output(), "12 0 obj <</Im1 30 0 R" + Entry(0) + Entry(1) + Entry(2) + ">> endobj ");
  // The rewritten object's offset is recorded as object 12's offset, and object 12 appears once
  // among the rewritten objects.
  EXPECT_EQ(pdfw_parsed_offset(ctx, 12), offset);
  const std::vector<std::int32_t> rewritten = testing::RewrittenObjects(ctx);
  EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), 12), 1);
  // A second call finds nothing left to write.
  pdfw_write_xobject_merges(ctx);
  EXPECT_TRUE(Output().empty());
}

// A shared dictionary the loader finds but cannot read refuses the merge:
// the page's images would not be reachable.
TEST_F(XObjectMergeTest, AnUnreadableSharedDictionaryIsReported) {
  DrawTwo();
  const std::string resources = "<< /XObject 12 0 R >>";
  // A loaded object with the wrong number, an array instead of a dictionary, and a dictionary cut
  // off by an unclosed string. Each is refused with an IO report and leaves the text unchanged.
  for (const std::optional<EditedText>& loaded :
       {std::optional<EditedText>(EditedText(std::string("13 0 obj <<>> endobj"))),
        std::optional<EditedText>(EditedText(std::string("12 0 obj [1 2] endobj"))),
        std::optional<EditedText>(EditedText(std::string("12 0 obj <</Im1 (x>> endobj")))}) {
    std::string text = resources;
    Reports reports;
    EXPECT_FALSE(pdfw_merge_xobject_resources(ctx, text, [&](std::int32_t) { return loaded; }));
    EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
    EXPECT_EQ(text, resources);
    // Begins another page drawing entry 0 before the next case is tried.
    NewPage({0});
  }
  pdfw_write_xobject_merges(ctx);
  EXPECT_TRUE(Output().empty());
  // No refused case leaves an object to rewrite.
  EXPECT_TRUE(testing::RewrittenObjects(ctx).empty());
}

// The raw road's loader reads the object from the input through the
// context's read callbacks.
struct MemoryInput {
  std::string bytes;
  std::size_t position = 0;
};
// The callbacks get only the writer, so they reach the input through this pointer. It must be set
// before ReadInputFrom and cleared after.
MemoryInput* g_input = nullptr;

std::size_t ReadInput(PdfWriter*, void* out, std::size_t count) {
  // Returns fewer bytes than asked near the end and 0 at the end. Position must not pass the end
  // of `bytes`.
  const std::size_t n = std::min(count, g_input->bytes.size() - g_input->position);
  std::memcpy(out, g_input->bytes.data() + g_input->position, n);
  g_input->position += n;
  return n;
}

// Whence 2 counts from the end, 1 from the current position and anything else from the start, and
// the call always returns 1. Whence 0 with offset 9 lands just after "%PDF-1.4\n", where "12 0
// obj" begins.
int SeekInput(PdfWriter*, std::int64_t offset, int whence) {
  const std::int64_t base = whence == 2   ? static_cast<std::int64_t>(g_input->bytes.size())
                            : whence == 1 ? static_cast<std::int64_t>(g_input->position)
                                          : 0;
  g_input->position = static_cast<std::size_t>(base + offset);
  return 1;
}

TEST_F(XObjectMergeTest, TheRawLoaderReadsTheObjectFromTheInputFile) {
  DrawTwo(40);  // an update numbers its objects after the input's
  MemoryInput input{"%PDF-1.4\n12 0 obj\n<< /Im1 30 0 R >>\nendobj\n13 0 obj"};
  g_input = &input;
  testing::ReadInputFrom(ctx, nullptr, ReadInput, SeekInput);
  // Tells the writer that object 12 starts at byte 9 of the input, where the raw loader will read
  // it.
  pdfw_set_parsed_offset(ctx, 12, 9);
  std::string text = "<< /XObject 12 0 R >>";
  pdfw_merge_xobject_resources(ctx, text, pdfw_raw_object_loader(ctx));
  pdfw_write_xobject_merges(ctx);
  // The object is rewritten with the input's own line breaks and the two entries added before its
  // ">>".
  EXPECT_EQ(Output(), "12 0 obj\n<< /Im1 30 0 R " + Entry(0) + Entry(1) + ">>\nendobj ");
  EXPECT_NE(Entry(0).find(" 41 0 R"), std::string::npos);
  // The callbacks are removed before `g_input` is cleared, so no read can reach a null pointer.
  testing::ReadInputFrom(ctx, nullptr, nullptr, nullptr);
  g_input = nullptr;
}

}  // namespace
}  // namespace tv
