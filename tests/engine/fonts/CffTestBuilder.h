// Lays out small CFF programs for the parser tests: DICT operand and
// operator bytes, INDEXes, and a whole program whose offsets are filled in
// (as five-byte integers, so the Top DICT's size does not depend on them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::test {

using Bytes = std::vector<std::uint8_t>;

// a is taken by value, so the left operand is copied and extended, and chained sums build a new
// vector each time.
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Str(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A DICT integer operand in its shortest form.
inline Bytes Int(std::int32_t v) {
  // One byte v + 139 covers -107..107. For example 300 becomes 192 after subtracting 108 and
  // encodes as 247, 192, while -300 encodes as 251, 192. Anything else uses 29 with a big-endian
  // 32-bit value, so form 28 never appears.
  if (v >= -107 && v <= 107) return {static_cast<std::uint8_t>(v + 139)};
  if (v >= 108 && v <= 1131) {
    v -= 108;
    return {static_cast<std::uint8_t>((v >> 8) + 247), static_cast<std::uint8_t>(v & 0xFF)};
  }
  if (v >= -1131 && v <= -108) {
    v = -v - 108;
    return {static_cast<std::uint8_t>((v >> 8) + 251), static_cast<std::uint8_t>(v & 0xFF)};
  }
  const auto u = static_cast<std::uint32_t>(v);
  return {29, static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
}

// A five-byte integer operand.
inline Bytes Wide(std::int64_t v) {
  // Always five bytes, so an offset can be rewritten without changing the DICT's length. Values
  // beyond 32 bits wrap through the uint32 cast.
  const auto u = static_cast<std::uint32_t>(v);
  return {29, static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
}

inline Bytes Op(std::int32_t code) {
  // Codes from Esc, 3072 plus b, become the two-byte form 12 b, and any smaller code is a single
  // byte.
  if (code >= 3072) return {12, static_cast<std::uint8_t>(code - 3072)};
  return {static_cast<std::uint8_t>(code)};
}
inline constexpr std::int32_t Esc(std::int32_t b) { return 3072 + b; }

inline Bytes Index(const std::vector<Bytes>& items, int offsetSize = 0) {
  // An empty INDEX is only its zero count, with no offset size or offsets.
  if (items.empty()) return {0, 0};
  std::vector<std::uint32_t> offsets{1};
  for (const Bytes& item : items)
    offsets.push_back(offsets.back() + static_cast<std::uint32_t>(item.size()));
  // Offsets start at 1, and the width is chosen from the last one: a 300-byte item pushes it past
  // 0xFF and needs 2-byte offsets.
  if (offsetSize == 0) offsetSize = offsets.back() < 0x100 ? 1 : offsets.back() < 0x10000 ? 2 : 4;
  Bytes out{static_cast<std::uint8_t>(items.size() >> 8), static_cast<std::uint8_t>(items.size()),
            static_cast<std::uint8_t>(offsetSize)};
  for (const std::uint32_t offset : offsets) {
    for (int shift = (offsetSize - 1) * 8; shift >= 0; shift -= 8) {
      out.push_back(static_cast<std::uint8_t>(offset >> shift));
    }
  }
  for (const Bytes& item : items) out.insert(out.end(), item.begin(), item.end());
  return out;
}

// One font dictionary of an FDArray: its own entries before Private, the
// Private DICT, and entries after Private.
struct CffFontDictParts {
  Bytes before;
  Bytes privateDict;
  Bytes after;
  // Points Private at the Private DICT of an earlier font dictionary.
  std::optional<std::size_t> sharedPrivate;
};

struct CffParts {
  std::optional<std::string> name = "TestFont";  // nothing: an empty Name INDEX
  Bytes topDict;                                 // entries before the offsets
  Bytes topDictAfter;                            // entries after them
  std::vector<std::string> strings;              // the String INDEX
  std::int32_t globalSubrs = 0;
  std::int32_t glyphs = 4;
  std::optional<Bytes> charset;  // a custom charset's bytes
  std::optional<std::int32_t> charsetId;
  std::optional<Bytes> encoding;
  std::optional<std::int32_t> encodingId;
  std::optional<Bytes> privateDict;       // 8-bit fonts
  std::vector<CffFontDictParts> fdArray;  // CID-keyed fonts
  std::optional<Bytes> fdSelect;
  bool charStrings = true;
};

// The Top DICT is built twice. The first pass, with zero offsets, only sizes its INDEX so that
// start, where the body begins, is known. Because every offset is a Wide, the second pass with
// real offsets has the same length.
inline Bytes BuildCff(const CffParts& parts) {
  struct Offsets {
    std::int64_t charset = 0, encoding = 0, fdSelect = 0, charStrings = 0, privateDict = 0,
                 fdArray = 0;
  };
  const auto topDict = [&](const Offsets& o) {
    Bytes d = parts.topDict;
    if (parts.charset) d = d + Wide(o.charset) + Op(15);
    if (parts.charsetId) d = d + Int(*parts.charsetId) + Op(15);
    if (parts.encoding) d = d + Wide(o.encoding) + Op(16);
    if (parts.encodingId) d = d + Int(*parts.encodingId) + Op(16);
    if (parts.charStrings) d = d + Wide(o.charStrings) + Op(17);
    if (parts.privateDict) {
      // Private takes its size first, then its offset.
      d = d + Wide(static_cast<std::int64_t>(parts.privateDict->size())) + Wide(o.privateDict) +
          Op(18);
    }
    if (!parts.fdArray.empty()) d = d + Wide(o.fdArray) + Op(Esc(36));
    if (parts.fdSelect) d = d + Wide(o.fdSelect) + Op(Esc(37));
    return d + parts.topDictAfter;
  };
  std::vector<Bytes> strings;
  for (const std::string& s : parts.strings) strings.push_back(Str(s));
  std::vector<Bytes> subrs(static_cast<std::size_t>(parts.globalSubrs), Bytes{11});
  // The header bytes are major 1, minor 0, header size 4 and offset size 1; an empty name gives an
  // empty Name INDEX.
  const Bytes head = Bytes{1, 0, 4, 1} + (parts.name ? Index({Str(*parts.name)}) : Index({}));
  const Bytes middle = Index(strings) + Index(subrs);
  const std::int64_t start =
      static_cast<std::int64_t>(head.size() + Index({topDict({})}).size() + middle.size());

  Offsets o;
  Bytes body;
  const auto place = [&](const Bytes& bytes) {
    const std::int64_t at = start + static_cast<std::int64_t>(body.size());
    body = body + bytes;
    return at;
  };
  if (parts.charset) o.charset = place(*parts.charset);
  if (parts.encoding) o.encoding = place(*parts.encoding);
  if (parts.fdSelect) o.fdSelect = place(*parts.fdSelect);
  // The body order is charset, encoding, FDSelect, CharStrings (each glyph one endchar byte, 14),
  // Private, then the FDArray and its Private DICTs. Tests that locate pieces from the end rely on
  // this order.
  o.charStrings =
      place(Index(std::vector<Bytes>(static_cast<std::size_t>(parts.glyphs), Bytes{14})));
  if (parts.privateDict) o.privateDict = place(*parts.privateDict);
  if (!parts.fdArray.empty()) {
    const auto fontDicts = [&](const std::vector<std::int64_t>& at) {
      std::vector<Bytes> dicts;
      for (std::size_t i = 0; i < parts.fdArray.size(); ++i) {
        const CffFontDictParts& fd = parts.fdArray[i];
        // A font dictionary with sharedPrivate takes the size and offset of the dictionary it
        // names, not its own.
        const CffFontDictParts& owner = fd.sharedPrivate ? parts.fdArray[*fd.sharedPrivate] : fd;
        const std::int64_t offset = fd.sharedPrivate ? at[*fd.sharedPrivate] : at[i];
        dicts.push_back(fd.before + Wide(static_cast<std::int64_t>(owner.privateDict.size())) +
                        Wide(offset) + Op(18) + fd.after);
      }
      return Index(dicts);
    };
    const std::vector<std::int64_t> zero(parts.fdArray.size(), 0);
    const std::int64_t fdArrayAt = start + static_cast<std::int64_t>(body.size());
    std::vector<std::int64_t> at;
    // The font dictionary INDEX is sized with zero offsets, again fixed by Wide, and the Private
    // DICTs are laid out right after it. An empty Private gets offset 0 and takes no bytes.
    std::int64_t next = fdArrayAt + static_cast<std::int64_t>(fontDicts(zero).size());
    for (const CffFontDictParts& fd : parts.fdArray) {
      at.push_back(fd.privateDict.empty() ? 0 : next);
      next += static_cast<std::int64_t>(fd.privateDict.size());
    }
    o.fdArray = place(fontDicts(at));
    // Private DICTs are placed in the same order used to compute at, so each offset lands on its
    // own dictionary.
    for (const CffFontDictParts& fd : parts.fdArray) place(fd.privateDict);
  }
  return head + Index({topDict(o)}) + middle + body;
}

}  // namespace tv::test
