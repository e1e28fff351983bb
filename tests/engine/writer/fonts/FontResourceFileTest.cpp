// The font resource file: its format, the stored paths, and when it is read.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/writer/fonts/FontResourceFile.h"
#include "engine/writer/fonts/WriterFontTable.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

using testing::WriterFixture;

// Sets the environment variable that names the resource file while it lives.
class ScopedResourceVariable {
 public:
  // The third argument to setenv is 1, so any value already in the environment is overwritten and
  // each test sees exactly the value it passes.
  explicit ScopedResourceVariable(const std::string& value) {
    ::setenv(kResourceFileVariable, value.c_str(), 1);
  }
  // The variable is unset, not restored, so it is left absent after the object dies whatever it
  // held before.
  ~ScopedResourceVariable() { ::unsetenv(kResourceFileVariable); }
  // Copying is deleted so that a second object cannot unset the variable while the first still
  // expects it to be set.
  ScopedResourceVariable(const ScopedResourceVariable&) = delete;
  ScopedResourceVariable& operator=(const ScopedResourceVariable&) = delete;
};

// Every test starts with the variable unset and an in-memory document open, so only a file the
// test names through UseFile or fileName is read.
class FontResourceFileTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    ::unsetenv(kResourceFileVariable);
    OpenInMemory();
  }
  // A fresh context's lists, set to read `text` as the resource file.
  void UseFile(const std::string& text) {
    // Resetting the lists clears fileRead and any parsed categories, so the next lookup reads the
    // new file instead of keeping what an earlier case read.
    pdfw_resource_lists(ctx) = FontResourceLists{};
    // The counter gives each call a new file name (resources0, resources1, ...), so no case
    // overwrites a file that an earlier case read.
    pdfw_resource_lists(ctx).fileName = folder.Write("resources" + std::to_string(files++), text);
  }
  std::optional<std::string> Lookup(const char* category, const char* key) {
    // Passing 1 lets the lookup read the resource file first if it has not been read yet; with 0
    // an unread file gives null.
    const char* path = pdfw_lookup_resource(ctx, category, key, 1);
    return path != nullptr ? std::optional<std::string>(path) : std::nullopt;
  }
  TempFolder folder;
  int files = 0;
};

TEST_F(FontResourceFileTest, EntriesAndTheirStoredPaths) {
  const std::string header = "PS-Resources-1.0\nFontAFM\nFontPFM\n.\n";
  // 1018 'k's, '=' and "abcd" make a 1,023-byte line. The next case adds one 'x' to the key, which
  // makes 1,024 bytes, so the last byte is cut and the path comes out as "abc".
  const std::string longKey(1018, 'k');  // key, "=" and "abcd": a line of 1,023 bytes and more
  struct Case {
    const char* what;
    std::string text;
    const char* category;
    std::string key;
    std::optional<std::string> path;
  };
  // Most cases put the header first. A file without it relies on its first line beginning with '.'
  // to close the header; the second case has no such line and gives no entries.
  const Case cases[] = {
      {"a relative file as it stands", header + "FontAFM\nHelvetica=Helvetica.afm\n.\n", "FontAFM",
       "Helvetica", "Helvetica.afm"},
      {"no line begins with '.': no entries", "FontAFM\nHelvetica=Helvetica.afm\n", "FontAFM",
       "Helvetica", std::nullopt},
      {"the header ends at the first '.' line", "FontAFM\nA=header.afm\n.\nFontAFM\nA=a.afm\n.\n",
       "FontAFM", "A", "a.afm"},
      {"a prefix line", header + "/fonts/afm\nFontAFM\nA=a.afm\n.\n", "FontAFM", "A",
       "fonts/afm/a.afm"},
      {"an absolute prefix is written with two slashes",
       header + "//opt/fonts\nFontPFM\nA=a.pfm\n.\n", "FontPFM", "A", "/opt/fonts/a.pfm"},
      {"a prefix's './' is dropped", header + "/./fonts\nFontAFM\nA=a.afm\n.\n", "FontAFM", "A",
       "fonts/a.afm"},
      {"'==' takes the file without the prefix", header + "//opt\nFontAFM\nA==/x/a.afm\n.\n",
       "FontAFM", "A", "/x/a.afm"},
      {"without a prefix a leading './' is dropped", header + "FontAFM\nA=./a.afm\n.\n", "FontAFM",
       "A", "a.afm"},
      {"a backslash before '=' keeps it in the key", header + "FontAFM\nA\\=B=c.afm\n.\n",
       "FontAFM", "A\\=B", "c.afm"},
      {"a leading '=' belongs to the key", header + "FontAFM\n=A=c.afm\n.\n", "FontAFM", "=A",
       "c.afm"},
      {"'%' starts a comment", header + "FontAFM % the metrics\nA=a.afm  % Helvetica\n.\n",
       "FontAFM", "A", "a.afm"},
      {"an escaped '%' does not", header + "FontAFM\nA=a\\%b.afm\n.\n", "FontAFM", "A",
       "a\\%b.afm"},
      {"a repeated key: the first wins", header + "FontAFM\nA=first.afm\nA=second.afm\n.\n",
       "FontAFM", "A", "first.afm"},
      {"a line ending in a backslash goes on", header + "FontAFM\nA=long\\\nname.afm\n.\n",
       "FontAFM", "A", "longname.afm"},
      {"lines without '=' are passed over", header + "FontAFM\nnothing here\nA=a.afm\n.\n",
       "FontAFM", "A", "a.afm"},
      {"trailing blanks and carriage returns go", header + "FontAFM\r\nA=a.afm \t\r\n.\r\n",
       "FontAFM", "A", "a.afm"},
      {"a line holds 1,023 bytes", header + "FontAFM\n" + longKey + "=abcd\n.\n", "FontAFM",
       longKey, "abcd"},
      {"the rest of a longer line is dropped", header + "FontAFM\n" + longKey + "x=abcd\nB=b\n.\n",
       "FontAFM", longKey + "x", "abc"},
      {"entries of other categories are dropped", header + "FontBDF\nA=a.bdf\n.\n", "FontBDF", "A",
       std::nullopt},
      {"a file may end inside a category", header + "Encoding\nlatin9=latin9.enc\n", "Encoding",
       "latin9", "latin9.enc"},
      {"categories follow each other", header + "FontAFM\nA=a.afm\n.\nFontOutline\nA=a.ttf\n.\n",
       "FontOutline", "A", "a.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseFile(c.text);
    // An expected nullopt means the lookup returned a null pointer.
    EXPECT_EQ(Lookup(c.category, c.key.c_str()), c.path);
  }
}

TEST_F(FontResourceFileTest, CategoriesAndEntriesKeepFileOrder) {
  // The first '.' line makes an empty header. FontPFM appears twice, and its later entries join
  // the category at its first place, so the order is FontPFM, then FontAFM.
  UseFile(".\nFontPFM\nB=b.pfm\n.\nFontAFM\nA=a.afm\nC=c.afm\n.\nFontPFM\nD=d.pfm\n.\n");
  // Reads the file directly, without going through a lookup.
  pdfw_read_resource_file(ctx);
  const FontResourceLists& lists = pdfw_resource_lists(ctx);
  ASSERT_EQ(lists.categories.size(), 2u);
  EXPECT_EQ(lists.categories[0].name, "FontPFM");
  ASSERT_EQ(lists.categories[0].entries.size(), 2u);
  EXPECT_EQ(lists.categories[0].entries[1].key, "D");
  EXPECT_EQ(lists.categories[1].name, "FontAFM");
  EXPECT_EQ(lists.categories[1].entries[1].path, "c.afm");
}

// The file is read at the first lookup that asks for it, once per context.
TEST_F(FontResourceFileTest, ReadOnlyWhenAskedAndOnce) {
  UseFile(".\nFontAFM\nA=a.afm\n.\n");
  // With 0 the lookup does not start the read, so it finds nothing and fileRead stays false.
  EXPECT_EQ(pdfw_lookup_resource(ctx, kResourceFontAfm, "A", 0), nullptr);
  EXPECT_FALSE(pdfw_resource_lists(ctx).fileRead);
  Reports reports;
  EXPECT_EQ(Lookup(kResourceFontAfm, "A"), "a.afm");
  EXPECT_STREQ(pdfw_lookup_resource(ctx, kResourceFontAfm, "A", 0), "a.afm");
  // A key missing from a category the file has is not reported; the lookup just returns null.
  EXPECT_EQ(pdfw_lookup_resource(ctx, kResourceFontAfm, "B", 1), nullptr);
  EXPECT_TRUE(reports.codes.empty());
  // A category the file does not have is reported once it has been read.
  EXPECT_EQ(pdfw_lookup_resource(ctx, kResourceFontPfm, "A", 1), nullptr);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrInternal});
  // The lists outlive the document; only the context's end frees them.
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
  OpenInMemory();
  EXPECT_STREQ(pdfw_lookup_resource(ctx, kResourceFontAfm, "A", 0), "a.afm");
  pdfw_free_resource_lists(ctx);
  EXPECT_EQ(pdfw_lookup_resource(ctx, kResourceFontAfm, "A", 1), nullptr);
}

TEST_F(FontResourceFileTest, AMissingFileIsReportedOnceAndNotTriedAgain) {
  // The file does not exist when the first lookup runs.
  pdfw_resource_lists(ctx).fileName = (folder / "missing.upr").string();
  Reports reports;
  EXPECT_EQ(pdfw_lookup_resource(ctx, kResourceFontAfm, "A", 1), nullptr);
  // The failed open is reported as an I/O error, then the category is reported as missing.
  EXPECT_EQ(reports.codes, (std::vector<int>{kWriterErrIO, kWriterErrInternal}));
  // Creating the file afterwards changes nothing, because the failed read already counts as the
  // read.
  folder.Write("missing.upr", ".\nFontAFM\nA=a.afm\n.\n");
  EXPECT_EQ(pdfw_lookup_resource(ctx, kResourceFontAfm, "A", 1), nullptr);
}

// The variable named by a blank comes before the context's setting; with
// neither, no file is read: not even one named by a blank in the current
// folder, which anyone who can write there could plant.
TEST_F(FontResourceFileTest, WhichFileIsRead) {
  const std::string fromVariable = folder.Write("variable.upr", ".\nFontAFM\nA=variable.afm\n.\n");
  const std::string fromSetting = folder.Write("setting.upr", ".\nFontAFM\nA=setting.afm\n.\n");
  {
    // Both the variable and the setting name a file, and the variable's file is the one read.
    const ScopedResourceVariable variable(fromVariable);
    pdfw_resource_lists(ctx).fileName = fromSetting;
    EXPECT_EQ(Lookup(kResourceFontAfm, "A"), "variable.afm");
  }
  {
    // An empty variable is treated as unset, so the file named in the context's setting is used.
    const ScopedResourceVariable empty("");
    // Without this reset the lists read from the variable's file in the block above would be
    // reused.
    pdfw_resource_lists(ctx) = FontResourceLists{};
    pdfw_resource_lists(ctx).fileName = fromSetting;
    EXPECT_EQ(Lookup(kResourceFontAfm, "A"), "setting.afm");
  }
  // Plants a file whose name is a single blank in the temp folder.
  folder.Write(" ", ".\nFontAFM\nA=planted.afm\n.\n");
  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory is moved into the folder so that a relative blank name would find the
  // planted file. It is moved back before the remaining checks, and a failed EXPECT does not stop
  // that.
  std::filesystem::current_path(folder.Path());
  pdfw_resource_lists(ctx) = FontResourceLists{};
  Reports reports;
  EXPECT_EQ(pdfw_lookup_resource(ctx, kResourceFontAfm, "A", 1), nullptr);
  std::filesystem::current_path(before);
  // The attempt still sets fileRead although no file was opened, so later lookups do not look
  // again.
  EXPECT_TRUE(pdfw_resource_lists(ctx).fileRead);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrInternal});  // no category: no file
}

TEST_F(FontResourceFileTest, AddedEntriesKeepTheirPaths) {
  // The prefix follows the file's rule: "//fonts" becomes the absolute "/fonts".
  pdfw_add_resource(ctx, kResourceFontOutline, "A", "a.ttf", "//fonts");
  const char* first = pdfw_lookup_resource(ctx, kResourceFontOutline, "A", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "/fonts/a.ttf");
  // Slots keep the path: later entries must not move it.
  for (int i = 0; i < 200; ++i) {
    const std::string key = "k" + std::to_string(i);
    pdfw_add_resource(ctx, kResourceFontOutline, key.c_str(), "x.ttf", nullptr);
    // These categories are not among the known ones and are dropped, so the lists end with
    // FontOutline as their only category.
    pdfw_add_resource(ctx, ("Other" + std::to_string(i)).c_str(), "A", "x", nullptr);
  }
  // Comparing pointers, not text, shows the first entry's stored path has stayed in place through
  // 400 later adds.
  EXPECT_EQ(pdfw_lookup_resource(ctx, kResourceFontOutline, "A", 0), first);
  EXPECT_STREQ(first, "/fonts/a.ttf");
  EXPECT_EQ(pdfw_resource_lists(ctx).categories.size(), 1u);
}

}  // namespace
}  // namespace tv
