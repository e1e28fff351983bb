// libjbig2dec, the tests' oracle, used through its public API only. Its
// header defines `inline` away for old C compilers, so it is kept out of
// every other file.
#include "tests/engine/decoders/Jbig2TestSupport.h"

#include <cstddef>
#include <cstdint>

// clang-format off
#include <jbig2.h>
#undef inline
// clang-format on

namespace tv::test {
namespace {

void Quiet(void*, const char*, Jbig2Severity, uint32_t) {}

}  // namespace

TestBitmap ReferencePage(const ByteVector& page, const ByteVector& globals) {
  Jbig2GlobalCtx* globalContext = nullptr;
  if (!globals.empty()) {
    Jbig2Ctx* context = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, Quiet, nullptr);
    jbig2_data_in(context, globals.data(), globals.size());
    globalContext = jbig2_make_global_ctx(context);
  }
  Jbig2Ctx* context = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, globalContext, Quiet, nullptr);
  jbig2_data_in(context, page.data(), page.size());
  jbig2_complete_page(context);
  TestBitmap out;
  if (Jbig2Image* image = jbig2_page_out(context)) {
    out = TestBitmap(static_cast<std::int32_t>(image->width),
                     static_cast<std::int32_t>(image->height));
    for (std::uint32_t y = 0; y < image->height; ++y)
      for (std::uint32_t x = 0; x < image->width; ++x)
        out.Set(x, y, (image->data[y * image->stride + x / 8] >> (7 - (x & 7))) & 1);
    jbig2_release_page(context, image);
  }
  jbig2_ctx_free(context);
  if (globalContext != nullptr) jbig2_global_ctx_free(globalContext);
  return out;
}

}  // namespace tv::test
