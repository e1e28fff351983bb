/*
 * Tests how PDF action objects are parsed: URI texts completed against an optional base,
 * destination arrays accepted or refused, every action subtype with its failures, and file
 * references turned into host file names. Each case builds a tiny document with WithObjects,
 * fetches object 3 and passes it to the function under test. Where reports matter, a ReportLog is
 * created before the parse so the single expected message, or its absence, can be checked. Case
 * tables run in loops under SCOPED_TRACE so a failure names its input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reader/DocAction.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfDocument.h"
#include "tests/engine/reader/DocumentTestFiles.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

// A document whose objects 3, 4, ... are the given bodies.
std::unique_ptr<PdfDocument> WithObjects(const std::vector<std::string>& bodies) {
  // Objects 1 and 2 are always the catalog and an empty page tree, so the caller's bodies are
  // numbered from 3; for example, two bodies become objects 3 and 4.
  std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [] >>"};
  all.insert(all.end(), bodies.begin(), bodies.end());
  auto doc = test::OpenBytes(test::BuildPdf(all));
  // EXPECT rather than ASSERT, because this helper returns a value; a failed open is recorded and
  // the document is still handed back.
  EXPECT_TRUE(doc->Ok());
  return doc;
}

TEST(DocActionTest, UriTextsAreCompletedAgainstTheBase) {
  struct Case {
    const char* uri;
    const char* base;  // null: none
    const char* expected;
  };
  // A text with a scheme such as mailto: or http: is kept whole, even when a later colon appears.
  // Relative text is joined to the base: a slash is added when neither side has one, a leading
  // slash is not doubled, and a base ending in "?" is used as is. An empty base still yields
  // "/a.html", while no base leaves the text unchanged.
  const Case cases[] = {
      {"www.example.com", nullptr, "http://www.example.com"},
      {"mailto:someone@example.com", "http://base/", "mailto:someone@example.com"},
      {"http://example.com/a:b", "http://base/", "http://example.com/a:b"},
      {"/docs/a.html", "http://base/", "http://base/docs/a.html"},
      {"docs/a.html", "http://base", "http://base/docs/a.html"},
      {"x=1", "http://base/q?", "http://base/q?x=1"},
      {"a.html", "", "/a.html"},
      {"a.html", nullptr, "a.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto doc = WithObjects({std::string("<< /S /URI /URI (") + c.uri + ") >>"});
    // An empty string passed as a real base behaves differently from no base at all, as the last
    // two cases show, so the pointer is null only when the case has none.
    const EngineString base(c.base != nullptr ? c.base : "");
    const auto action = ParseDocAction(test::Fetch(*doc, 3), c.base != nullptr ? &base : nullptr);
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->GetKind(), kActionUri);
    EXPECT_EQ(static_cast<const UriAction&>(*action).Uri()->View(), c.expected);
  }
}

TEST(DocActionTest, DestinationsAreReadOrRefused) {
  struct Case {
    const char* array;
    bool ok;
    std::int32_t kind;
    const char* report;  // null: none
  };
  // FitH needs at least three entries and FitR six. A bad position in FitH or FitR is reported but
  // the destination falls back to kDestFit, whereas a bad XYZ coordinate refuses the whole
  // destination. A page that is a string, or a type that is unknown or not a name, refuses it too.
  const Case cases[] = {
      {"[3 /XYZ null null null]", true, kDestXyz, nullptr},
      {"[3 /XYZ 10 20 1.5]", true, kDestXyz, nullptr},
      {"[0 /FitH]", false, 0, "Annotation destination array is too short"},
      {"[0 /FitH (x)]", true, kDestFit, "Bad annotation destination position"},
      {"[0 /FitBV 72]", true, kDestFitBV, nullptr},
      {"[0 /XYZ 10 (bad)]", false, 0, "Bad annotation destination position"},
      {"[0 /FitR 1 2 3]", false, 0, "Annotation destination array is too short"},
      {"[0 /FitR 1 2 3 4]", true, kDestFitR, nullptr},
      {"[0 /FitR 1 /x 3 4]", true, kDestFit, "Bad annotation destination position"},
      {"[0]", false, 0, "Annotation destination array is too short"},
      {"[(p) /Fit]", false, 0, "Bad annotation destination"},
      {"[0 /Zoom]", false, 0, "Unknown annotation destination type"},
      {"[0 7]", false, 0, "Unknown annotation destination type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.array);
    const auto doc = WithObjects({c.array});
    // Created before the parse so that it captures any message the parse emits.
    ReportLog log;
    const auto action = MakeGoToFromDest(test::Fetch(*doc, 3));
    ASSERT_EQ(action != nullptr, c.ok);
    if (c.report != nullptr) {
      ASSERT_EQ(log.Messages().size(), 1u);
      EXPECT_EQ(log.Messages()[0], c.report);
    } else {
      EXPECT_TRUE(log.Messages().empty());
    }
    // Refused destinations have no action to inspect.
    if (!c.ok) continue;
    const ActionDestination* dest = static_cast<const GoToAction&>(*action).Destination();
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->Kind(), c.kind);
  }
  // Page 3 in the array reads back as PageNumber 4, so a numbered page is stored one higher. Null
  // entries leave their coordinate unchanged, so only the top is changed here.
  const auto doc = WithObjects({"[3 /XYZ null 20 null]", "[4 0 R /FitH 5]"});
  const auto xyz = MakeGoToFromDest(test::Fetch(*doc, 3));
  const ActionDestination& d = *static_cast<const GoToAction&>(*xyz).Destination();
  EXPECT_EQ(d.PageNumber(), 4);
  EXPECT_FALSE(d.PageIsRef());
  EXPECT_FALSE(d.ChangeLeft());
  EXPECT_TRUE(d.ChangeTop());
  EXPECT_DOUBLE_EQ(d.Top(), 20);
  EXPECT_FALSE(d.ChangeZoom());
  // With a reference as the page, PageIsRef is set and PageNumber holds the referenced object
  // number, 4.
  const auto fith = MakeGoToFromDest(test::Fetch(*doc, 4));
  const ActionDestination& r = *static_cast<const GoToAction&>(*fith).Destination();
  EXPECT_TRUE(r.PageIsRef());
  EXPECT_EQ(r.PageNumber(), 4);
  EXPECT_TRUE(r.ChangeTop());
}

TEST(DocActionTest, EveryActionKindAndItsFailures) {
  struct Case {
    const char* dict;
    int kind;  // -1: no action
    const char* report;
  };
  // GoTo takes a name or string as /D but not a number. GoToR needs /F. Launch takes /F or a /Win
  // dictionary. Named needs a name, and a string /N gives no action and no message. Movie needs a
  // referenced /Annot or /T. JavaScript maps to kActionOther. A non-name /S or a non-dictionary
  // gives "Bad annotation action".
  const Case cases[] = {
      {"<< /S /GoTo /D /Chapter1 >>", kActionGoTo, nullptr},
      {"<< /S /GoTo /D (named) >>", kActionGoTo, nullptr},
      {"<< /S /GoTo /D 5 >>", -1, "Illegal annotation destination"},
      {"<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>", kActionGoToR, nullptr},
      {"<< /S /GoToR /D [0 /Fit] >>", -1, "Illegal file spec in link"},
      {"<< /S /Launch /F (app) >>", kActionLaunch, nullptr},
      {"<< /S /Launch /Win << /F (app.exe) /P (-x) >> >>", kActionLaunch, nullptr},
      {"<< /S /Launch >>", -1, "Bad launch-type link action"},
      {"<< /S /URI /URI 5 >>", -1, "Illegal URI-type link"},
      {"<< /S /Named /N /NextPage >>", kActionNamed, nullptr},
      {"<< /S /Named /N (NextPage) >>", -1, nullptr},
      {"<< /S /Movie /Annot 4 0 R >>", kActionMovie, nullptr},
      {"<< /S /Movie /T (clip) >>", kActionMovie, nullptr},
      {"<< /S /Movie /Annot << /Type /Annot >> >>", -1,
       "Movie action is missing both the Annot and T keys"},
      {"<< /S /JavaScript /JS (x) >>", kActionOther, nullptr},
      {"<< /S (GoTo) >>", -1, "Bad annotation action"},
      {"[/S /GoTo]", -1, "Bad annotation action"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    // Object 4 is an annotation dictionary, so the Movie case's "/Annot 4 0 R" resolves to it.
    const auto doc = WithObjects({c.dict, "<< /Type /Annot >>"});
    ReportLog log;
    const auto action = ParseDocAction(test::Fetch(*doc, 3), nullptr);
    if (c.kind < 0) {
      EXPECT_EQ(action, nullptr);
    } else {
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(action->GetKind(), c.kind);
      EXPECT_TRUE(action->IsOk());
    }
    if (c.report != nullptr) {
      ASSERT_EQ(log.Messages().size(), 1u);
      EXPECT_EQ(log.Messages()[0], c.report);
    } else {
      EXPECT_TRUE(log.Messages().empty());
    }
  }
  // The /F and /P of the /Win dictionary become the file name and the parameters.
  const auto doc = WithObjects({"<< /S /Launch /Win << /F (app.exe) /P (-x) >> >>"});
  const auto launch = ParseDocAction(test::Fetch(*doc, 3), nullptr);
  EXPECT_EQ(static_cast<const LaunchAction&>(*launch).FileName()->View(), "app.exe");
  EXPECT_EQ(static_cast<const LaunchAction&>(*launch).Parameters()->View(), "-x");
}

TEST(DocActionTest, FileReferencesBecomeHostNames) {
  struct Case {
    const char* reference;
    const char* expected;
  };
  // A leading single-letter component becomes a drive ("/c/docs" gives "c:\docs"). "//server"
  // keeps one backslash, while "/server/share" gets two. A backslash before a slash keeps that
  // slash. In a dictionary, /DOS is preferred over /F, and slashes in /F become backslashes.
  const Case cases[] = {
      {"(/c/docs/a.pdf)", "c:\\docs\\a.pdf"},
      {"(//server/share/a.pdf)", "\\server\\share\\a.pdf"},
      {"(/server/share/a.pdf)", "\\\\server\\share\\a.pdf"},
      {"(dir\\\\/name)", "dir/name"},
      {"(/c)", "c:"},
      {"(/abc)", "\\abc"},
      {"<< /DOS (DOS.PDF) /F (unix.pdf) >>", "DOS.PDF"},
      {"<< /F (sub/unix.pdf) >>", "sub\\unix.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    const auto doc = WithObjects({c.reference});
    const auto name = FileSpecToName(test::Fetch(*doc, 3));
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->View(), c.expected);
  }
  // A dictionary with only /UF, and a plain number, both yield no name.
  const auto doc = WithObjects({"<< /UF (x) >>", "5"});
  EXPECT_FALSE(FileSpecToName(test::Fetch(*doc, 3)).has_value());
  EXPECT_FALSE(FileSpecToName(test::Fetch(*doc, 4)).has_value());
}

}  // namespace
}  // namespace tv
