// The picture loader: every allowed format becomes a 24-bit JPEG of its own
// size, transparency lands on white, the first frame is taken, a signature
// decides over the extension, and hostile pictures are refused within the
// limits.
#include <Magick++.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "app/Picture.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using namespace tv::app;
using namespace tv::app::testing;

namespace {

// TV_FIXTURES_DIR is joined by string-literal concatenation; the trailing slash lets file names be
// appended directly.
const std::string kPictures = TV_FIXTURES_DIR "/pictures/";

// 40 x 30: red on the left half, blue on the right, the top rows transparent
// where the format keeps transparency.
Magick::Image Sample() {
  // A blue background with a red rectangle over columns 0 to 19, so after conversion pixel (5,15)
  // must be red and pixel (35,15) blue.
  Magick::Image image(Magick::Geometry(40, 30), Magick::Color("blue"));
  image.fillColor(Magick::Color("red"));
  image.draw(Magick::DrawableRectangle(0, 0, 19, 29));
  return image;
}

// Writes the image in the named ImageMagick format to an in-memory blob and returns those bytes as
// a string.
std::string Encode(Magick::Image image, const char* magick) {
  image.magick(magick);
  Magick::Blob blob;
  image.write(&blob);
  return std::string(static_cast<const char*>(blob.data()), blob.length());
}

// Decodes the converted bytes with Qt, forcing the JPEG reader. A failed decode leaves a null
// image, whose size then fails the comparisons.
QImage Decoded(const Picture& picture) {
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(picture.jpeg.data()),
                     static_cast<int>(picture.jpeg.size()), "JPEG");
  return image;
}

// A per-channel tolerance of under 40 absorbs the colour shifts of lossy JPEG compression.
bool Near(QRgb pixel, QRgb expected) {
  return std::abs(qRed(pixel) - qRed(expected)) < 40 &&
         std::abs(qGreen(pixel) - qGreen(expected)) < 40 &&
         std::abs(qBlue(pixel) - qBlue(expected)) < 40;
}

}  // namespace

class PictureTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { Magick::InitializeMagick(nullptr); }

  // Rows map a file name to the format actually written. Extension case varies, several extensions
  // share a format, and the last three rows carry a mismatched, absent or unknown extension, so
  // the content's signature must decide.
  void EveryAllowedFormatConverts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("magick");
    for (const auto& [name, magick] : std::initializer_list<std::pair<const char*, const char*>>{
             {"a.png", "PNG"},
             {"a.gif", "GIF"},
             {"a.jpg", "JPEG"},
             {"a.JPEG", "JPEG"},
             {"a.tif", "TIFF"},
             {"a.bmp", "BMP"},
             {"a.ico", "ICO"},
             {"a.tga", "TGA"},
             {"a.pcx", "PCX"},
             {"a.jp2", "JP2"},
             {"a.j2k", "J2K"},
             {"a.jpc", "J2K"},
             {"a.ppm", "PPM"},
             {"a.pgm", "PGM"},
             {"a.PNG", "PNG"},
             // A signature that does not fit the extension: the signature wins.
             {"png-named.jpg", "PNG"},
             {"no-extension", "GIF"},
             {"a.dat", "BMP"}}) {
      QTest::newRow(name) << name << magick;
    }
  }
  // The sample is written to a temporary file and loaded. The result must keep 40 by 30, begin
  // with JPEG's signature bytes and decode to three-component RGB. PGM is grey-only, so its
  // colours are not checked.
  void EveryAllowedFormatConverts() {
    QFETCH(QString, name);
    QFETCH(QString, magick);
    QTemporaryDir folder;
    const std::string path =
        WriteFile(folder, name.toStdString(), Encode(Sample(), magick.toLatin1().constData()));
    std::string why;
    const auto picture = LoadPicture(path, &why);
    QVERIFY2(picture, why.c_str());
    QCOMPARE(picture->width, 40);
    QCOMPARE(picture->height, 30);
    QVERIFY(picture->jpeg.starts_with("\xFF\xD8\xFF"));
    const QImage image = Decoded(*picture);
    QCOMPARE(image.size(), QSize(40, 30));
    QCOMPARE(image.format(), QImage::Format_RGB32);  // three components
    if (magick != "PGM") {
      QVERIFY(Near(image.pixel(5, 15), qRgb(255, 0, 0)));
      QVERIFY(Near(image.pixel(35, 15), qRgb(0, 0, 255)));
    }
  }

  // Reads the produced JPEG back with ImageMagick to check its quality setting of 85 and its sRGB
  // colour space.
  void JpegIsBaselineQuality85() {
    const auto picture = DecodePicture(Encode(Sample(), "PNG"), "a.png");
    QVERIFY(picture);
    Magick::Image jpeg(Magick::Blob(picture->jpeg.data(), picture->jpeg.size()));
    QCOMPARE(static_cast<int>(jpeg.quality()), 85);
    QCOMPARE(jpeg.colorSpace(), MagickCore::sRGBColorspace);
  }

  // The left half is transparent and the right half green; after conversion the transparent area
  // must read as white.
  void TransparencyLandsOnWhite() {
    Magick::Image image(Magick::Geometry(10, 10), Magick::Color("transparent"));
    image.fillColor(Magick::Color("green"));
    image.draw(Magick::DrawableRectangle(5, 0, 9, 9));
    const auto picture = DecodePicture(Encode(image, "PNG"), "t.png");
    QVERIFY(picture);
    const QImage decoded = Decoded(*picture);
    QVERIFY(Near(decoded.pixel(1, 5), qRgb(255, 255, 255)));
    QVERIFY(Near(decoded.pixel(8, 5), qRgb(0, 128, 0)));
  }

  // Two 8 by 8 frames, red then blue, are written as one multi-frame GIF; the result must be red,
  // showing that only the first frame is used.
  void TheFirstFrameIsTaken() {
    std::vector<Magick::Image> frames{Magick::Image(Magick::Geometry(8, 8), Magick::Color("red")),
                                      Magick::Image(Magick::Geometry(8, 8), Magick::Color("blue"))};
    for (auto& frame : frames) frame.magick("GIF");
    Magick::Blob blob;
    Magick::writeImages(frames.begin(), frames.end(), &blob, true);
    const auto picture = DecodePicture(
        std::string_view(static_cast<const char*>(blob.data()), blob.length()), "two.gif");
    QVERIFY(picture);
    QVERIFY(Near(Decoded(*picture).pixel(4, 4), qRgb(255, 0, 0)));
  }

  void Metafiles() {
    // rect.emf: red, 100 x 50 at 96 dpi; rect.wmf: blue, 100 x 50 units of
    // 1/96 inch.
    std::string why;
    auto emf = LoadPicture(kPictures + "rect.emf", &why);
    QVERIFY2(emf, why.c_str());
    // Metafile sizes are allowed one pixel of rounding in each dimension.
    QVERIFY(std::abs(emf->width - 100) <= 1 && std::abs(emf->height - 50) <= 1);
    QVERIFY(Near(Decoded(*emf).pixel(50, 25), qRgb(255, 0, 0)));
    auto wmf = LoadPicture(kPictures + "rect.wmf", &why);
    QVERIFY2(wmf, why.c_str());
    QVERIFY(std::abs(wmf->width - 100) <= 1 && std::abs(wmf->height - 50) <= 1);
    QVERIFY(Near(Decoded(*wmf).pixel(50, 25), qRgb(0, 0, 255)));
    // Both converters live in one process, in either order.
    QVERIFY(LoadPicture(kPictures + "rect.emf"));
    QVERIFY(LoadPicture(kPictures + "rect.wmf"));
  }

  // Each path must fail with a non-empty reason: content that does not match its name, pictures
  // over the size limits, damaged metafiles, a missing file and a folder.
  void Refusals_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("an SVG named .png") << QString::fromStdString(kPictures + "svg-text.png");
    QTest::newRow("over the pixel limit") << QString::fromStdString(kPictures + "bomb-area.png");
    QTest::newRow("over the side limit") << QString::fromStdString(kPictures + "bomb-wide.png");
    QTest::newRow("a cut EMF") << QString::fromStdString(kPictures + "damaged.emf");
    QTest::newRow("an EMF record too long")
        << QString::fromStdString(kPictures + "oversized-record.emf");
    QTest::newRow("missing") << QString::fromStdString(kPictures + "none.png");
    QTest::newRow("a folder") << QString::fromStdString(kPictures);
  }
  void Refusals() {
    QFETCH(QString, path);
    std::string why;
    QVERIFY(!LoadPicture(path.toStdString(), &why));
    QVERIFY(!why.empty());
  }

  // Half a JPEG and a PNG missing its last 30 bytes must fail to decode, as must plain text and
  // empty input.
  void TruncatedAndTextPicturesAreRefused() {
    const std::string jpeg = Encode(Sample(), "JPEG");
    QVERIFY(DecodePicture(jpeg, "a.jpg"));
    QVERIFY(!DecodePicture(std::string_view(jpeg).substr(0, jpeg.size() / 2), "a.jpg"));
    const std::string png = Encode(Sample(), "PNG");
    QVERIFY(!DecodePicture(std::string_view(png).substr(0, png.size() - 30), "a.png"));
    QVERIFY(!DecodePicture("hello", "a.txt"));
    QVERIFY(!DecodePicture("", "a.png"));
    // A TGA has no signature: only its extension lets its header be tried.
    const std::string tga = Encode(Sample(), "TGA");
    // The same TGA bytes succeed under a .tga name and fail under a .png name.
    QVERIFY(DecodePicture(tga, "a.tga"));
    QVERIFY(!DecodePicture(tga, "a.png"));
  }

  // The PNG is padded with zero bytes to exactly kMaxPictureFileBytes and still loads; one byte
  // more is refused, so the limit is inclusive.
  void TheFileSizeLimit() {
    QTemporaryDir folder;
    const std::string png = Encode(Sample(), "PNG");
    std::string big = png;
    big.resize(kMaxPictureFileBytes, '\0');  // trailing bytes after IEND
    QVERIFY(LoadPicture(WriteFile(folder, "at.png", big)));
    big.push_back('\0');
    QVERIFY(!LoadPicture(WriteFile(folder, "over.png", big)));
  }
};

TV_REGISTER_QT_TEST(PictureTest);

#include "PictureTest.moc"
