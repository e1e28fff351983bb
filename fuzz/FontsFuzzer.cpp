// The input opened as a document (through a read-only in-memory file); the
// Font dictionary of every page becomes a font resource set, and a fixed
// string is decoded through every font of it, Type 3 glyph procedures and
// resources looked up on the way.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "engine/fonts/FontResourceSet.h"
#include "engine/fonts/SimpleFont.h"
#include "engine/maps/MapServices.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "engine/reader/streams/SharedFile.h"

namespace {

// One and two-byte codes, a code no map holds and a cut-off last byte.
constexpr std::uint8_t kText[] = {'A', 'b', ' ', 0x00, 0x01, 0x00, 0x28, 0x80, 0xFF, 0xFE, 0x41};

double DecodeAll(const tv::PdfFont& font) {
  double sum = font.FontMatrix()[0] + font.Ascent() + font.GetWritingMode();
  const std::int32_t length = sizeof kText;
  for (std::int32_t at = 0; at < length;) {
    std::uint32_t code = 0;
    std::uint32_t unicode[8] = {};
    std::int32_t count = 0;
    double dx = 0, dy = 0, ox = 0, oy = 0;
    const std::int32_t used =
        font.NextChar(kText + at, length - at, code, unicode, 8, count, dx, dy, ox, oy);
    if (used < 1 || used > length - at) __builtin_trap();  // never stalls, never overreads
    sum += dx + dy + ox + oy + code + (count > 0 ? unicode[0] : 0);
    if (const auto* simple = dynamic_cast<const tv::SimpleFont*>(&font)) {
      sum += simple->GetCharProc(code).IsStream() ? 1 : 0;
      sum += simple->GetType3Resources() != nullptr ? 1 : 0;
    }
    at += used;
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto lease = [] {
    tv::RegisterMapServices();
    return std::make_unique<tv::EngineSettingsLease>();
  }();
  if (size == 0) return 0;
  tv::FilePtr handle(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
  if (handle == nullptr) return 0;
  auto file = std::make_shared<tv::SharedFile>(std::move(handle));
  tv::PdfDocument doc(file, tv::EngineString(), nullptr, nullptr);
  if (!doc.Ok()) return 0;
  const tv::CrossRefTable* xref = doc.Table();
  double sum = 0;
  for (std::int32_t n = 1; n <= doc.PageCount(); ++n) {
    const tv::PdfObject resources =
        doc.Catalog()->PageAt(n)->Attributes().resources.Resolve(xref, 0);
    if (!resources.IsDict()) continue;
    const tv::PdfObject raw = resources.GetDict()->LookupRaw("Font");
    const tv::PdfObject fonts = raw.Resolve(xref, 0);
    if (!fonts.IsDict()) continue;
    std::optional<tv::FontObjectRef> reference;
    if (raw.IsRef()) reference = tv::FontObjectRef{raw.GetRefNum(), raw.GetRefGen()};
    const tv::FontResourceSet set(xref, reference, *fonts.GetDict());
    for (std::int32_t slot = 0; slot < set.FontCount(); ++slot) {
      if (const tv::PdfFont* font = set.FontAt(slot)) sum += DecodeAll(*font);
    }
  }
  // The sum keeps the decoding from being optimised away.
  return std::isnan(sum) ? -1 : 0;
}
