// The per-document state of the content operators: the graphics-state stack
// with its text and colour state, the colour-space and pattern tables, the
// links of the open page, the border settings, and the document information
// entries and page transition. Plain records, held by the writer context.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

inline constexpr std::int32_t kGraphicsLevels = 10;

// Content mode of the context: what is open in the content stream.
enum WriterContentMode : std::int32_t {
  kContentNone = 0,
  kContentStream = 1,
  kContentPath = 2,
  kContentText = 3,
};

// Colour-space codes; the names the writer prints are in ColorOperators.
enum WriterColorSpaceCode : std::int32_t {
  kColorGray = 0,
  kColorRgb = 1,
  kColorCmyk = 2,
  kColorCalGray = 3,
  kColorCalRgb = 4,
  kColorLab = 5,
  kColorIndexed = 6,
  kColorPattern = 7,
  kColorSeparation = 8,
  kColorInvalid = 9,
};

struct WriterGraphicsState {
  std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};
  float currentX = 0;
  float currentY = 0;
  float subpathX = 0;
  float subpathY = 0;
  float lineWidth = 1;
  std::int32_t lineCap = 0;
  std::int32_t lineJoin = 0;
  float miterLimit = 10;
  float flatness = -1;  // -1: no flatness set on this page
  std::int32_t dashSet = 0;
};

struct WriterTextState {
  float charSpacing = 0;
  float wordSpacing = 0;
  float horizScaling = 1;  // a fraction: 1 is 100 %
  float leading = 0;
  std::int32_t font = -1;
  float fontSize = 0;
  std::array<float, 6> textMatrix{1, 0, 0, 1, 0, 0};
  std::int32_t renderingMode = 0;
  float rise = 0;
  std::array<float, 6> lineMatrix{1, 0, 0, 1, 0, 0};
};

// One colour: gray uses c[0], RGB c[0..2], CMYK c[0..3]; spot: c[0] tint and
// c[1] the colour-space row; pattern: c[0] the pattern row.
struct WriterColor {
  std::int32_t space = kColorGray;
  std::array<float, 4> c{};
  bool operator==(const WriterColor&) const = default;
};

struct WriterColorState {
  WriterColor fill;
  WriterColor stroke;
};

// One level of the graphics-state stack: the three records saved together.
struct WriterStateLevel {
  WriterGraphicsState graphics;
  WriterTextState text;
  WriterColorState color;
};

struct WriterColorSpace {
  std::int32_t objectNumber = 0;  // context-local
  std::int32_t usedOnPage = 0;
  std::string name;
  std::int32_t kind = kColorSeparation;  // kColorPattern or kColorSeparation
  WriterColor base;
};

struct WriterPattern {
  std::int32_t objectNumber = -1;  // context-local, -1 while none
  std::int32_t paintType = 1;      // 1 coloured, 2 uncoloured
  std::int32_t reserved = 0;
  std::int32_t usedOnPage = 0;
};

enum WriterLinkKind : std::int32_t {
  kWriterLinkLocal = 1,
  kWriterLinkFile = 2,
  kWriterLinkWeb = 3,
  kWriterLinkLaunch = 4,
};

// Destination views, in the order of their keywords.
enum WriterDestination : std::int32_t {
  kDestNone = -1,  // no destination is written
  kDestRetain = 0,
  kDestFitPage = 1,
  kDestFitWidth = 2,
  kDestFitHeight = 3,
  kDestFitBBox = 4,
};

struct WriterBorder {
  std::int32_t style = 0;  // 0 solid, 1 dashed
  float width = 1;
  std::array<float, 3> color{0, 0, 0};
  float dashOn = 3;
  float dashOff = 3;
  bool operator==(const WriterBorder&) const = default;
};

struct WriterAnnotation {
  std::int32_t kind = kWriterLinkWeb;
  std::array<float, 4> rect{};    // llx, lly, urx, ury
  std::int32_t objectNumber = 0;  // context-local, set when /Annots is built
  std::string target;             // URI or file name (kinds 2, 3, 4)
  std::int32_t destination = kDestRetain;
  std::int32_t page = 1;  // 1-based (kinds 1 and 2)
  WriterBorder border;
};

// A further document-information entry.
struct InfoEntry {
  std::string key;  // without "/"
  std::string value;
};

// A document-information entry taken over from a document's Info: its
// value as written, strings encrypted for the Info object already.
struct CopiedInfoEntry {
  std::string key;  // without "/"
  std::string text;
  // The key as the document writes it, without "/"; when empty, the key is
  // written as a name of its own.
  std::string keyText;
};

enum TransitionStyle : std::int32_t {
  kTransitionNone = 0,
  kTransitionSplit = 1,
  kTransitionBlinds = 2,
  kTransitionBox = 3,
  kTransitionWipe = 4,
  kTransitionDissolve = 5,
  kTransitionGlitter = 6,
  kTransitionReplace = 7,
};

// A page box set through the writer parameters; zero while not set.
struct WriterPageBox {
  std::array<float, 4> values{};
};

}  // namespace tv
