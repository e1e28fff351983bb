// Whole documents with images: each picture the importers accept, placed
// at its pixel size on a page of the same size, passes our reader, qpdf and
// mutool, and mutool draws the source's pixels as the reference decoders
// (libjpeg, libpng, libtiff, the GIF indices) see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/crypt/WriterEncryption.h"

namespace tv {
namespace {

using testing::DctFixture;
using testing::ImageFixture;
using testing::Rgb;
using testing::SamePixels;
using testing::TestDocument;
using testing::WriterFixture;

// One row of the parameterised test. `type`, `path`, `option` and `parameter` go unchanged to
// pdfw_open_image. `reference`, when set, yields the pixels mutool's rendering must match within
// the two tolerances.
struct PictureCase {
  const char* name;
  const char* type;
  std::string path;
  // Passed through as given, for example "ignoremask" with 0, or "page" with 2 to take the second
  // page of a TIFF file.
  const char* option;
  std::int32_t parameter;
  std::function<Rgb()> reference;  // none: the colours are not compared
  // Both tolerances go to SamePixels as its mean and maximum allowance. The JPEG rows use 4 and
  // 40, the lossless rows 0 and 0, and TiffPalette16 uses 1 and 1.
  double meanTolerance;
  int maxTolerance;
};

// gtest prints a parameter through this overload, so failure messages show the case name instead
// of a byte dump of the whole struct.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

// The GIF picture with the transparent index showing the white page.
Rgb GifOnWhite(const std::string& name, int transparent) {
  // The .idx file holds one palette index per pixel in row order, so index i lines up with the RGB
  // triple at byte 3 * i. With transparent = 5, every pixel whose index byte is 5 becomes 255,
  // 255, 255.
  Rgb picture = testing::DecodeGifFixture(name);
  const std::vector<std::uint8_t> indices = testing::ReadBytes(ImageFixture(name + ".idx"));
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (indices[i] == transparent) std::fill_n(picture.bytes.begin() + 3 * i, 3, 255);
  }
  return picture;
}

// The grey file has no header, so the caller supplies the size. Each byte is one pixel and is
// repeated into R, G and B. A 45 by 30 picture therefore needs 1350 bytes, and a value of 128
// becomes 128, 128, 128.
Rgb GreyFile(const std::string& path, int width, int height) {
  const std::vector<std::uint8_t> grey = testing::ReadBytes(path);
  Rgb picture{width, height, {}};
  for (std::uint8_t value : grey) picture.bytes.insert(picture.bytes.end(), 3, value);
  return picture;
}

// JPEG: mutool's IDCT and upsampling against libjpeg's. Lossless roads:
// exact, but for the rounding of 16-bit colour maps.
std::vector<PictureCase> Pictures() {
  // Each factory captures the path by value and returns a deferred decoder. Nothing is decoded
  // while the list is built at instantiation, only when a test calls `reference`.
  auto jpeg = [](const std::string& path) {
    return [path] { return testing::DecodeWithLibjpeg(path); };
  };
  auto png = [](const std::string& path) {
    return [path] { return testing::DecodeWithLibpng(path); };
  };
  auto tiff = [](const std::string& path, int page = 1) {
    return [path, page] { return testing::DecodeWithLibtiff(path, page); };
  };
  auto gif = [](const std::string& name) {
    return [name] { return testing::DecodeGifFixture(name); };
  };
  // Only the rows the default decoders below cannot serve set a reference here. These are the GIFs
  // (no GIF default exists), the transparent GIF laid on white, the 4-bit TIFF compared with a
  // grey file, and the second TIFF page.
  std::vector<PictureCase> cases = {
      {"JpegBaseline", "jpeg", DctFixture("baseline-420.jpg"), "", 0, {}, 4, 40},
      {"JpegGrey", "jpeg", DctFixture("grey.jpg"), "", 0, {}, 4, 40},
      {"JpegProgressive", "jpeg", DctFixture("progressive.jpg"), "", 0, {}, 4, 40},
      {"JpegAfterJunk", "jpeg", ImageFixture("junk-128.jpg"), "", 0, {}, 4, 40},
      {"JpegSoiAt768", "jpeg", ImageFixture("soi-at-768.jpg"), "", 0, {}, 4, 40},
      {"JpegCmykAdobe", "jpeg", DctFixture("cmyk-adobe.jpg"), "", 0, {}, 0, 0},
      {"JpegCmykPlain", "jpeg", DctFixture("cmyk-plain.jpg"), "", 0, {}, 0, 0},
      {"GifTransparent", "gif", ImageFixture("transparent.gif"), "", 0,
       [] { return GifOnWhite("transparent", 5); }, 0, 0},
      {"GifIgnoringTransparency", "gif", ImageFixture("transparent.gif"), "ignoremask", 0,
       gif("transparent"), 0, 0},
      {"GifNoColourTable", "gif", ImageFixture("no-table.gif"), "", 0, gif("no-table"), 0, 0},
      {"GifLocalTable", "gif", ImageFixture("local-table.gif"), "", 0, gif("local-table"), 0, 0},
      {"GifFullTable", "gif", ImageFixture("full-table.gif"), "", 0, gif("full-table"), 0, 0},
      {"GifTwoImages", "gif", ImageFixture("two-images.gif"), "", 0, gif("two-images"), 0, 0},
      {"GifImageMagick", "gif", ImageFixture("magick.gif"), "", 0, gif("magick"), 0, 0},
      {"PngRgb", "png", ImageFixture("rgb.png"), "", 0, {}, 0, 0},
      {"PngSeveralIdat", "png", ImageFixture("rgb-idats.png"), "", 0, {}, 0, 0},
      {"PngInterlaced", "png", ImageFixture("rgb-interlaced.png"), "", 0, {}, 0, 0},
      {"PngRgba", "png", ImageFixture("rgba.png"), "", 0, {}, 0, 0},
      {"PngGrey16", "png", ImageFixture("grey16.png"), "", 0, {}, 0, 0},
      // The significant bits say what the samples held once; they stay as stored.
      {"PngSignificantBits", "png", ImageFixture("grey-sbit.png"), "", 0, {}, 0, 0},
      {"PngGrey1", "png", ImageFixture("grey1.png"), "", 0, {}, 0, 0},
      {"PngPaletteIgnoringTransparency",
       "png",
       ImageFixture("palette-trns.png"),
       "ignoremask",
       0,
       {},
       0,
       0},
      {"TiffG4Strips", "tiff", ImageFixture("g4-2480.tif"), "", 0, {}, 0, 0},
      {"TiffG4At1728", "tiff", ImageFixture("g4-1728.tif"), "", 0, {}, 0, 0},
      {"TiffG4LsbFirst", "tiff", ImageFixture("g4-lsb.tif"), "", 0, {}, 0, 0},
      {"TiffG4MinIsBlack", "tiff", ImageFixture("g4-miniblack.tif"), "", 0, {}, 0, 0},
      {"TiffG3OneDimensional", "tiff", ImageFixture("g3-1d.tif"), "", 0, {}, 0, 0},
      {"TiffG3TwoDimensional", "tiff", ImageFixture("g3-2d.tif"), "", 0, {}, 0, 0},
      {"TiffLzwPredictor", "tiff", ImageFixture("lzw-pred2.tif"), "", 0, {}, 0, 0},
      {"TiffLzwPredictor4Bit", "tiff", ImageFixture("lzw-pred2-4bit.tif"), "", 0,
       [] { return GreyFile(ImageFixture("lzw-pred2-4bit.grey"), 45, 30); }, 0, 0},
      {"TiffLzwGrey", "tiff", ImageFixture("lzw-grey.tif"), "", 0, {}, 0, 0},
      {"TiffLzwMinIsWhite", "tiff", ImageFixture("lzw-miniswhite.tif"), "", 0, {}, 0, 0},
      {"TiffDeflateMinIsWhite", "tiff", ImageFixture("deflate-miniswhite.tif"), "", 0, {}, 0, 0},
      {"TiffPackBitsMinIsWhite", "tiff", ImageFixture("packbits-miniswhite.tif"), "", 0, {}, 0, 0},
      {"TiffPlainMinIsWhite", "tiff", ImageFixture("plain-miniswhite.tif"), "", 0, {}, 0, 0},
      {"TiffTiledPackBits", "tiff", ImageFixture("tiled-packbits.tif"), "", 0, {}, 0, 0},
      {"TiffPalette16", "tiff", ImageFixture("palette16.tif"), "", 0, {}, 1, 1},
      {"TiffRgba", "tiff", ImageFixture("rgba.tif"), "", 0, {}, 0, 0},
      {"TiffSecondPage", "tiff", ImageFixture("three-pages.tif"), "page", 2,
       tiff(ImageFixture("three-pages.tif"), 2), 0, 0},
      {"TiffCmyk", "tiff", ImageFixture("cmyk-lzw.tif"), "", 0, {}, 0, 0},
      {"TiffCmykDecoded", "tiff", ImageFixture("cmyk-plain.tif"), "", 0, {}, 0, 0},
  };
  // Fills in the missing references. A row keeps its own reference, and a row whose name contains
  // "Cmyk" stays without one, so it is only checked by the readers. For example, PngRgb gets
  // png(path), while TiffSecondPage keeps its page-2 decoder instead of the page-1 default.
  for (PictureCase& c : cases) {
    const std::string type = c.type;
    // The choice rests on the case name alone, so renaming a row can switch its colour comparison
    // on or off.
    const bool colours = std::string(c.name).find("Cmyk") == std::string::npos;
    if (c.reference || !colours) continue;
    if (type == "jpeg") c.reference = jpeg(c.path);
    if (type == "png") c.reference = png(c.path);
    // With no page given, the TIFF default decodes page 1.
    if (type == "tiff") c.reference = tiff(c.path);
  }
  return cases;
}

// Gives each parameterised test the writer context `ctx` from WriterFixture together with its
// PictureCase.
class ImageDocumentTest : public WriterFixture,
                          public ::testing::WithParamInterface<PictureCase> {};

TEST_P(ImageDocumentTest, PlacedAtPixelSizeMutoolDrawsTheSourcePixels) {
  const PictureCase& c = GetParam();
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "picture.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  // Created before the image is opened, so codes raised by the importer, the page and the
  // finishing step are all collected and must be absent.
  Reports reports;
  const std::int32_t image = pdfw_open_image(ctx, c.type, c.path.c_str(), c.option, c.parameter);
  ASSERT_GE(image, 0);
  // The size is copied out before pdfw_close_image, because the slot of a closed handle is gone
  // (pdfw_image_slot then returns null).
  const WriterImageSlot& slot = *pdfw_image_slot(ctx, image);
  const float width = slot.width;
  const float height = slot.height;
  TestDocument document;
  // The page is as large as the picture and the image is placed at the origin at scale 1. The
  // stamp test shows a 200-unit page rendering 200 pixels wide, so each source pixel is compared
  // with one rendered pixel.
  testing::WriteTestPage(ctx, document, width, height,
                         [&] { pdfw_place_image(ctx, image, 0, 0, 1); });
  pdfw_close_image(ctx, image);
  testing::FinishTestDocument(ctx, document);
  EXPECT_TRUE(reports.codes.empty());

  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
  if (c.reference) {
    EXPECT_TRUE(SamePixels(testing::RenderWithMutool(path), c.reference(), c.meanTolerance,
                           c.maxTolerance));
  }
}

// The test names come from the case names, so each name must be unique and a valid gtest
// identifier.
INSTANTIATE_TEST_SUITE_P(Pictures, ImageDocumentTest, ::testing::ValuesIn(Pictures()),
                         [](const auto& info) { return std::string(info.param.name); });

class ImageStampDocumentTest : public WriterFixture {};

// The stamp road: every page opens the logo, places it and closes it again.
TEST_F(ImageStampDocumentTest, OneLogoOnThreePagesIsOneXObjectThatEveryPageNames) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "logo.pdf").string();
  const std::string logo = DctFixture("baseline-420.jpg");
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  TestDocument document;
  for (int page = 0; page < 3; ++page) {
    testing::WriteTestPage(ctx, document, 200, 200, [&] {
      // Every page gets handle 0 back, because the previous page closed it. The path is the same
      // each time, so the same XObject is reused.
      const std::int32_t image = pdfw_open_image(ctx, "jpeg", logo.c_str(), "", 0);
      ASSERT_EQ(image, 0);
      // With scale 2, pages 0, 1 and 2 put the logo's lower left corner at x 20, 60 and 100, with
      // y at 30.
      pdfw_place_image(ctx, image, 20 + 40 * page, 30, 2);
      pdfw_close_image(ctx, image);
    });
  }
  // The trailing space keeps the match from also accepting a longer name that starts with the same
  // digits.
  const std::string name = "/I" + std::string(pdfw_resource_prefix(ctx)) + "0 ";
  // The object number is read before the document is finished, while the image table is still
  // filled.
  const std::int32_t object = pdfw_image_table(ctx).xobjects.at(0).objectNumber;
  testing::FinishTestDocument(ctx, document);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));

  const std::vector<std::uint8_t> bytes = testing::ReadBytes(path);
  const std::string file(bytes.begin(), bytes.end());
  std::size_t images = 0;
  // Counts every image dictionary in the file. The match is stepped past one byte so that the next
  // search starts after it. Three opens must still give one image object.
  for (std::size_t at = 0; (at = file.find("/Subtype /Image", at)) != std::string::npos; ++at) {
    ++images;
  }
  EXPECT_EQ(images, 1u);
  // `document.resources` holds the resource object of each written page, and each one must name
  // that single object.
  for (std::int32_t resources : document.resources) {
    EXPECT_NE(testing::ObjectText(file, resources)
                  .find("/XObject  <<" + name + std::to_string(object) + " 0 R >> "),
              std::string::npos)
        << testing::ObjectText(file, resources);
  }
  // Drawn where it was placed, twice its pixel size, on every page.
  const Rgb logoPixels = testing::DecodeWithLibjpeg(logo);
  for (int page = 1; page <= 3; ++page) {
    const Rgb rendered = testing::RenderWithMutool(path, page);
    ASSERT_EQ(rendered.width, 200);
    // Traced for page 1: x = 20 + 0 + 60 = 80. The formula takes the logo as 45 pixels high, so it
    // spans page y 30 to 120. Rendered rows count from the top, so its top edge is row 80 and
    // pixel row 20 is row 120.
    const int x = 20 + 40 * (page - 1) + 2 * 30;  // the logo's pixel (30, 20)
    const int y = 200 - 30 - 2 * 45 + 2 * 20;
    for (int i = 0; i < 3; ++i) {
      // A JPEG decoder may differ from libjpeg, so each channel is allowed 40.
      EXPECT_NEAR(rendered.At(x, y)[i], logoPixels.At(30, 20)[i], 40) << page;
    }
  }
}

// Image data are encrypted with the key of their own object, and so is a
// palette stream.
TEST_F(ImageStampDocumentTest, EncryptedDocumentsCarryTheirImages) {
  // Each pass writes a complete encrypted document with one of the two methods. The context is
  // rebuilt at its end.
  for (const std::int32_t crypt : {kWriterCryptRc4, kWriterCryptAes128}) {
    SCOPED_TRACE(crypt);
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    const std::string path = (folder / "encrypted.pdf").string();
    ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
    pdfw_set_encryption(ctx, crypt, 0, 16, "owner", "user");
    // One picture of each importer, written one per page in this order. The renderings of pages 1
    // to 4 below rely on it.
    const std::vector<std::pair<const char*, std::string>> pictures = {
        {"jpeg", DctFixture("grey.jpg")},
        {"gif", ImageFixture("magick.gif")},
        {"png", ImageFixture("rgba.png")},
        {"tiff", ImageFixture("g4-1728.tif")}};
    TestDocument document;
    for (const auto& [type, file] : pictures) {
      const std::int32_t image = pdfw_open_image(ctx, type, file.c_str(), "", 0);
      ASSERT_GE(image, 0);
      const WriterImageSlot slot = *pdfw_image_slot(ctx, image);
      testing::WriteTestPage(ctx, document, slot.width, slot.height,
                             [&] { pdfw_place_image(ctx, image, 0, 0, 1); });
    }
    // The encryption dictionary is written before the document is finished.
    pdfw_write_encrypt_dict(ctx);
    testing::FinishTestDocument(ctx, document);
    EXPECT_TRUE(CheckWrittenPdf(path, {.password = "user", .pages = 4}));
    EXPECT_TRUE(SamePixels(testing::RenderWithMutool(path, 1, "user"),
                           testing::DecodeWithLibjpeg(DctFixture("grey.jpg")), 4, 40));
    EXPECT_TRUE(SamePixels(testing::RenderWithMutool(path, 2, "user"),
                           testing::DecodeGifFixture("magick"), 0, 0));
    EXPECT_TRUE(SamePixels(testing::RenderWithMutool(path, 3, "user"),
                           testing::DecodeWithLibpng(ImageFixture("rgba.png")), 0, 0));
    EXPECT_TRUE(SamePixels(testing::RenderWithMutool(path, 4, "user"),
                           testing::DecodeWithLibtiff(ImageFixture("g4-1728.tif")), 0, 0));
    // Deletes the writer and reruns SetUp so the next method starts with a fresh context.
    pdfw_delete(ctx);
    SetUp();
  }
}

// Masks, a colour key and a spot colour together on one page.
TEST_F(ImageStampDocumentTest, MasksKeysAndSpotColoursPassTheReaders) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "masks.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  // Becomes colour-space row 0, which the "colorize" option with parameter 0 refers to.
  WriterColorSpace spot;
  spot.name = "Gold";
  spot.base = WriterColor{kColorCmyk, {0, 0.2f, 0.8f, 0.1f}};
  testing::AddColorSpaceRow(ctx, spot);
  Reports reports;
  // The mask is opened first so that its handle can be the parameter of the "masked" image. The
  // mask itself is never placed; it is drawn through `masked`.
  const std::int32_t mask =
      pdfw_open_image(ctx, "png", ImageFixture("grey1.png").c_str(), "mask", 0);
  const std::int32_t masked =
      pdfw_open_image(ctx, "png", ImageFixture("rgb.png").c_str(), "masked", mask);
  const std::int32_t keyed =
      pdfw_open_image(ctx, "png", ImageFixture("palette-trns.png").c_str(), "", 0);
  const std::int32_t gold =
      pdfw_open_image(ctx, "jpeg", DctFixture("grey.jpg").c_str(), "colorize", 0);
  const std::int32_t fax =
      pdfw_open_image(ctx, "tiff", ImageFixture("g4-1728.tif").c_str(), "mask", 0);
  const std::int32_t grey16 =
      pdfw_open_image(ctx, "png", ImageFixture("grey16-trns.png").c_str(), "", 0);
  for (std::int32_t image : {mask, masked, keyed, gold, fax, grey16}) ASSERT_GE(image, 0);
  TestDocument document;
  testing::WriteTestPage(ctx, document, 400, 300, [&] {
    pdfw_place_image(ctx, masked, 10, 10, 1);
    pdfw_place_image(ctx, keyed, 60, 10, 2);
    pdfw_place_image(ctx, gold, 150, 10, 1);
    pdfw_place_image(ctx, fax, 0, 100, 0.2f);
    pdfw_place_image(ctx, grey16, 250, 10, 3);
  });
  // The spot colour's colour space is written before the document is finished.
  pdfw_write_colorspaces(ctx);
  testing::FinishTestDocument(ctx, document);
  EXPECT_TRUE(reports.codes.empty());
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
}

}  // namespace
}  // namespace tv
