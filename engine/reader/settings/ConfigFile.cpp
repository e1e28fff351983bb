// The configuration file: finding and reading it, splitting lines into
// words and applying the commands.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "engine/reader/EngineError.h"
#include "engine/reader/settings/EngineSettings.h"

namespace tv {

namespace {

// Tests the six characters of the C "space" class directly, so splitting does not depend on the
// locale; every other byte, non-ASCII ones included, belongs to a word.
bool IsConfigSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Only regular files are read: a folder, a device or a pipe named in a
// configuration could otherwise give endless lines.
bool IsRegularFile(const char* path) {
  // The error_code overload of is_regular_file reports failure here instead of throwing, so a
  // missing or unreadable path just yields false and the caller treats it as not found.
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(path), error) && !error;
}

// A decimal integer from the leading digits of the word (after an optional
// sign); 0 when there are none. Values beyond 32 bits saturate.
std::int32_t LeadingInteger(const EngineString& word) {
  // Example: "-12abc" gives -12, "+7" gives 7, "abc" and "-" give 0, and "99999999999" gives
  // 2147483647.
  std::string_view text = word.View();
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Capping at 2^32 keeps value * 10 far below the 64-bit limit however many digits follow. The
    // capped value still lies outside the 32-bit range, so the clamp below turns any oversized
    // value into the 32-bit maximum or, after negation, the minimum.
    value = std::min<std::int64_t>(value * 10 + (c - '0'), std::int64_t{1} << 32);
  }
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A word of an optional "-" followed only by characters of the set; a lone
// "-" passes (and converts to 0).
bool HasNumberShape(const EngineString& word, std::string_view allowed) {
  // Unlike LeadingInteger, a leading "+" is rejected here because '+' is never in an allowed set:
  // "12" and "-3" pass, while "+3", "1e3" and "" fail.
  std::string_view text = word.View();
  if (text.empty()) return false;
  if (text[0] == '-') text.remove_prefix(1);
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

// One entry of the named-key table: the word as written in a configuration and the key code it
// gives.
struct KeyName {
  const char* name;
  std::int32_t code;
};

// ParseKeyName searches this table before any other rule, with exact, case-sensitive matches. The
// default bindings below use the same raw codes for pgup, pgdn, backspace, delete and the arrows.
constexpr KeyName kKeyNames[] = {
    {"space", kKeySpace},  {"tab", 0x1000},    {"return", 0x1001}, {"enter", 0x1002},
    {"backspace", 0x1003}, {"insert", 0x1004}, {"delete", 0x1005}, {"home", 0x1006},
    {"end", 0x1007},       {"pgup", 0x1008},   {"pgdn", 0x1009},   {"left", 0x100A},
    {"right", 0x100B},     {"up", 0x100C},     {"down", 0x100D},
};

// One context word and the bit it adds to a binding's context mask.
struct ContextName {
  const char* name;
  std::int32_t bit;
};

// ParseContext matches a name only when it ends at a comma or at the end of the text, so
// "scrLockOn" never matches the start of "scrLockOff" and the order of this table does not matter.
constexpr ContextName kContextNames[] = {
    {"fullScreen", kKeyContextFullScreen}, {"window", kKeyContextWindow},
    {"continuous", kKeyContextContinuous}, {"singlePage", kKeyContextSinglePage},
    {"overLink", kKeyContextOverLink},     {"offLink", kKeyContextOffLink},
    {"outline", kKeyContextOutline},       {"mainWin", kKeyContextMainWin},
    {"scrLockOn", kKeyContextScrLockOn},   {"scrLockOff", kKeyContextScrLockOff},
};

// One or two digits making first..last, and nothing after them.
bool ParseKeyNumber(std::string_view digits, std::int32_t first, std::int32_t last,
                    std::int32_t& number) {
  // Allowing at most two digits keeps the value below 100, so the sum cannot overflow. A leading
  // zero is allowed, so "mousePress05" reads as 5.
  if (digits.empty() || digits.size() > 2) return false;
  number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= first && number <= last;
}

// Resolves a key word, after its modifier prefixes are removed, to a code. Named keys are tried
// first, then function keys, then mouse buttons, then a single printable ASCII character, whose
// code is the character itself.
bool ParseKeyName(std::string_view key, std::int32_t& code) {
  for (const KeyName& name : kKeyNames) {
    if (key == name.name) {
      code = name.code;
      return true;
    }
  }
  std::int32_t number = 0;
  // A function key: one digit 1 to 9, or two digits making 10 to 35.
  if (key.size() >= 2 && key[0] == 'f' && key[1] >= '1' && key[1] <= '9') {
    // Because key[1] must be 1 to 9, "f0" and "f05" skip this branch and then fail, and a bare "f"
    // is handled below as the letter; "f12" gives kKeyF1 + 11, and "f36" is rejected here.
    const std::string_view digits = key.substr(1);
    if (!ParseKeyNumber(digits, 1, 35, number)) return false;
    code = kKeyF1 + number - 1;
    return true;
  }
  // Each mouse prefix must be followed by 1 to 32, so "mousePress3" gives kKeyMousePress + 3. A
  // bare "mousePress" is not longer than its prefix, skips this loop and then fails the
  // single-character test below.
  for (const auto& [prefix, base] :
       {std::pair<std::string_view, std::int32_t>{"mousePress", kKeyMousePress},
        {"mouseRelease", kKeyMouseRelease}}) {
    if (key.size() > prefix.size() && key.starts_with(prefix)) {
      if (!ParseKeyNumber(key.substr(prefix.size()), 1, 32, number)) return false;
      code = base + number;
      return true;
    }
  }
  // Words like "a" or "?" bind here. Since words are split on whitespace, a space character
  // reaches this test only when it is written quoted, as in " ".
  if (key.size() == 1 && key[0] >= 0x20 && key[0] <= 0x7E) {
    code = key[0];
    return true;
  }
  return false;
}

// Builds a mask from a comma-separated list of context names by OR-ing each name's bit onto
// kKeyContextAny. "any" is accepted only on its own.
bool ParseContext(std::string_view text, std::int32_t& context) {
  context = kKeyContextAny;
  if (text == "any") return true;
  // Each pass consumes one name and the comma after it, so "window,scrLockOn" ORs in
  // kKeyContextWindow and then kKeyContextScrLockOn. Empty text, an unknown name or a trailing
  // comma (which leaves an empty name for the next pass) returns false. A repeated name is
  // accepted and sets the same bit again.
  while (true) {
    const ContextName* match = nullptr;
    for (const ContextName& name : kContextNames) {
      const std::string_view candidate = name.name;
      if (text.starts_with(candidate) &&
          (text.size() == candidate.size() || text[candidate.size()] == ',')) {
        match = &name;
        break;
      }
    }
    if (match == nullptr) return false;
    context |= match->bit;
    // strlen of the matched name equals candidate.size(), so exactly the name is removed, and the
    // text then starts at a comma or is empty.
    text.remove_prefix(std::strlen(match->name));
    if (text.empty()) return true;
    text.remove_prefix(1);  // the comma
  }
}

}  // namespace

// Matching is exact and case-sensitive: only "yes" and "no" are accepted. On any other word the
// flag keeps its old value, and the caller reports the line.
bool ParseYesNo(const char* text, bool& flag) {
  if (std::strcmp(text, "yes") == 0) {
    flag = true;
    return true;
  }
  if (std::strcmp(text, "no") == 0) {
    flag = false;
    return true;
  }
  return false;
}

// Returns false only when the path is not a regular file or cannot be opened. Once the file is
// open, errors inside it are reported line by line and the result is still true.
bool EngineSettings::ReadConfigFileAt(const EngineString& path) {
  if (!IsRegularFile(path.Text())) return false;
  FilePtr file = OpenFileUtf8(path.Text(), "r");
  if (!file) return false;
  ReadConfigFile(path, file.get());
  return true;
}

void EngineSettings::ReadConfigFile(const EngineString& fileName, std::FILE* file) {
  // The absolute name goes onto includeChain_ for the cycle test in ReadNestedConfigFile, while
  // messages keep the name as the caller gave it.
  EngineString fullName(fileName);
  MakePathAbsolute(fullName);
  includeChain_.emplace_back(fullName.View());
  char line[kConfigLineBytes + 1];
  std::int32_t lineNumber = 1;
  // Line numbers count from 1 and advance once per ReadTextLine call.
  while (ReadTextLine(line, sizeof line, file) != nullptr) {
    ParseConfigLine(line, fileName, lineNumber);
    ++lineNumber;
  }
  // Popping after the last line keeps includeChain_ equal to the files being read at this moment.
  // A file included twice one after the other, rather than nested, is therefore not taken for a
  // cycle.
  includeChain_.pop_back();
}

// Splits a line at runs of whitespace. A word that starts with a double or single quote runs to
// the next matching quote, may hold spaces and the other kind of quote, and loses both quotes. For
// example, fontFile "My Font" x gives three words.
EngineSettings::Words EngineSettings::SplitWords(const char* line) {
  Words words;
  const char* p = line;
  while (true) {
    while (*p != '\0' && IsConfigSpace(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    const char* end = nullptr;
    // An unclosed quote takes the rest of the line, and "" gives an empty word. A quote inside an
    // unquoted word is not special, so ab"c is one word with the quote kept, while "a"b gives two
    // words, a and b.
    if (*p == '"' || *p == '\'') {
      const char quote = *p++;
      start = p;
      while (*p != '\0' && *p != quote) ++p;
      end = p;
      if (*p == quote) ++p;
    } else {
      while (*p != '\0' && !IsConfigSpace(*p)) ++p;
      end = p;
    }
    words.emplace_back(start, static_cast<std::int32_t>(end - start));
  }
  return words;
}

// Pairs a keyword with the member function that handles it. Every handler takes the split words,
// plus the file name and line number for its messages.
struct EngineSettings::Command {
  const char* keyword;
  Handler handler;
};

// ParseConfigLine searches this table first, in order, with exact, case-sensitive keywords. The
// one-value commands in kPlainCommands are tried only when nothing here matches.
const EngineSettings::Command EngineSettings::kCommands[] = {
    {"include", &EngineSettings::ParseInclude},
    {"nameToUnicode", &EngineSettings::ParseNameToUnicode},
    {"cidToUnicode", &EngineSettings::ParseCidToUnicode},
    {"unicodeToUnicode", &EngineSettings::ParseUnicodeToUnicode},
    {"unicodeMap", &EngineSettings::ParseUnicodeMap},
    {"cMapDir", &EngineSettings::ParseCMapDir},
    {"toUnicodeDir", &EngineSettings::ParseToUnicodeDir},
    {"fontFile", &EngineSettings::ParseFontFile},
    {"fontDir", &EngineSettings::ParseFontDir},
    {"fontFileCC", &EngineSettings::ParseFontFileCC},
    {"psFile", &EngineSettings::ParsePsFile},
    {"psPaperSize", &EngineSettings::ParsePsPaperSize},
    {"psImageableArea", &EngineSettings::ParsePsImageableArea},
    {"psLevel", &EngineSettings::ParsePsLevel},
    {"psResidentFont", &EngineSettings::ParsePsResidentFont},
    {"psResidentFont16", &EngineSettings::ParsePsResidentFont16},
    {"psResidentFontCC", &EngineSettings::ParsePsResidentFontCC},
    {"textEncoding", &EngineSettings::ParseTextEncoding},
    {"textEOL", &EngineSettings::ParseTextEOL},
    {"initialZoom", &EngineSettings::ParseInitialZoom},
    {"screenType", &EngineSettings::ParseScreenType},
    {"bind", &EngineSettings::ParseBind},
    {"unbind", &EngineSettings::ParseUnbind},
};

void EngineSettings::ParseConfigLine(const char* line, const EngineString& fileName,
                                     std::int32_t lineNumber) {
  const Words words = SplitWords(line);
  // A line with no words, or whose first word starts with '#', is skipped. Because SplitWords
  // strips quotes, a quoted first word that starts with '#' also counts as a comment.
  if (words.empty() || words[0].Text()[0] == '#') return;
  const EngineString& keyword = words[0];
  for (const Command& command : kCommands) {
    if (keyword.View() == command.keyword) {
      (this->*command.handler)(words, fileName, lineNumber);
      return;
    }
  }
  // ParsePlainCommand returns true for any keyword it knows, even after reporting a bad value, so
  // only unknown keywords reach the message below.
  if (ParsePlainCommand(words, fileName, lineNumber)) return;

  ReportEngineError(kErrConfig, -1, "Unknown config file command '{0:t}' ({1:t}:{2:d})", keyword,
                    fileName, lineNumber);
  // After the unknown-command message, some retired keywords get a second message pointing at what
  // replaced them.
  const std::string_view word = keyword.View();
  if (word == "displayFontX" || word == "displayNamedCIDFontX" || word == "displayCIDFontX") {
    ReportEngineError(kErrConfig, -1, "Quoz no longer supports X fonts");
  } else if (word == "t1libControl" || word == "freetypeControl") {
    ReportEngineError(kErrConfig, -1,
                      "The t1libControl and freetypeControl options have been replaced by the "
                      "enableT1lib, enableFreeType, and antialias options");
  } else if (word == "fontpath" || word == "fontmap") {
    ReportEngineError(kErrConfig, -1, "The config file format has changed since Quoz 0.9x");
  }
}

// --- commands with their own handler ---

bool EngineSettings::ReadNestedConfigFile(const EngineString& fileName,
                                          const EngineString& includingFile,
                                          std::int32_t lineNumber) {
  // The absolute form is compared with includeChain_, which ReadConfigFile fills the same way, so
  // a file that includes itself directly or through others is caught by name.
  EngineString fullName(fileName);
  MakePathAbsolute(fullName);
  const bool cycle = std::find(includeChain_.begin(), includeChain_.end(),
                               std::string(fullName.View())) != includeChain_.end();
  // Reading is refused in three cases: the file is already being read higher in the chain, the
  // chain already holds kMaxIncludeDepth files, or kMaxIncludedFiles includes have been read in
  // total.
  if (cycle || static_cast<std::int32_t>(includeChain_.size()) >= kMaxIncludeDepth ||
      includedFiles_ >= kMaxIncludedFiles) {
    ReportEngineError(kErrConfig, -1,
                      "Included config file not read (it includes itself, nests too deep or "
                      "passes the count of included files): '{0:t}' ({1:t}:{2:d})",
                      fileName, includingFile, lineNumber);
    return true;  // reported here, not as a missing file
  }
  // The file is opened by its name as written, just like the top-level file. A false result makes
  // ParseInclude report the file as not found.
  if (!IsRegularFile(fileName.Text())) return false;
  FilePtr file = OpenFileUtf8(fileName.Text(), "r");
  if (!file) return false;
  // The count grows only once the file is open, so missing files do not use up kMaxIncludedFiles.
  // Nothing here lowers it, so it covers every include read through this object.
  ++includedFiles_;
  ReadConfigFile(fileName, file.get());
  return true;
}

// Takes exactly one file name. The nested file's commands are applied at once, in line order,
// before the rest of the including file.
void EngineSettings::ParseInclude(const Words& words, const EngineString& file, std::int32_t line) {
  if (words.size() != 2) {
    ReportEngineError(kErrConfig, -1, "Bad 'include' config file command ({0:t}:{1:d})", file,
                      line);
    return;
  }
  if (!ReadNestedConfigFile(words[1], file, line)) {
    ReportEngineError(kErrConfig, -1, "Couldn't find included config file: '{0:t}' ({1:t}:{2:d})",
                      words[1], file, line);
  }
}

void EngineSettings::ParseNameToUnicode(const Words& words, const EngineString& file,
                                        std::int32_t line) {
  // Takes exactly one file name. When services_ is not set, a well-formed line is accepted but has
  // no effect.
  if (words.size() != 2) {
    ReportEngineError(kErrConfig, -1, "Bad 'nameToUnicode' config file command ({0:t}:{1:d})", file,
                      line);
    return;
  }
  // The services read the file and report what they cannot use.
  if (services_) services_->AddNameToUnicodeFile(words[1]);
}

void EngineSettings::ParseCidToUnicode(const Words& words, const EngineString& file,
                                       std::int32_t line) {
  if (words.size() != 3) {
    ReportEngineError(kErrConfig, -1, "Bad 'cidToUnicode' config file command ({0:t}:{1:d})", file,
                      line);
    return;
  }
  // Keyed by the collection word words[1], with the file as the value; this uses Replace, where
  // fontFile below uses Add.
  cidToUnicodeFiles_.Replace(words[1], words[2]);
}

void EngineSettings::ParseUnicodeToUnicode(const Words& words, const EngineString& file,
                                           std::int32_t line) {
  if (words.size() != 3) {
    ReportEngineError(kErrConfig, -1, "Bad 'unicodeToUnicode' config file command ({0:t}:{1:d})",
                      file, line);
    return;
  }
  unicodeToUnicodeFiles_.Replace(words[1], words[2]);
}

void EngineSettings::ParseUnicodeMap(const Words& words, const EngineString& file,
                                     std::int32_t line) {
  if (words.size() != 3) {
    ReportEngineError(kErrConfig, -1, "Bad 'unicodeMap' config file command ({0:t}:{1:d})", file,
                      line);
    return;
  }
  unicodeMapFiles_.Replace(words[1], words[2]);
}

void EngineSettings::ParseCMapDir(const Words& words, const EngineString& file, std::int32_t line) {
  if (words.size() != 3) {
    ReportEngineError(kErrConfig, -1, "Bad 'cMapDir' config file command ({0:t}:{1:d})", file,
                      line);
    return;
  }
  // Folders for one collection build up in file order: the first line creates the list, and each
  // later line for the same collection appends to it.
  if (std::vector<EngineString>* folders = cMapDirLists_.Lookup(words[1])) {
    folders->push_back(words[2]);
  } else {
    cMapDirLists_.Add(words[1], std::vector<EngineString>{words[2]});
  }
}

void EngineSettings::ParseToUnicodeDir(const Words& words, const EngineString& file,
                                       std::int32_t line) {
  if (words.size() != 2) {
    ReportEngineError(kErrConfig, -1, "Bad 'toUnicodeDir' config file command ({0:t}:{1:d})", file,
                      line);
    return;
  }
  // Each line appends one folder; nothing here removes folders or checks for duplicates.
  toUnicodeDirList_.push_back(words[1]);
}

void EngineSettings::ParseFontFile(const Words& words, const EngineString& file,
                                   std::int32_t line) {
  if (words.size() != 3) {
    ReportEngineError(kErrConfig, -1, "Bad 'fontFile' config file command ({0:t}:{1:d})", file,
                      line);
    return;
  }
  fontFileTable_.Add(words[1], words[2]);
}

void EngineSettings::ParseFontDir(const Words& words, const EngineString& file, std::int32_t line) {
  if (words.size() != 2) {
    ReportEngineError(kErrConfig, -1, "Bad 'fontDir' config file command ({0:t}:{1:d})", file,
                      line);
    return;
  }
  fontDirList_.push_back(words[1]);
}

void EngineSettings::ParseFontFileCC(const Words& words, const EngineString& file,
                                     std::int32_t line) {
  if (words.size() != 3) {
    ReportEngineError(kErrConfig, -1, "Bad 'fontFileCC' config file command ({0:t}:{1:d})", file,
                      line);
    return;
  }
  fontFileCCTable_.Add(words[1], words[2]);
}

void EngineSettings::ParsePsFile(const Words& words, const EngineString& file, std::int32_t line) {
  if (words.size() != 2) {
    ReportEngineError(kErrConfig, -1, "Bad 'psFile' config file command ({0:t}:{1:d})", file, line);
    return;
  }
  // A later psFile line overwrites an earlier one, so the last one read wins; the other
  // single-value setters below behave the same way.
  values_.psFile = words[1];
}

void EngineSettings::ParsePsPaperSize(const Words& words, const EngineString& file,
                                      std::int32_t line) {
  // Two words name a paper size for SetPaperSize. Three words give a width and height as integers:
  // "psPaperSize 612 792" sets 612 by 792 and resets the imageable area to {0, 0, 612, 792}.
  if (words.size() == 2) {
    if (!SetPaperSize(words[1].Text())) {
      ReportEngineError(kErrConfig, -1, "Bad 'psPaperSize' config file command ({0:s}:{1:d})", file,
                        line);
    }
  } else if (words.size() == 3) {
    // LeadingInteger accepts trailing text and yields 0 for non-numbers, so "612pt" reads as 612
    // and "a4" as 0, with no message.
    const std::int32_t width = LeadingInteger(words[1]);
    const std::int32_t height = LeadingInteger(words[2]);
    values_.psPaperWidth = width;
    values_.psPaperHeight = height;
    // A custom size always replaces any earlier psImageableArea, so psImageableArea must come
    // after psPaperSize to take effect.
    values_.psImageableArea = {0, 0, width, height};
  } else {
    ReportEngineError(kErrConfig, -1, "Bad 'psPaperSize' config file command ({0:t}:{1:d})", file,
                      line);
  }
}

void EngineSettings::ParsePsImageableArea(const Words& words, const EngineString& file,
                                          std::int32_t line) {
  if (words.size() != 5) {
    ReportEngineError(kErrConfig, -1, "Bad 'psImageableArea' config file command ({0:t}:{1:d})",
                      file, line);
    return;
  }
  // The four values fill indices 0 to 3 in the order written. As with the custom paper size, bad
  // numbers silently become 0.
  for (std::size_t i = 0; i < 4; ++i) values_.psImageableArea[i] = LeadingInteger(words[i + 1]);
}

void EngineSettings::ParsePsLevel(const Words& words, const EngineString& file, std::int32_t line) {
  // A word's index in this table becomes psLevel, so "level2" stores 2; matching is exact and
  // case-sensitive.
  static constexpr const char* kLevels[] = {"level1",    "level1sep", "level2",
                                            "level2sep", "level3",    "level3Sep"};
  if (words.size() == 2) {
    for (std::int32_t level = 0; level < 6; ++level) {
      if (words[1].View() == kLevels[level]) {
        values_.psLevel = level;
        return;
      }
    }
  }
  // Reached both for a wrong word count and for an unknown level, so one message covers both.
  ReportEngineError(kErrConfig, -1, "Bad 'psLevel' config file command ({0:t}:{1:d})", file, line);
}

void EngineSettings::ParsePsResidentFont(const Words& words, const EngineString& file,
                                         std::int32_t line) {
  if (words.size() != 3) {
    ReportEngineError(kErrConfig, -1, "Bad 'psResidentFont' config file command ({0:t}:{1:d})",
                      file, line);
    return;
  }
  psResidentFontTable_.Add(words[1], words[2]);
}

// Shared by psResidentFont16 and psResidentFontCC. The five words are the keyword, a font name, a
// writing mode "H" (stored as 0) or "V" (stored as 1), and two more words kept as given.
// modeMessage numbers the file and line as 1 and 2 because argument 0 is the rejected mode word.
void EngineSettings::ParseResidentFont16Into(std::vector<PsResidentFont16>& list,
                                             const char* countMessage, const char* modeMessage,
                                             const Words& words, const EngineString& file,
                                             std::int32_t line) {
  if (words.size() != 5) {
    ReportEngineError(kErrConfig, -1, countMessage, file, line);
    return;
  }
  std::int32_t mode = 0;
  if (words[2].View() == "H") {
    mode = 0;
  } else if (words[2].View() == "V") {
    mode = 1;
  } else {
    ReportEngineError(kErrConfig, -1, modeMessage, words[2], file, line);
    return;
  }
  // Appends without looking for an earlier entry of the same name, so repeated lines leave several
  // entries in file order.
  list.push_back(PsResidentFont16{words[1], mode, words[3], words[4]});
}

void EngineSettings::ParsePsResidentFont16(const Words& words, const EngineString& file,
                                           std::int32_t line) {
  ParseResidentFont16Into(
      psResidentFont16List_, "Bad 'psResidentFont16' config file command ({0:t}:{1:d})",
      "Bad wMode in psResidentFont16 config file command ({1:t}:{2:d})", words, file, line);
}

void EngineSettings::ParsePsResidentFontCC(const Words& words, const EngineString& file,
                                           std::int32_t line) {
  ParseResidentFont16Into(
      psResidentFontCCList_, "Bad 'psResidentFontCC' config file command ({0:t}:{1:d})",
      "Bad wMode in psResidentFontCC config file command ({1:t}:{2:d})", words, file, line);
}

void EngineSettings::ParseTextEncoding(const Words& words, const EngineString& file,
                                       std::int32_t line) {
  if (words.size() != 2) {
    ReportEngineError(kErrConfig, -1, "Bad 'textEncoding' config file command ({0:s}:{1:d})", file,
                      line);
    return;
  }
  values_.textEncoding = words[1];
}

void EngineSettings::ParseTextEOL(const Words& words, const EngineString& file, std::int32_t line) {
  // unix, dos and mac are stored as 0, 1 and 2.
  static constexpr const char* kEols[] = {"unix", "dos", "mac"};
  if (words.size() == 2) {
    for (std::int32_t eol = 0; eol < 3; ++eol) {
      if (words[1].View() == kEols[eol]) {
        values_.textEOL = eol;
        return;
      }
    }
  }
  ReportEngineError(kErrConfig, -1, "Bad 'textEOL' config file command ({0:t}:{1:d})", file, line);
}

void EngineSettings::ParseInitialZoom(const Words& words, const EngineString& file,
                                      std::int32_t line) {
  if (words.size() != 2) {
    ReportEngineError(kErrConfig, -1, "Bad 'initialZoom' config file command ({0:t}:{1:d})", file,
                      line);
    return;
  }
  // Stored as the word itself, with no check here.
  values_.initialZoom = words[1];
}

void EngineSettings::ParseScreenType(const Words& words, const EngineString& file,
                                     std::int32_t line) {
  // The stored value is the index plus one, so dispersed gives 1, clustered 2 and
  // stochasticClustered 3; this handler never stores 0.
  static constexpr const char* kTypes[] = {"dispersed", "clustered", "stochasticClustered"};
  if (words.size() == 2) {
    for (std::int32_t type = 0; type < 3; ++type) {
      if (words[1].View() == kTypes[type]) {
        values_.screenType = type + 1;
        return;
      }
    }
  }
  ReportEngineError(kErrConfig, -1, "Bad 'screenType' config file command ({0:t}:{1:d})", file,
                    line);
}

// --- the plain commands: yes/no, integer, number, text ---

namespace {

// Exactly one of the fields is set: the kind of the command.
struct PlainCommand {
  // Compared exactly with the first word of the line.
  const char* keyword;
  const char* name;  // in the message
  // Each pointer names a member of EngineSettingsValues. ApplyPlain tests flag, integer and number
  // in that order and treats any other entry as text, which is why each helper below sets exactly
  // one pointer.
  bool EngineSettingsValues::*flag = nullptr;
  std::int32_t EngineSettingsValues::*integer = nullptr;
  double EngineSettingsValues::*number = nullptr;
  std::optional<EngineString> EngineSettingsValues::*text = nullptr;
};

// The helpers fill the fields by position and leave the other pointers null. Only Flag can give a
// separate message name, as the psEmbed...Fonts entries do to drop "Fonts" from their messages.
constexpr PlainCommand Flag(const char* keyword, bool EngineSettingsValues::*field,
                            const char* name = nullptr) {
  return {keyword, name ? name : keyword, field};
}
constexpr PlainCommand Integer(const char* keyword, std::int32_t EngineSettingsValues::*field) {
  return {keyword, keyword, nullptr, field};
}
constexpr PlainCommand Number(const char* keyword, double EngineSettingsValues::*field) {
  return {keyword, keyword, nullptr, nullptr, field};
}
constexpr PlainCommand Text(const char* keyword,
                            std::optional<EngineString> EngineSettingsValues::*field) {
  return {keyword, keyword, nullptr, nullptr, nullptr, field};
}

using V = EngineSettingsValues;

// ParsePlainCommand searches this table in order, after kCommands. Each command here takes exactly
// one value word.
const PlainCommand kPlainCommands[] = {
    Flag("psCrop", &V::psCrop),
    Flag("psExpandSmaller", &V::psExpandSmaller),
    Flag("psShrinkLarger", &V::psShrinkLarger),
    Flag("psCenter", &V::psCenter),
    Flag("psDuplex", &V::psDuplex),
    Flag("psEmbedType1Fonts", &V::psEmbedType1, "psEmbedType1"),
    Flag("psEmbedTrueTypeFonts", &V::psEmbedTrueType, "psEmbedTrueType"),
    Flag("psEmbedCIDPostScriptFonts", &V::psEmbedCIDPostScript, "psEmbedCIDPostScript"),
    Flag("psEmbedCIDTrueTypeFonts", &V::psEmbedCIDTrueType, "psEmbedCIDTrueType"),
    Flag("psFontPassthrough", &V::psFontPassthrough),
    Flag("psPreload", &V::psPreload),
    Flag("psOPI", &V::psOPI),
    Flag("psASCIIHex", &V::psASCIIHex),
    Flag("psUncompressPreloadedImages", &V::psUncompressPreloadedImages),
    Flag("psRasterMono", &V::psRasterMono),
    Flag("psAlwaysRasterize", &V::psAlwaysRasterize),
    Flag("textPageBreaks", &V::textPageBreaks),
    Flag("textKeepTinyChars", &V::textKeepTinyChars),
    Flag("continuousView", &V::continuousView),
    Flag("enableT1lib", &V::enableT1lib),
    Flag("enableFreeType", &V::enableFreeType),
    Flag("disableFreeTypeHinting", &V::disableFreeTypeHinting),
    Flag("antialias", &V::antialias),
    Flag("vectorAntialias", &V::vectorAntialias),
    Flag("antialiasPrinting", &V::antialiasPrinting),
    Flag("strokeAdjust", &V::strokeAdjust),
    Flag("drawAnnotations", &V::drawAnnotations),
    Flag("overprintPreview", &V::overprintPreview),
    Flag("mapNumericCharNames", &V::mapNumericCharNames),
    Flag("mapUnknownCharNames", &V::mapUnknownCharNames),
    Flag("printCommands", &V::printCommands),
    Flag("errQuiet", &V::errQuiet),
    Integer("screenSize", &V::screenSize),
    Integer("screenDotRadius", &V::screenDotRadius),
    Number("psRasterResolution", &V::psRasterResolution),
    Number("screenGamma", &V::screenGamma),
    Number("screenBlackThreshold", &V::screenBlackThreshold),
    Number("screenWhiteThreshold", &V::screenWhiteThreshold),
    Number("minLineWidth", &V::minLineWidth),
    Text("launchCommand", &V::launchCommand),
    Text("urlCommand", &V::urlCommand),
    Text("movieCommand", &V::movieCommand),
};

bool ApplyPlain(const PlainCommand& command, const EngineString& word,
                EngineSettingsValues& values) {
  // The yes/no value goes straight into the member. On any other word ParseYesNo leaves the member
  // unchanged and returns false.
  if (command.flag != nullptr) return ParseYesNo(word.Text(), values.*command.flag);
  if (command.integer != nullptr) {
    // An integer must be digits with an optional leading '-', and then goes through
    // LeadingInteger, so "-" stores 0 and "9999999999" stores 2147483647.
    if (!HasNumberShape(word, "0123456789")) return false;
    values.*command.integer = LeadingInteger(word);
    return true;
  }
  if (command.number != nullptr) {
    // Since '.' may appear anywhere, "1.5.2" and "." pass the shape test, and from_chars then
    // decides the value.
    if (!HasNumberShape(word, "0123456789.")) return false;
    double value = 0.0;
    const char* first = word.Text();
    // from_chars reads the longest number at the start ("1.5.2" gives 1.5);
    // a lone "-" or "." converts to 0.
    if (std::from_chars(first, first + word.Length(), value).ec != std::errc()) value = 0.0;
    values.*command.number = value;
    return true;
  }
  // Any single word is accepted and stored as the optional's value.
  values.*command.text = word;
  return true;
}

}  // namespace

bool EngineSettings::ParsePlainCommand(const Words& words, const EngineString& file,
                                       std::int32_t line) {
  // The first entry with this keyword decides. words[0] exists because ParseConfigLine returns on
  // empty lines before calling here.
  for (const PlainCommand& command : kPlainCommands) {
    if (words[0].View() != command.keyword) continue;
    // The word count is checked first, so ApplyPlain always has words[1]. A wrong count and a
    // rejected value give the same message, using the entry's name.
    if (words.size() != 2 || !ApplyPlain(command, words[1], values_)) {
      ReportEngineError(kErrConfig, -1, "Bad '{0:s}' config file command ({1:t}:{2:d})",
                        command.name, file, line);
    }
    // Returns true even after an error, which tells ParseConfigLine the keyword was known.
    return true;
  }
  return false;
}

// --- key bindings ---

bool EngineSettings::ParseKeyAndContext(const EngineString& keyText,
                                        const EngineString& contextText, std::int32_t& code,
                                        std::int32_t& modifiers, std::int32_t& context,
                                        const char* commandName, const EngineString& fileName,
                                        std::int32_t lineNumber) {
  // Strips the modifier prefixes, resolves the rest with ParseKeyName and the context word with
  // ParseContext. On failure it reports once and returns false, and the outputs may be partly
  // written.
  std::string_view key = keyText.View();
  modifiers = 0;
  // Each pass tests all three prefixes once and repeats while any matched, so "ctrl-shift-a" loses
  // "ctrl-" in the first pass and "shift-" in the second, leaving "a". A prefix is stripped only
  // when text follows it: "ctrl--" gives Ctrl with the key "-", while "shift-" alone stays whole
  // and then fails as a key name.
  for (bool prefixFound = true; prefixFound;) {
    prefixFound = false;
    for (const auto& [prefix, bit] :
         {std::pair<std::string_view, std::int32_t>{"shift-", kKeyModShift},
          {"ctrl-", kKeyModCtrl},
          {"alt-", kKeyModAlt}}) {
      if (key.size() > prefix.size() && key.starts_with(prefix)) {
        modifiers |= bit;
        key.remove_prefix(prefix.size());
        prefixFound = true;
      }
    }
  }
  if (!ParseKeyName(key, code)) {
    ReportEngineError(kErrConfig, -1,
                      "Bad key/modifier in '{0:s}' config file command ({1:t}:{2:d})", commandName,
                      fileName, lineNumber);
    return false;
  }
  if (!ParseContext(contextText.View(), context)) {
    ReportEngineError(kErrConfig, -1, "Bad context in '{0:s}' config file command ({1:t}:{2:d})",
                      commandName, fileName, lineNumber);
    return false;
  }
  return true;
}

void EngineSettings::RemoveKeyBinding(std::int32_t code, std::int32_t modifiers,
                                      std::int32_t context) {
  // A binding matches only when its code, modifiers and context are all equal, so "unbind x
  // window" leaves a binding of x made for "any" in place. Only the first match is erased.
  const auto same =
      std::find_if(keyBindings_.begin(), keyBindings_.end(), [&](const KeyBinding& binding) {
        return binding.code == code && binding.modifiers == modifiers && binding.context == context;
      });
  if (same != keyBindings_.end()) keyBindings_.erase(same);
}

void EngineSettings::ParseBind(const Words& words, const EngineString& file, std::int32_t line) {
  // Needs a key, a context and at least one command. Words 3 onward become the command list, so
  // "bind ctrl-home any gotoPage(1)" makes a single command.
  if (words.size() < 4) {
    ReportEngineError(kErrConfig, -1, "Bad 'bind' config file command ({0:t}:{1:d})", file, line);
    return;
  }
  std::int32_t code = 0, modifiers = 0, context = 0;
  if (!ParseKeyAndContext(words[1], words[2], code, modifiers, context, "bind", file, line)) {
    return;
  }
  // Removing first makes a later bind of the same key, modifiers and context replace the earlier
  // one, including a default from InitKeyBindings. The new binding goes to the end of the list.
  RemoveKeyBinding(code, modifiers, context);
  keyBindings_.push_back(
      KeyBinding{code, modifiers, context, Words(words.begin() + 3, words.end())});
}

void EngineSettings::ParseUnbind(const Words& words, const EngineString& file, std::int32_t line) {
  // Takes exactly a key and a context; removing a binding that does not exist is silent.
  if (words.size() != 3) {
    ReportEngineError(kErrConfig, -1, "Bad 'unbind' config file command ({0:t}:{1:d})", file, line);
    return;
  }
  std::int32_t code = 0, modifiers = 0, context = 0;
  if (!ParseKeyAndContext(words[1], words[2], code, modifiers, context, "unbind", file, line)) {
    return;
  }
  RemoveKeyBinding(code, modifiers, context);
}

namespace {

// One row of the default table: code, modifier bits, context, and one or two command texts.
struct DefaultBinding {
  std::int32_t code;
  std::int32_t modifiers;
  std::int32_t context;
  const char* command;
  const char* secondCommand;  // or null
};

// Mouse rows add a button number to kKeyMousePress or kKeyMouseRelease, just as "mousePress1" does
// in ParseKeyName, and the first release row runs both of its commands in order. Upper and lower
// case letters are separate codes, so both are listed where both should work. Every row uses
// context 0 except the n, N, p and P rows, which split on the scroll-lock bits.
constexpr DefaultBinding kDefaultBindings[] = {
    {kKeyMousePress + 1, 0, 0, "startSelection", nullptr},
    {kKeyMouseRelease + 1, 0, 0, "endSelection", "followLinkNoSel"},
    {kKeyMousePress + 2, 0, 0, "startPan", nullptr},
    {kKeyMouseRelease + 2, 0, 0, "endPan", nullptr},
    {kKeyMousePress + 3, 0, 0, "postPopupMenu", nullptr},
    {kKeyMousePress + 4, 0, 0, "scrollUpPrevPage(16)", nullptr},
    {kKeyMousePress + 5, 0, 0, "scrollDownNextPage(16)", nullptr},
    {kKeyMousePress + 6, 0, 0, "scrollLeft(16)", nullptr},
    {kKeyMousePress + 7, 0, 0, "scrollRight(16)", nullptr},
    {kKeyHome, kKeyModCtrl, 0, "gotoPage(1)", nullptr},
    {kKeyHome, 0, 0, "scrollToTopLeft", nullptr},
    {kKeyEnd, kKeyModCtrl, 0, "gotoLastPage", nullptr},
    {kKeyEnd, 0, 0, "scrollToBottomRight", nullptr},
    {0x1008, 0, 0, "pageUp", nullptr},    // pgup
    {0x1003, 0, 0, "pageUp", nullptr},    // backspace
    {0x1005, 0, 0, "pageUp", nullptr},    // delete
    {0x1009, 0, 0, "pageDown", nullptr},  // pgdn
    {kKeySpace, 0, 0, "pageDown", nullptr},
    {0x100A, 0, 0, "scrollLeft(16)", nullptr},
    {0x100B, 0, 0, "scrollRight(16)", nullptr},
    {0x100C, 0, 0, "scrollUp(16)", nullptr},
    {0x100D, 0, 0, "scrollDown(16)", nullptr},
    {'o', 0, 0, "open", nullptr},
    {'O', 0, 0, "open", nullptr},
    {'r', 0, 0, "reload", nullptr},
    {'R', 0, 0, "reload", nullptr},
    {'f', 0, 0, "find", nullptr},
    {'F', 0, 0, "find", nullptr},
    {'f', kKeyModCtrl, 0, "find", nullptr},
    {'g', kKeyModCtrl, 0, "findNext", nullptr},
    {'p', kKeyModCtrl, 0, "print", nullptr},
    {'n', 0, kKeyContextScrLockOff, "nextPage", nullptr},
    {'N', 0, kKeyContextScrLockOff, "nextPage", nullptr},
    {'n', 0, kKeyContextScrLockOn, "nextPageNoScroll", nullptr},
    {'N', 0, kKeyContextScrLockOn, "nextPageNoScroll", nullptr},
    {'p', 0, kKeyContextScrLockOff, "prevPage", nullptr},
    {'P', 0, kKeyContextScrLockOff, "prevPage", nullptr},
    {'p', 0, kKeyContextScrLockOn, "prevPageNoScroll", nullptr},
    {'P', 0, kKeyContextScrLockOn, "prevPageNoScroll", nullptr},
    {'v', 0, 0, "goForward", nullptr},
    {'b', 0, 0, "goBackward", nullptr},
    {'g', 0, 0, "focusToPageNum", nullptr},
    {'0', 0, 0, "zoomPercent(125)", nullptr},
    {'+', 0, 0, "zoomIn", nullptr},
    {'-', 0, 0, "zoomOut", nullptr},
    {'z', 0, 0, "zoomFitPage", nullptr},
    {'w', 0, 0, "zoomFitWidth", nullptr},
    {'f', kKeyModAlt, 0, "toggleFullScreenMode", nullptr},
    {'l', kKeyModCtrl, 0, "redraw", nullptr},
    {'w', kKeyModCtrl, 0, "closeWindow", nullptr},
    {'?', 0, 0, "about", nullptr},
    {'q', 0, 0, "quit", nullptr},
    {'Q', 0, 0, "quit", nullptr},
};

// Ties the table length to kDefaultKeyBindingCount, so adding or removing a row here fails to
// compile until that constant matches.
static_assert(std::size(kDefaultBindings) == EngineSettings::kDefaultKeyBindingCount);

}  // namespace

// Clears keyBindings_ before loading the defaults, so it must run before any configuration file is
// read. Called afterwards, it would drop every bind and unbind already applied.
void EngineSettings::InitKeyBindings() {
  keyBindings_.clear();
  keyBindings_.reserve(std::size(kDefaultBindings));
  for (const DefaultBinding& row : kDefaultBindings) {
    KeyBinding binding{row.code, row.modifiers, row.context, {}};
    // commands holds the first command, then the second only when the row has one.
    binding.commands.emplace_back(row.command);
    if (row.secondCommand != nullptr) binding.commands.emplace_back(row.secondCommand);
    keyBindings_.push_back(std::move(binding));
  }
}

}  // namespace tv
