// Valid files, each with one trait of legal syntax that a reading of the
// file's text by other rules than the parser's gets wrong: a comment inside
// a reference or after "obj" (one that holds text looking like a
// dictionary), a number with leading zeros, /Resources null under resources
// the page inherits, a name holding "stream" or "endobj", a NUL byte in a
// string, a value nested deep; or a value the writer writes in a form of
// its own: a real longer than its twelve decimals, a stream held directly.
// Every road stamps every page asked for as the parser reads the file, and
// each page keeps its own text and image. And pages turned by a rotation
// other readers take otherwise than ours (a real, say) stay turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/job/HandleStamping.h"
#include "engine/job/StampJob.h"
#include "engine/job/WriterHandles.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfDocument.h"
#include "engine/writer/WriterStamping.h"
#include "tests/engine/job/JobTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PageOwner.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/ReportLog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using test::ReadAll;
using test::WriteAll;

// Three pages of 300 x 200. Page n is object 10n; its content stream 10n + 1
// draws the 2 x 2 image 5 (/Im1) at the top left and "Own one", "Own two" or
// "Own three" in Helvetica (/F1, through the font map 3) below it, all in
// the left half of the page; object 10n + 2 is an array of that stream and
// stream 7, which shows "Second part". Object 6 holds the pages' resources
// for the cases that name them. Each field is a piece of the file's text
// that a case writes in its own legal way; in the pages' pieces {c} stands
// for the number of the page's content stream and {a} for its array's.
struct ThreePages {
  std::string catalogAfterObj{};  // between the catalog's "obj" and its line's end
  std::string rootAfterObj{};     // the same for the page tree's root
  std::string everyAfterObj{};    // for every object where no other is given
  std::string contentAfterObj{};  // for the pages' content streams
  std::string arrayAfterObj{};    // for the pages' arrays of content streams
  std::string kids = "10 0 R 20 0 R 30 0 R";
  std::string rootEntries{};
  std::string pageEntries{};
  std::string resources = "<< /Font 3 0 R /XObject << /Im1 5 0 R >> >>";
  std::string contents = "{c} 0 R";
  std::string contentEnd{};  // after the pages' own content, to the end of its stream

  std::string Bytes() const {
    const auto after = [&](const std::string& own) { return own.empty() ? everyAfterObj : own; };
    TestPdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>", 0, after(catalogAfterObj));
    pdf.Object(2,
               "<< /Type /Pages /Kids [" + kids + "] /Count 3 /MediaBox [0 0 300 200] " +
                   rootEntries + " >>",
               0, after(rootAfterObj));
    pdf.Object(3, "<< /F1 4 0 R >>", 0, everyAfterObj);
    pdf.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 0, everyAfterObj);
    pdf.Stream(5,
               "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
               "/BitsPerComponent 8",
               std::string("\x00\x80\x80\x00", 4), 0, everyAfterObj);
    pdf.Object(6, "<< /Font 3 0 R /XObject << /Im1 5 0 R >> >>", 0, everyAfterObj);
    pdf.Stream(7, "", "BT /F1 12 Tf 20 40 Td (Second part) Tj ET", 0, everyAfterObj);
    const char* const names[] = {"one", "two", "three"};
    for (std::int32_t n = 1; n <= 3; ++n) {
      const std::string content = std::to_string(10 * n + 1);
      const std::string array = std::to_string(10 * n + 2);
      const auto fill = [&](std::string text) {
        for (std::size_t at; (at = text.find("{c}")) != std::string::npos;) {
          text.replace(at, 3, content);
        }
        for (std::size_t at; (at = text.find("{a}")) != std::string::npos;) {
          text.replace(at, 3, array);
        }
        return text;
      };
      pdf.Object(10 * n,
                 "<< /Type /Page /Parent 2 0 R " + fill(pageEntries) + " /Resources " +
                     fill(resources) + " /Contents " + fill(contents) + " >>",
                 0, everyAfterObj);
      pdf.Stream(10 * n + 1, "",
                 "q 60 0 0 40 20 140 cm /Im1 Do Q BT /F1 12 Tf 20 70 Td (Own " +
                     std::string(names[n - 1]) + ") Tj ET" + contentEnd,
                 0, after(contentAfterObj));
      pdf.Object(10 * n + 2, "[" + content + " 0 R 7 0 R]", 0, after(arrayAfterObj));
    }
    pdf.EndSection("/Root 1 0 R");
    return pdf.Bytes();
  }
};

struct Case {
  const char* name;
  ThreePages file;
  // Ghostscript takes the pages' /Resources null for their own resources
  // and draws them without the image they inherit; a stamped page names
  // its resources, and is drawn as the pages of the plain file, which hold
  // theirs.
  bool ghostscriptLeavesOutTheInherited = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::string kDeep = std::string(65, '[') + "1" + std::string(65, ']');

// Each file is read clean by our reader, qpdf --check, mutool and
// Ghostscript, which show every page with its own text and image (the test
// checks it first; Ghostscript draws one file's pages without their image).
const Case kCases[] = {
    // References written with comments and leading zeros.
    {"CommentInsideContentsReference", {.contents = "{c} 0 % c\nR"}},
    {"CommentInsideResourcesReference", {.resources = "6 %x\n0 R"}},
    {"CommentInsideFontReference",
     {.resources = "<< /Font 3 0 % c\nR /XObject << /Im1 5 0 R >> >>"}},
    {"CommentInsideAContentsArray", {.contents = "[{c} 0 % c\nR 7 0 R]"}},
    {"LeadingZerosInContentsReference", {.contents = "00{c} 0 R"}},
    {"LeadingZerosInResourcesReference", {.resources = "006 0 R"}},
    {"LeadingZerosInFontReference", {.resources = "<< /Font 003 0 R /XObject << /Im1 5 0 R >> >>"}},
    // Comments after "obj".
    {"CommentAfterObjOfContentStreams", {.contentAfterObj = " % c"}},
    {"CommentAfterObjOfTheArrayContentsNames", {.arrayAfterObj = " % c", .contents = "{a} 0 R"}},
    {"CommentHoldingADictionaryAfterObjOfTheCatalog", {.catalogAfterObj = " % <</Pages 10 0 R>>"}},
    {"CommentHoldingADictionaryAfterObjOfAPageTreeNode", {.rootAfterObj = " % <</Kids [20 0 R]>>"}},
    {"CommentHoldingADictionaryAfterEveryObj", {.everyAfterObj = " % << /Note (x) >>"}},
    // Page trees.
    {"CommentInsideAKidsReference", {.kids = "10 0 % x\nR 20 0 R 30 0 R"}},
    {"CommentsBetweenKids", {.kids = "10 0 R % one\n20 0 R % two\n30 0 R"}},
    // Page entries.
    {"ResourcesNullUnderInheritedResources",
     {.rootEntries = "/Resources 6 0 R", .resources = "null"},
     true},
    {"NameHoldingStream", {.pageEntries = "/Upstream true"}},
    {"NameHoldingStreamBeforeAStringHoldingEndobj",
     {.pageEntries = "/Upstream true /Note (endobj)"}},
    {"NameHoldingEndobj", {.pageEntries = "/Appendobject 1"}},
    {"NulByteInAString", {.pageEntries = std::string("/Note (a\0b)", 11)}},
    // A comment right at the end of the page's content, no line end after
    // it: what comes after the page's content starts on a line of its own.
    {"ContentEndingInAComment", {.contentEnd = " %c"}},
    {"ValueNested65DeepInResources",
     {.resources = "<< /Font 3 0 R /XObject << /Im1 5 0 R >> /Deep " + kDeep + " >>"}},
    // Reals printed as doubles, longer than the writer's twelve decimals.
    {"LongRealInAGraphicsState",
     {.resources = "<< /Font 3 0 R /XObject << /Im1 5 0 R >> "
                   "/ExtGState << /G1 << /Type /ExtGState /ca 0.30000001192092896 >> >> >>"}},
    {"LongRealInAnAnnotationsRectangle",
     {.pageEntries = "/Annots [<< /Type /Annot /Subtype /Link /Border [0 0 0] "
                     "/Rect [10.707106781186547 10 50 50] >>]"}},
    {"LongRealsInACalibratedColourSpace",
     {.resources = "<< /Font 3 0 R /XObject << /Im1 5 0 R >> /ColorSpace << /CS1 [/CalRGB "
                   "<< /WhitePoint [0.9504559270516716 1 1.0890577507598784] >>] >> >>"}},
    {"LongUserUnit", {.pageEntries = "/UserUnit 1.0000000000000002"}},
    {"LongRealInAMeasure",
     {.pageEntries = "/VP [<< /Type /Viewport /BBox [0 0 300 200] /Measure << /Type /Measure "
                     "/Subtype /RL /R (1 in = 1 in) "
                     "/X [<< /Type /NumberFormat /U (in) /C 0.013888888888888889 >>] "
                     "/D [<< /Type /NumberFormat /U (in) /C 1 >>] "
                     "/A [<< /Type /NumberFormat /U (sq in) /C 1 >>] >> >>]"}},
};

// The pages a run stamps, and how the raw road is asked for them.
struct Selection {
  const char* name;
  std::vector<std::int32_t> pages;
  WriterStampPages raw;
};
const Selection kSelections[] = {{"every page", {1, 2, 3}, {0, 0}},
                                 {"the odd pages", {1, 3}, {-2, -2}}};

const TextStamp kNumbered = Text("Page \\p of \\c", kPosBottomRight);

// Stamps the pages selected with "Page n of 3" at the bottom right, and, on
// the parsed ways, the logo at the top right: both in the right half.
::testing::AssertionResult StampPages(const std::string& path, Way way,
                                      const Selection& selection) {
  ReportLog log;
  const auto failed = [&](const std::string& what) {
    std::ostringstream said;
    for (const std::string& message : log.Messages()) said << "\n  " << message;
    return ::testing::AssertionFailure() << what << said.str();
  };
  if (way != Way::kRawUpdate) {
    StampList list;
    if (!list.AddText(kNumbered) || !list.AddImage(Picture(Logo(), kPosTopRight))) {
      return failed("the stamps are refused");
    }
    std::vector<std::uint8_t> mask(3, 0);
    for (const std::int32_t page : selection.pages) mask[static_cast<std::size_t>(page - 1)] = 1;
    const StampRun run = Stamp(path, list, nullptr, mask);
    if (run.applied != 1 || !run.closed) {
      return failed("applied " + std::to_string(run.applied) + ", closed " +
                    std::to_string(run.closed));
    }
    return ::testing::AssertionSuccess();
  }
  const std::int32_t handle = pdfw_open_for_stamping(path.c_str());
  if (handle <= 0) return failed("no handle: " + std::to_string(handle));
  pdfw_set_stamp_pages(pdfw_handle_lookup(handle), selection.raw);
  if (pdfw_add_text_stamp(handle, kNumbered.x, kNumbered.y, 0, 0, kNumbered.text.c_str(), 0, 0, 0,
                          0, 0, 0, 0, 300, "", 12, 0, nullptr, 0) != 1) {
    return failed("the record is refused");
  }
  if (!pdfw_stamp_and_close(handle)) return failed("not written");
  return ::testing::AssertionSuccess();
}

// A rendered page: a PGM file's size and pixels, dark below 128.
struct Drawn {
  int width = 0;
  int height = 0;
  std::string pixels;  // none where the reader draws nothing

  Drawn() = default;
  explicit Drawn(const std::string& pgm) {
    // The header's four words, each after white space and comments.
    std::size_t at = 0;
    std::string words[4];
    for (std::string& word : words) {
      while (at < pgm.size() &&
             (std::isspace(static_cast<unsigned char>(pgm[at])) != 0 || pgm[at] == '#')) {
        at = pgm[at] == '#' ? pgm.find('\n', at) : at + 1;
      }
      while (at < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[at])) == 0) {
        word += pgm[at++];
      }
    }
    if (words[0] != "P5" || words[3] != "255" || at >= pgm.size()) return;
    width = std::stoi(words[1]);
    height = std::stoi(words[2]);
    pixels = pgm.substr(at + 1);
    if (pixels.size() != static_cast<std::size_t>(width) * height) {
      width = height = 0;
      pixels.clear();
    }
  }
  // The left half, row by row: where the page draws its own text and image.
  std::string LeftHalf() const {
    std::string half;
    for (int y = 0; y < height; ++y) {
      half.append(pixels, static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width / 2));
    }
    return half;
  }
  // Whether the top right quarter, where the logo goes, has ink.
  bool InkAtTopRight() const {
    for (int y = 0; y < height / 2; ++y) {
      for (int x = width / 2; x < width; ++x) {
        if (static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]) < 128) {
          return true;
        }
      }
    }
    return false;
  }
};

// A page as one reader shows it: the lines of its text and its drawing.
struct PageView {
  std::string text{};
  Drawn drawn{};
  std::vector<std::string> images{};  // the sizes of the images drawn ("2x2"): our reader's alone
};

// Every page of a file as one reader shows it, and what the reader said.
struct ReaderView {
  std::string name{};
  std::vector<PageView> pages{};
  std::string said{};
};

// What our reader shows, read from the tree's root down: each string shown
// as a line of text, each image by its size; no drawing.
ReaderView OurReaderShows(const std::string& path) {
  ReaderView view{.name = "our reader"};
  ReportLog log;
  PdfDocument document(EngineString(path.c_str()), nullptr, nullptr);
  for (std::int32_t page = 1; document.Ok() && page <= document.PageCount(); ++page) {
    test::RecordingTarget target;
    target.usesCharacterDrawing = true;
    test::RunPage(document, page, target);
    PageView& shown = view.pages.emplace_back(PageView{});
    for (const std::string& line : target.lines) {
      if (line == "EndTextShow") shown.text += '\n';
      if (line.starts_with("DrawCharacter ")) {
        std::istringstream unicode(line.substr(line.find(" u") + 2));
        for (std::uint32_t u; unicode >> u;) shown.text += u < 128 ? static_cast<char>(u) : '?';
      }
      static const std::regex kSize(" ([0-9]+x[0-9]+) ");
      if (std::smatch size;
          line.starts_with("DrawImage ") && std::regex_search(line, size, kSize)) {
        shown.images.push_back(size[1]);
      }
    }
  }
  for (const std::string& message : log.Messages()) view.said += message + "\n";
  if (!document.Ok()) view.said += "cannot open " + path;
  return view;
}

// What a tool writes of each page of a file: its text or its drawing.
enum class Output { kText, kDrawing };

// The pages a tool wrote, one file each, named as `pattern` with %d the
// page number, read and removed.
std::vector<std::string> PagesWritten(const std::string& pattern) {
  const std::size_t number = pattern.find("%d");
  std::vector<std::string> pages;
  for (std::int32_t page = 1;; ++page) {
    const std::string file =
        pattern.substr(0, number) + std::to_string(page) + pattern.substr(number + 2);
    if (!std::filesystem::exists(file)) return pages;
    pages.push_back(ReadAll(file));
    std::filesystem::remove(file);
  }
}

// Every page of the file as a tool shows it: `write` has it write each
// page's text, and then its drawing (gray, at 36 dpi), to files named as the
// pattern it is given, and returns what the tool said.
ReaderView ToolShows(
    const TempFolder& folder, const std::string& name,
    const std::function<std::string(Output output, const std::string& pattern)>& write) {
  ReaderView view{.name = name};
  const std::string pattern = (folder / "page-%d").string();
  view.said += write(Output::kText, pattern);
  const std::vector<std::string> texts = PagesWritten(pattern);
  view.said += write(Output::kDrawing, pattern);
  const std::vector<std::string> drawings = PagesWritten(pattern);
  for (std::size_t page = 0; page < std::max(texts.size(), drawings.size()); ++page) {
    view.pages.push_back(PageView{.text = page < texts.size() ? texts[page] : "",
                                  .drawn = Drawn(page < drawings.size() ? drawings[page] : "")});
  }
  return view;
}

// What a command said, with its exit status when it fails.
std::string Said(const std::string& command) {
  int status = -1;
  std::string said = RunCommand(command, &status);
  // A mutool built without colour management says so; nothing else may be said.
  const std::string kNoIcc = "warning: ICC support is not available\n";
  for (std::size_t at; (at = said.find(kNoIcc)) != std::string::npos;) {
    said.erase(at, kNoIcc.size());
  }
  if (status != 0) said += command + " exits " + std::to_string(status) + "\n";
  return said;
}

// The file's pages as each reader shows them: our reader (first, at
// kOurReader); Ghostscript, from the tree's root down; mutool, from each
// page's /Parent up; and mutool reading the pages qpdf copies out of the
// file, from the root down.
constexpr std::size_t kOurReader = 0;
std::vector<ReaderView> ReadersShow(const TempFolder& folder, const std::string& path) {
  const auto mutool = [](const std::string& file) {
    return [file](Output output, const std::string& pattern) {
      return Said("mutool draw -q " +
                  std::string(output == Output::kText ? "-F txt" : "-r 36 -c gray -F pgm") +
                  " -o '" + pattern + "' '" + file + "'");
    };
  };
  const auto ghostscript = [&](Output output, const std::string& pattern) {
    return Said("gs -q -dNOPAUSE -dBATCH -dSAFER -r36 -sDEVICE=" +
                std::string(output == Output::kText ? "txtwrite" : "pgmraw") + " -sOutputFile='" +
                pattern + "' '" + path + "'");
  };
  std::vector<ReaderView> views;
  views.push_back(OurReaderShows(path));
  views.push_back(ToolShows(folder, "Ghostscript", ghostscript));
  views.push_back(ToolShows(folder, "mutool", mutool(path)));
  const std::string copied = (folder / "qpdf-pages.pdf").string();
  const std::string said = Said("qpdf --empty --pages '" + path + "' 1-z -- '" + copied + "'");
  views.push_back(ToolShows(folder, "qpdf's copy of the pages", mutool(copied)));
  views.back().said.insert(0, said);
  return views;
}

// The lines a reader shows, without the white space around them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos) {
      lines.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
    }
  }
  return lines;
}

// Every line the reader showed of the input page is shown again.
::testing::AssertionResult KeepsEveryLine(const std::string& before, const std::string& after) {
  for (const std::string& line : Lines(before)) {
    if (after.find(line) == std::string::npos) {
      return ::testing::AssertionFailure() << "\"" << line << "\" is gone:\n" << after;
    }
  }
  return ::testing::AssertionSuccess();
}

// The same pixels; else how many differ.
::testing::AssertionResult SamePixels(const std::string& now, const std::string& was) {
  if (now.size() != was.size()) {
    return ::testing::AssertionFailure()
           << now.size() << " pixels drawn, " << was.size() << " before";
  }
  std::size_t differ = 0;
  for (std::size_t i = 0; i < now.size(); ++i) differ += now[i] != was[i] ? 1 : 0;
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " of " << now.size() << " pixels differ";
}

// The file a way is given: the rebuilt copy is taken for one with another
// tool's line ahead of its header.
std::string WayInput(const std::string& valid, Way way) {
  return (way == Way::kRebuiltCopy ? "% another tool's line\n" : "") + valid;
}

// What the readers show of the valid file, written beside the work file;
// it passes the checks of every written file.
std::vector<ReaderView> ValidFileShows(const TempFolder& folder, const std::string& valid) {
  const std::string path = folder.Write("valid.pdf", valid);
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
  return ReadersShow(folder, path);
}

// A page of a stamped file as one reader shows it, and as it showed it in
// the input.
struct ShownPage {
  std::size_t reader;
  std::int32_t page;
  bool selected;
  const PageView& was;
  const PageView& now;
};

// Stamps the input (as the way is given it) with every selection and checks
// the file written: it passes the checks of every written file, an update
// keeps the input's bytes ahead of its own, and every reader reads it
// clean. `check` is shown each page as each reader shows it.
void StampEachSelection(const TempFolder& folder, const std::string& input, Way way,
                        const std::vector<ReaderView>& before,
                        const std::function<void(const ShownPage&)>& check) {
  const std::string path = (folder / "work.pdf").string();
  for (const Selection& selection : kSelections) {
    SCOPED_TRACE(selection.name);
    WriteAll(path, input);
    ASSERT_TRUE(StampPages(path, way, selection));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
    if (way != Way::kRebuiltCopy) {
      EXPECT_EQ(ReadAll(path).compare(0, input.size(), input), 0) << "not updated in place";
    }
    const std::vector<ReaderView> after = ReadersShow(folder, path);
    for (std::size_t reader = 0; reader < after.size(); ++reader) {
      SCOPED_TRACE(after[reader].name);
      EXPECT_EQ(after[reader].said, "");
      ASSERT_EQ(after[reader].pages.size(), 3u);
      for (std::int32_t page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const auto at = static_cast<std::size_t>(page - 1);
        check({reader, page,
               std::find(selection.pages.begin(), selection.pages.end(), page) !=
                   selection.pages.end(),
               before[reader].pages[at], after[reader].pages[at]});
      }
    }
  }
}

class LegalSyntaxStampTest : public ::testing::TestWithParam<std::tuple<Case, StampWay>> {
 protected:
  TempFolder folder{TempFolder::Keep::kOnFailure};
};

// Stamped with every page selected and with the odd pages, the file passes
// the checks of every written file, and every reader reads it clean: our
// reader, Ghostscript, mutool and mutool reading qpdf's copy of the pages.
// To each of them every page selected shows "Page n of 3" and every line of
// its own text, and draws the left half of the page, with its own text and
// image, as it did; on the parsed ways it shows the logo at the top right
// too. Each page not selected shows and draws what it did. An update keeps
// the input's bytes ahead of its own.
TEST_P(LegalSyntaxStampTest, EveryPageSelectedShowsItsStampAndKeepsItsOwn) {
  for (const char* tool : {"gs", "qpdf", "mutool"}) ASSERT_TRUE(ToolInstalled(tool));
  const auto& [c, road] = GetParam();
  const std::string valid = c.file.Bytes();
  const std::string input = WayInput(valid, road.way);
  // The valid file is read clean, each page with its own text and image.
  const std::vector<ReaderView> before = ValidFileShows(folder, valid);
  for (std::size_t reader = 0; reader < before.size(); ++reader) {
    SCOPED_TRACE(before[reader].name);
    ASSERT_EQ(before[reader].said, "");
    ASSERT_EQ(before[reader].pages.size(), 3u);
    for (const PageView& page : before[reader].pages) {
      ASSERT_NE(page.text.find("Own "), std::string::npos) << page.text;
      ASSERT_EQ(page.drawn.pixels.empty(), reader == kOurReader);
      if (reader == kOurReader) {
        ASSERT_EQ(page.images, std::vector<std::string>{"2x2"});
      }
    }
  }
  // How the left half of a stamped page is meant to be drawn.
  const std::vector<ReaderView> meant =
      c.ghostscriptLeavesOutTheInherited
          ? ReadersShow(folder, folder.Write("plain.pdf", ThreePages{}.Bytes()))
          : before;
  const bool logo = road.way != Way::kRawUpdate;
  StampEachSelection(folder, input, road.way, before, [&](const ShownPage& shown) {
    const PageView& was = shown.was;
    const PageView& now = shown.now;
    const PageView& meantPage = meant[shown.reader].pages[static_cast<std::size_t>(shown.page - 1)];
    if (!shown.selected) {
      // The rebuilt copy writes every page anew, each holding what it
      // inherits: drawn as a page of it is meant to be.
      const PageView& drawn = road.way == Way::kRebuiltCopy ? meantPage : was;
      EXPECT_EQ(now.text, was.text);
      EXPECT_EQ(now.images, was.images);
      EXPECT_TRUE(SamePixels(now.drawn.pixels, drawn.drawn.pixels));
      return;
    }
    const std::string numbered = "Page " + std::to_string(shown.page) + " of 3";
    EXPECT_NE(now.text.find(numbered), std::string::npos) << now.text;
    EXPECT_TRUE(KeepsEveryLine(was.text, now.text));
    if (shown.reader == kOurReader) {
      std::vector<std::string> images = was.images;
      if (logo) images.push_back("61x45");
      EXPECT_EQ(now.images, images);
      return;
    }
    EXPECT_TRUE(SamePixels(now.drawn.LeftHalf(), meantPage.drawn.LeftHalf()));
    EXPECT_EQ(now.drawn.InkAtTopRight(), logo);
  });
}

// Pages turned by values our reader takes otherwise than other readers: a
// real rotation, which it leaves aside (it places the stamp on the page as
// upright), a negative one, and one that is no quarter turn (Ghostscript
// draws such a page upright, mutool turned); on the pages or on the page
// tree's root, which the pages inherit it from.
const Case kTurnCases[] = {
    {"RealRotationOnThePages", {.pageEntries = "/Rotate 90.0"}},
    {"RealRotationOnTheRoot", {.rootEntries = "/Rotate 270.0"}},
    {"NegativeRotationOnTheRoot", {.rootEntries = "/Rotate -90"}},
    {"RotationOffAQuarterTurnOnTheRoot", {.rootEntries = "/Rotate 89"}},
};

// How many pixels are dark.
std::size_t Ink(const Drawn& drawn) {
  return static_cast<std::size_t>(
      std::count_if(drawn.pixels.begin(), drawn.pixels.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 128; }));
}

class TurnedPageStampTest : public LegalSyntaxStampTest {};

// Stamped with every page selected and with the odd pages, every way
// writes each page's rotation as the input holds it: Ghostscript, mutool
// and mutool reading qpdf's copy of the pages draw each page turned as in
// the input, a page selected with its stamp, one not selected as it was.
// The file passes the checks of every written file.
TEST_P(TurnedPageStampTest, EveryPageIsDrawnTurnedAsInTheInputWithItsStamp) {
  for (const char* tool : {"gs", "qpdf", "mutool"}) ASSERT_TRUE(ToolInstalled(tool));
  const auto& [c, road] = GetParam();
  const std::string valid = c.file.Bytes();
  const std::string input = WayInput(valid, road.way);
  const std::vector<ReaderView> before = ValidFileShows(folder, valid);
  // mutool draws every input turned: 300 by 200 points shown 200 wide.
  ASSERT_EQ(before[2].name, "mutool");
  for (const PageView& page : before[2].pages) {
    ASSERT_LT(page.drawn.width, page.drawn.height);
  }
  StampEachSelection(folder, input, road.way, before, [](const ShownPage& shown) {
    const std::string numbered = "Page " + std::to_string(shown.page) + " of 3";
    EXPECT_EQ(shown.now.text.find(numbered) != std::string::npos, shown.selected)
        << shown.now.text;
    if (shown.reader == kOurReader) return;
    EXPECT_EQ(shown.now.drawn.width, shown.was.drawn.width);
    EXPECT_EQ(shown.now.drawn.height, shown.was.drawn.height);
    if (shown.selected) {
      EXPECT_GT(Ink(shown.now.drawn), Ink(shown.was.drawn));
    } else {
      EXPECT_TRUE(SamePixels(shown.now.drawn.pixels, shown.was.drawn.pixels));
    }
  });
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, StampWay>>& info);

INSTANTIATE_TEST_SUITE_P(TurnedPages, TurnedPageStampTest,
                         ::testing::Combine(::testing::ValuesIn(kTurnCases),
                                            ::testing::ValuesIn(kThreeWays)),
                         CaseName);

class DirectStreamStampTest : public ::testing::TestWithParam<StampWay> {
 protected:
  TempFolder folder{TempFolder::Keep::kOnFailure};
};

// Pages whose annotation holds its appearance stream directly in its
// dictionary, as some producers write it: not allowed, and the other
// readers refuse such a page (our reader reads it). Each page stamped is
// written with the stream as an object of its own: every reader then shows
// it with its stamp and its own text. A page not stamped stays as it was.
TEST_P(DirectStreamStampTest, APageStampedHasTheStreamItHeldWrittenAsAnObject) {
  for (const char* tool : {"gs", "qpdf", "mutool"}) ASSERT_TRUE(ToolInstalled(tool));
  const Way way = GetParam().way;
  ThreePages pages;
  // Hidden: the page draws as one without it.
  pages.pageEntries =
      "/Annots [<< /Type /Annot /Subtype /Square /F 2 /Rect [20 20 60 40] /AP << /N << /Type "
      "/XObject /Subtype /Form /BBox [0 0 40 20] /Length 16 >>\nstream\n0 0 40 20 re f\n\n"
      "endstream\n>> >>]";
  const std::string valid = pages.Bytes();
  const std::vector<ReaderView> plain =
      ReadersShow(folder, folder.Write("plain.pdf", ThreePages{}.Bytes()));
  const ReaderView ours = OurReaderShows(folder.Write("input.pdf", valid));
  ASSERT_EQ(ours.said, "");
  ASSERT_EQ(ours.pages.size(), 3u);
  const std::string path = (folder / "work.pdf").string();
  for (const Selection& selection : kSelections) {
    SCOPED_TRACE(selection.name);
    const std::string input = WayInput(valid, way);
    WriteAll(path, input);
    ASSERT_TRUE(StampPages(path, way, selection));
    const bool everyPage = selection.pages.size() == 3;
    // The rebuilt copy writes every page anew.
    if (everyPage || way == Way::kRebuiltCopy) {
      EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 3}));
    }
    // With a page left as it was, the other readers still refuse that page
    // (and some the pages after it): our reader alone is asked.
    std::vector<ReaderView> after = ReadersShow(folder, path);
    if (!everyPage) after.resize(1);
    for (std::size_t reader = 0; reader < after.size(); ++reader) {
      SCOPED_TRACE(after[reader].name);
      EXPECT_EQ(after[reader].said, "");
      ASSERT_EQ(after[reader].pages.size(), 3u);
      for (const std::int32_t page : selection.pages) {
        SCOPED_TRACE("page " + std::to_string(page));
        const PageView& now = after[reader].pages[static_cast<std::size_t>(page - 1)];
        const PageView& meant = plain[reader].pages[static_cast<std::size_t>(page - 1)];
        EXPECT_NE(now.text.find("Page " + std::to_string(page) + " of 3"), std::string::npos)
            << now.text;
        EXPECT_TRUE(KeepsEveryLine(meant.text, now.text));
        if (reader != kOurReader) {
          EXPECT_TRUE(SamePixels(now.drawn.LeftHalf(), meant.drawn.LeftHalf()));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, DirectStreamStampTest, ::testing::ValuesIn(kThreeWays),
                         [](const ::testing::TestParamInfo<StampWay>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             if (*c != ' ') name += *c;
                           }
                           return name;
                         });

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, StampWay>>& info) {
  std::string way;
  bool upper = true;
  for (const char* letter = std::get<1>(info.param).name; *letter != '\0'; ++letter) {
    if (*letter == ' ') {
      upper = true;
      continue;
    }
    way += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*letter))) : *letter;
    upper = false;
  }
  return std::string(std::get<0>(info.param).name) + "_" + way;
}

INSTANTIATE_TEST_SUITE_P(ValidFiles, LegalSyntaxStampTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kThreeWays)),
                         CaseName);

}  // namespace
}  // namespace tv
