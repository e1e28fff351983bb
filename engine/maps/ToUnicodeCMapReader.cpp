// The ToUnicode CMap reader: bfchar and bfrange sections of ToUnicode CMap
// text, and of the CMap files such text includes with "usecmap".
#include <algorithm>
#include <cstring>

#include "engine/maps/CodeToUnicodeMap.h"
#include "engine/maps/HexScan.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/EngineMemory.h"

namespace tv {

// The names of the CMaps being read, outermost first.
struct CodeToUnicodeMap::IncludeChain {
  // Include compares against these names to refuse a CMap that includes itself, and their count is
  // the current include depth, checked against kMaxIncludeDepth.
  std::vector<std::string> names;
  // Includes tried during one read. The count rises before the file is opened, so a name that is
  // not found still counts against kMaxIncludedPerRead.
  std::int32_t included = 0;
  // The number of codes that bfranges with a hex destination may still fill. It is shared by the
  // outer text and every file it includes, so nested ranges cannot together pass kMaxRangeCodes;
  // array ranges do not draw on it.
  std::uint32_t rangeCodesLeft = kMaxRangeCodes;
};

namespace {

bool TokenIs(const char* token, const char* keyword) { return std::strcmp(token, keyword) == 0; }

// The length the tokenizer reports is dropped; callers work with the NUL-ended text in a buffer of
// kCMapTokenBufferSize bytes.
bool Next(CMapTokenizer& tokens, char* buffer) {
  std::int32_t length = 0;
  return tokens.NextToken(buffer, kCMapTokenBufferSize, length);
}

// At least two bytes, so HexDigits, which strips the first and last byte, never gets a negative
// length; "<>" gives empty digits.
bool IsHexString(const char* token) {
  const std::size_t length = std::strlen(token);
  return length >= 2 && token[0] == '<' && token[length - 1] == '>';
}

std::string_view HexDigits(const char* token) {
  return std::string_view(token + 1, std::strlen(token) - 2);
}

// Codes above this are warned about. Any width other than 8 or 16 allows every 32-bit code.
std::uint32_t MaxCodeOfWidth(std::int32_t codeBits) {
  return codeBits == 8 ? 0xFF : codeBits == 16 ? 0xFFFF : 0xFFFFFFFF;
}

// The text up to its first NUL, one byte at a time.
CMapGetCharFunc TextBytes(const EngineString& text) {
  // The lambda keeps a pointer into the text, so the string must outlive every call; the reads
  // here all finish before ReadCMapText or MergeCMapText returns.
  const char* position = text.Text();
  return [position]() mutable {
    if (*position == '\0') return -1;
    return static_cast<int>(static_cast<unsigned char>(*position++));
  };
}

}  // namespace

SharedRef<CodeToUnicodeMap> CodeToUnicodeMap::ReadCMapText(const EngineString& text,
                                                           std::int32_t codeBits,
                                                           const ToUnicodeFileOpener& open) {
  SharedRef<CodeToUnicodeMap> map = AdoptRef(new CodeToUnicodeMap());
  // A new map starts with 256 zeroed slots, so one-byte codes need no growth.
  map->map_.assign(256, 0);
  map->ReadCMapBody(TextBytes(text), codeBits, open);
  return map;
}

void CodeToUnicodeMap::MergeCMapText(const EngineString& text, std::int32_t codeBits,
                                     const ToUnicodeFileOpener& open) {
  // Adds to the entries already present; a code set again is overwritten by AddHexEntry.
  ReadCMapBody(TextBytes(text), codeBits, open);
}

void CodeToUnicodeMap::ReadCMapBody(const CMapGetCharFunc& getChar, std::int32_t codeBits,
                                    const ToUnicodeFileOpener& open) {
  if (RefuseChangeWhenShared()) return;
  // A fresh chain for each text, so include counts and the range-code budget start over per read.
  IncludeChain chain;
  ReadBody(getChar, MaxCodeOfWidth(codeBits), open, chain);
}

void CodeToUnicodeMap::ReadBody(const CMapGetCharFunc& getChar, std::uint32_t maxCode,
                                const ToUnicodeFileOpener& open, IncludeChain& chain) {
  CMapTokenizer tokens(getChar);
  char previous[kCMapTokenBufferSize], current[kCMapTokenBufferSize], extra[kCMapTokenBufferSize];
  // previous and current form a two-token window, so the operand of a keyword (the CMap name
  // before usecmap, the count before beginbfchar) is the token before it.
  Next(tokens, previous);
  bool have = Next(tokens, current);
  while (have) {
    if (TokenIs(current, "usecmap")) {
      // Only a name operand is followed. The included file is read into this same map at this
      // point, so later entries of this text overwrite its codes.
      if (previous[0] == '/') Include(previous + 1, maxCode, open, chain);
    } else if (TokenIs(current, "beginbfchar")) {
      ReadBfChars(tokens, maxCode, previous, current);
    } else if (TokenIs(current, "beginbfrange")) {
      ReadBfRanges(tokens, maxCode, previous, current, extra, chain);
    } else {
      // Any other token slides the window by one.
      std::memcpy(previous, current, std::strlen(current) + 1);
      have = Next(tokens, current);
      continue;
    }
    // After an include or a block the window starts afresh.
    Next(tokens, previous);
    have = Next(tokens, current);
  }
}

void CodeToUnicodeMap::Include(const char* name, std::uint32_t maxCode,
                               const ToUnicodeFileOpener& open, IncludeChain& chain) {
  const EngineString cmapName(name);
  // Only names being read right now are on the chain, so A including B including A stops at the
  // second A, while the same file included twice in sequence is allowed.
  if (std::find(chain.names.begin(), chain.names.end(), name) != chain.names.end()) {
    ReportEngineError(kErrSyntaxError, -1, "ToUnicode CMap '{0:t}' includes itself", cmapName);
    return;
  }
  if (static_cast<std::int32_t>(chain.names.size()) >= kMaxIncludeDepth) {
    ReportEngineError(kErrSyntaxError, -1,
                      "ToUnicode CMaps include each other too deeply at '{0:t}'", cmapName);
    return;
  }
  if (chain.included >= kMaxIncludedPerRead) {
    ReportEngineError(kErrSyntaxError, -1, "ToUnicode CMaps include too many others at '{0:t}'",
                      cmapName);
    return;
  }
  ++chain.included;
  // Without an opener every include is reported as not found.
  const FilePtr file = open ? open(cmapName) : nullptr;
  if (!file) {
    ReportEngineError(kErrSyntaxError, -1, "Couldn't find ToUnicode CMap file for '{0:t}'",
                      cmapName);
    return;
  }
  std::FILE* input = file.get();
  // Pushed before the nested read and popped after it, so the chain always equals the current
  // nesting; file keeps the input open until the read returns.
  chain.names.emplace_back(name);
  ReadBody([input] { return ReadFileByte(input); }, maxCode, open, chain);
  chain.names.pop_back();
}

// source and destination are the caller's window buffers, reused here; the caller refills both
// after the block.
void CodeToUnicodeMap::ReadBfChars(CMapTokenizer& tokens, std::uint32_t maxCode, char* source,
                                   char* destination) {
  if (!Next(tokens, source)) return;
  while (!TokenIs(source, "endbfchar")) {
    // A missing destination, or an end marker in its place, ends the whole block rather than one
    // entry.
    if (!Next(tokens, destination) || TokenIs(destination, "endbfchar")) {
      ReportEngineError(kErrSyntaxWarning, -1, "Illegal entry in bfchar block in ToUnicode CMap");
      return;
    }
    std::uint32_t code = 0;
    if (!IsHexString(source) || !IsHexString(destination) ||
        !ParseHexValue(HexDigits(source), code)) {
      ReportEngineError(kErrSyntaxWarning, -1, "Illegal entry in bfchar block in ToUnicode CMap");
    } else {
      // An out-of-range code is warned about but still stored; AddHexEntry drops only codes above
      // kMaxCMapCode.
      if (code > maxCode) {
        ReportEngineError(kErrSyntaxWarning, -1, "Invalid entry in bfchar block in ToUnicode CMap");
      }
      AddHexEntry(code, HexDigits(destination), 0);
    }
    if (!Next(tokens, source)) return;
  }
}

void CodeToUnicodeMap::ReadBfRanges(CMapTokenizer& tokens, std::uint32_t maxCode, char* first,
                                    char* last, char* destination, IncludeChain& chain) {
  const auto illegal = [] {
    ReportEngineError(kErrSyntaxWarning, -1, "Illegal entry in bfrange block in ToUnicode CMap");
  };
  if (!Next(tokens, first)) return;
  while (!TokenIs(first, "endbfrange")) {
    if (!Next(tokens, last) || TokenIs(last, "endbfrange") || !Next(tokens, destination) ||
        TokenIs(destination, "endbfrange")) {
      illegal();
      return;
    }
    std::uint32_t low = 0, high = 0;
    if (!IsHexString(first) || !IsHexString(last) || !ParseHexValue(HexDigits(first), low) ||
        !ParseHexValue(HexDigits(last), high)) {
      illegal();
    } else {
      if (low > maxCode || high > maxCode) {
        ReportEngineError(kErrSyntaxWarning, -1,
                          "Invalid entry in bfrange block in ToUnicode CMap");
        // Clamped rather than dropped: with 8-bit codes, <F0> <1FF> becomes F0..FF and is still
        // filled.
        low = std::min(low, maxCode);
        high = std::min(high, maxCode);
      }
      // Codes above kMaxCMapCode store nothing, so no walk needs to pass it;
      // this also ends a walk whose last code is the largest 32-bit value.
      const std::uint32_t stop = std::min(high, kMaxCMapCode);
      if (TokenIs(destination, "[")) {
        char element[kCMapTokenBufferSize];
        // One destination per code from low. The 64-bit counter cannot wrap past the largest
        // 32-bit code, and elements past stop are read but not stored.
        for (std::uint64_t code = low; Next(tokens, element); ++code) {
          if (code > high || TokenIs(element, "]")) break;
          if (!IsHexString(element)) {
            illegal();
          } else if (code <= stop) {
            AddHexEntry(static_cast<std::uint32_t>(code), HexDigits(element), 0);
          }
        }
      } else if (IsHexString(destination)) {
        // For <0000> <00FF> <0041>, end is 0x100: 256 codes are taken from the budget, and code
        // 0x20 gets 0x41 + 0x20.
        std::uint64_t end = std::uint64_t{stop} + 1;  // past the last code filled
        // end > low is false when high < low; that range is empty, costs nothing and fills
        // nothing.
        if (end > low && end - low > chain.rangeCodesLeft) {
          ReportEngineError(kErrSyntaxError, -1, "ToUnicode CMap ranges name more than {0:d} codes",
                            kMaxRangeCodes);
          end = std::uint64_t{low} + chain.rangeCodesLeft;
        }
        if (end > low) chain.rangeCodesLeft -= static_cast<std::uint32_t>(end - low);
        for (std::uint64_t code = low; code < end; ++code) {
          AddHexEntry(static_cast<std::uint32_t>(code), HexDigits(destination),
                      static_cast<std::uint32_t>(code - low));
        }
      } else {
        illegal();
      }
    }
    if (!Next(tokens, first)) return;
  }
}

void CodeToUnicodeMap::GrowToCover(std::uint32_t code) {
  // Doubles the size, or when that is not enough rounds code + 256 down to a multiple of 256: for
  // code 0x1234 from 256 slots, (0x1234 + 0x100) & ~0xFF gives 0x1300.
  std::uint64_t length = map_.empty() ? 256 : std::uint64_t{map_.size()} * 2;
  if (code >= length) length = (std::uint64_t{code} + 256) & ~std::uint64_t{0xFF};
  CheckArraySize(static_cast<std::int64_t>(length), sizeof(std::uint32_t));
  map_.resize(static_cast<std::size_t>(length), 0);
  identity_ = false;  // an identity map that gets codes becomes a direct map
}

void CodeToUnicodeMap::AddHexEntry(std::uint32_t code, std::string_view digits,
                                   std::uint32_t offset) {
  if (code > kMaxCMapCode) return;
  // An identity map grows even when the code fits, which turns it into a direct map.
  if (identity_ || code >= map_.size()) GrowToCover(code);
  // Up to four digits fit the direct table, and the range offset is added to the value: <0041>
  // with offset 2 stores 0x43.
  if (digits.size() <= 4) {
    std::uint32_t value = 0;
    if (!ParseHexValue(digits, value)) {
      ReportEngineError(kErrSyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
      return;
    }
    map_[code] = value + offset;
    return;
  }
  // Longer destinations go to entries_ with the direct slot zeroed. Each four digits make one
  // value, at most kMaxValues of them, and trailing digits short of four are dropped.
  map_[code] = 0;
  CodeToUnicodeEntry entry{code, {}, 0};
  entry.count =
      std::min(static_cast<std::int32_t>(digits.size() / 4), CodeToUnicodeEntry::kMaxValues);
  for (std::int32_t i = 0; i < entry.count; ++i) {
    if (!ParseHexValue(digits.substr(static_cast<std::size_t>(i) * 4, 4),
                       entry.values[static_cast<std::size_t>(i)])) {
      ReportEngineError(kErrSyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
      return;
    }
  }
  // The offset steps only the last value: <00660066> with offset 1 gives 0066 0067.
  entry.values[static_cast<std::size_t>(entry.count) - 1] += offset;
  if (entries_.size() == entries_.capacity()) {
    CheckArraySize(static_cast<std::int64_t>(entries_.size()) + 16, sizeof(CodeToUnicodeEntry));
  }
  entries_.push_back(entry);
}

}  // namespace tv
