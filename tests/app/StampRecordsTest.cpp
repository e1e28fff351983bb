// Stamp records become the engine's stamp list: position codes, the fields
// of each kind, numbers stored as text, pictures converted each into a JPEG
// of its own; and the page lists of every page selection.
#include <Magick++.h>

#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "app/BatchRun.h"
#include "app/Picture.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using namespace tv::app;
using namespace tv::app::testing;
using Pages = std::vector<std::int32_t>;

// Lets QTest data columns and QFETCH carry the page-list vector.
Q_DECLARE_METATYPE(Pages)

namespace {

// A record of the given type with its text-held size, line width and zoom filled in, so each test
// sets only the fields it checks.
StampRecord Record(std::int32_t stype) {
  StampRecord record;
  record.stype = stype;
  record.sfsize = "16";
  record.slw = "1";
  record.slzoom = "100";
  return record;
}

// Writes a plain PNG of the given colour and size and returns the file's path. The format comes
// from magick("PNG"), not from the name, so "blue.PNG" is a PNG too.
std::string PictureFile(const QTemporaryDir& folder, const char* name, const char* colour,
                        int width, int height) {
  Magick::Image image(Magick::Geometry(width, height), Magick::Color(colour));
  image.magick("PNG");
  Magick::Blob blob;
  image.write(&blob);
  return WriteFile(folder, name,
                   std::string_view(static_cast<const char*>(blob.data()), blob.length()));
}

}  // namespace

class StampRecordsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // ImageMagick is initialized once, before PictureFile builds any image.
  void initTestCase() { Magick::InitializeMagick(nullptr); }

  void PositionCodes() {
    // The code expected for each of the nine spos values, indexed by spos. For example, spos 4
    // gives -9, which TextStampFields then sees as both x and y.
    const std::int32_t expected[] = {-1, -2, -3, -8, -9, -4, -7, -6, -5};
    for (std::int32_t spos = 0; spos < 9; ++spos) QCOMPARE(PositionCode(spos), expected[spos]);
    // Values outside 0..8, above or below, fall back to -1, the same code as spos 0.
    QCOMPARE(PositionCode(12), -1);
    QCOMPARE(PositionCode(-3), -1);
  }

  void StoredNumbers() {
    // Leading spaces are skipped, a sign is allowed and trailing text is ignored. Text with no
    // digits gives 0.
    QCOMPARE(StoredNumber("  42px"), 42);
    QCOMPARE(StoredNumber("-7"), -7);
    QCOMPARE(StoredNumber("+8"), 8);
    QCOMPARE(StoredNumber("abc"), 0);
    QCOMPARE(StoredNumber(""), 0);
    // Values beyond int32 clamp to its limits instead of wrapping.
    QCOMPARE(StoredNumber("99999999999"), 2147483647);
    QCOMPARE(StoredNumber("-99999999999"), -2147483647 - 1);
  }

  void TextStampFields() {
    // Every text field is set away from its default, so each engine field can be traced back to
    // one record field.
    StampRecord text = Record(0);
    text.stext = "Page \\p of \\P — ünïcode";
    text.spos = 4;
    text.salign = 2;
    text.sfont = 1;
    // With sfont 1, syfont wins over safont even when it is empty, so the engine gets an empty
    // font name.
    text.syfont = "";  // the installed face, even empty
    text.safont = "Courier";
    text.sfcolor = 0x00FF8040;
    text.sfsize = " 24";
    text.soutline = 1;
    text.srotate = "-45";
    text.soverlay = 1;
    text.soffx = "10";
    // The trailing "x" is ignored, as with StoredNumber, and the offset becomes -5. Likewise, the
    // leading space in sfsize still gives 24.
    text.soffy = "-5x";
    text.sact = 1;
    text.slink = "http://www.example.com/";
    text.stopage = "3";
    const tv::StampList list = BuildStampList({text}, {});
    QCOMPARE(list.Items().size(), std::size_t{1});
    const tv::TextStamp* stamp = list.Items()[0].Text();
    QVERIFY(stamp != nullptr);
    QCOMPARE(stamp->font_name, std::string());
    QCOMPARE(stamp->text, text.stext);  // codes unexpanded, UTF-8 as it is
    // spos 4 goes through the position table to -9, and both coordinates take that value.
    QCOMPARE(stamp->x, -9);
    QCOMPARE(stamp->y, -9);
    QCOMPARE(stamp->color, 0x00FF8040);
    QCOMPARE(stamp->font_size, 24);
    QCOMPARE(stamp->outline, 1);
    QCOMPARE(stamp->rotation, -45);
    QCOMPARE(stamp->layer, 1);
    QCOMPARE(stamp->reserved_flag, 1);
    QCOMPARE(stamp->word_wrap, 1);
    QCOMPARE(stamp->box_width, 0);
    QCOMPARE(stamp->box_height, 0);
    QCOMPARE(stamp->reserved_box_value, -1);
    QCOMPARE(stamp->alignment, 18);
    QCOMPARE(stamp->offset_x, 10);
    QCOMPARE(stamp->offset_y, -5);
    QCOMPARE(stamp->link_action, 1);
    QCOMPARE(stamp->link_text, text.slink);
    QCOMPARE(stamp->link_page, 3);
    // With sfont 0 the builder takes safont instead of syfont.
    text.sfont = 0;
    QCOMPARE(BuildStampList({text}, {}).Items()[0].Text()->font_name, std::string("Courier"));
  }

  void ImageStampsEachWithTheirOwnPicture() {
    QTemporaryDir folder;
    // A separate folder receives the JPEGs. out ends in '/' because the expected paths are plain
    // concatenations.
    QTemporaryDir jpegs;
    StampRecord red = Record(1);
    red.stext = PictureFile(folder, "red.png", "red", 64, 48);
    StampRecord blue = Record(1);
    blue.stext = PictureFile(folder, "blue.PNG", "blue", 640, 480);
    blue.sicus = 1;
    blue.simgw = "200";
    blue.simgh = "100";
    blue.spos = 8;
    blue.soffx = "3";
    blue.srotate = "90";
    blue.sact = 2;
    blue.stopage = "4";
    std::vector<std::optional<PreparedPicture>> pictures;
    const std::string out = jpegs.path().toStdString() + "/";
    // An empty result means every picture converted. The text record at index 1 gets no picture,
    // and the two image records get mtp.jpg and mtp1.jpg in record order, so they do not share a
    // file.
    QVERIFY(!PreparePictures({red, Record(0), blue}, out, pictures));
    QVERIFY(!pictures[1]);
    QCOMPARE(pictures[0]->jpeg_path, out + "mtp.jpg");
    QCOMPARE(pictures[2]->jpeg_path, out + "mtp1.jpg");
    // The JPEGs keep their source sizes, 64 and 640 pixels wide.
    QCOMPARE(LoadPicture(pictures[0]->jpeg_path)->width, 64);
    QCOMPARE(LoadPicture(pictures[2]->jpeg_path)->width, 640);

    const tv::StampList list = BuildStampList({red, Record(0), blue}, pictures);
    QCOMPARE(list.Items().size(), std::size_t{3});
    const tv::ImageStamp* first = list.Items()[0].Image();
    QCOMPARE(first->path, out + "mtp.jpg");
    QCOMPARE(first->width, 64);  // the picture's own size
    QCOMPARE(first->height, 48);
    const tv::ImageStamp* second = list.Items()[2].Image();
    QCOMPARE(second->path, out + "mtp1.jpg");
    QCOMPARE(second->width, 200);  // the size typed, as typed
    QCOMPARE(second->height, 100);
    // spos 8 goes through the position table to -5.
    QCOMPARE(second->x, -5);
    QCOMPARE(second->offset_x, 3);
    QCOMPARE(second->rotation, 90);
    QCOMPARE(second->link_action, 2);
    QCOMPARE(second->link_page, 4);
    QCOMPARE(second->source_kind, 0);
    QCOMPARE(second->tiff_page, 1);

    // A picture that does not convert names its stamp.
    StampRecord missing = Record(1);
    missing.stext = folder.filePath("none.png").toStdString();
    // On a failed conversion the result holds the failing record's index, here 1 for the missing
    // file.
    QCOMPARE(PreparePictures({red, missing}, out, pictures), std::optional<std::size_t>(1));
  }

  // slwoh 1 sizes the line by height, putting slzoom into percent_height. The default 0 puts it
  // into percent_width instead.
  void LineStampsByWidthOrHeight() {
    StampRecord height = Record(2);
    height.slwoh = 1;
    height.slzoom = "50";
    height.slcolor = 0x0000FF00;
    height.slw = "3";
    height.spos = 6;
    StampRecord width = Record(2);
    width.slzoom = "80";
    const tv::StampList list = BuildStampList({height, width, Record(3)}, {});
    QCOMPARE(list.Items().size(), std::size_t{2});  // the type 3 adds nothing
    const tv::LineStamp* first = list.Items()[0].Line();
    QCOMPARE(first->percent_height, 50);
    QCOMPARE(first->percent_width, 0);
    QCOMPARE(first->color, 0x0000FF00);
    QCOMPARE(first->line_width, 3);
    // spos 6 goes through the position table to -7, which both x and y2 take.
    QCOMPARE(first->x, -7);
    QCOMPARE(first->y2, -7);
    const tv::LineStamp* second = list.Items()[1].Line();
    QCOMPARE(second->percent_width, 80);
    QCOMPARE(second->percent_height, 0);
  }

  // Each row holds a selection code, the custom text, the document's page count and the 1-based
  // pages expected.
  void PageLists_data() {
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<Pages>("pages");
    QTest::newRow("all") << 0 << "" << 4 << Pages{1, 2, 3, 4};
    // An unknown code, here 9, falls back to all pages.
    QTest::newRow("unknown is all") << 9 << "" << 3 << Pages{1, 2, 3};
    QTest::newRow("first") << 1 << "" << 4 << Pages{1};
    QTest::newRow("last") << 2 << "" << 4 << Pages{4};
    QTest::newRow("last of one") << 2 << "" << 1 << Pages{1};
    QTest::newRow("even") << 3 << "" << 5 << Pages{2, 4};
    // "Even" of a one-page document is empty, while "last" of one page gives page 1.
    QTest::newRow("even of one") << 3 << "" << 1 << Pages{};
    QTest::newRow("odd") << 4 << "" << 5 << Pages{1, 3, 5};
    // Custom text mixes single pages, closed ranges and the open range "15-", which runs to the
    // last page, 16.
    QTest::newRow("custom") << 5 << "1,3,8-10,15-" << 16 << Pages{1, 3, 8, 9, 10, 15, 16};
    // A list with a separator other than commas is refused whole, giving no pages rather than a
    // partial list.
    QTest::newRow("custom refused") << 5 << "1;3" << 16 << Pages{};
    // A document without pages gives an empty list, even for "all".
    QTest::newRow("no pages") << 0 << "" << 0 << Pages{};
  }
  void PageLists() {
    QFETCH(int, selection);
    QFETCH(QString, custom);
    QFETCH(int, pageCount);
    QFETCH(Pages, pages);
    QCOMPARE(BuildPageList(selection, custom.toStdString(), pageCount), pages);
  }
};

TV_REGISTER_QT_TEST(StampRecordsTest);

#include "StampRecordsTest.moc"
