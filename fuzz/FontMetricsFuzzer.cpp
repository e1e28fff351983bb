// The writer's text-like font files over a file made of the input: its first
// byte picks the reader (bits 0-1: AFM, PFM, font resource file, encoding
// file) and, for metrics, the encoding asked for (bit 2: the font's own,
// else winansi). What loads is measured and written into an in-memory
// document.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/fonts/AfmMetrics.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceFile.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/PfmMetrics.h"
#include "engine/writer/fonts/WriterEncoding.h"

namespace {

// The readers read files: one per process, written anew for each input and
// removed at exit. A plain array: it outlives every exit handler.
const char* InputPath() {
  static char name[] = "/tmp/tv-font-metrics-fuzz-XXXXXX";
  static const bool made = [] {
    const int descriptor = mkstemp(name);
    if (descriptor >= 0) close(descriptor);
    std::atexit([] { std::remove(name); });
    return true;
  }();
  (void)made;
  return name;
}

// Commits the slot as the loader does, keeping the embedding the reader
// chose, and measures it.
int Commit(tv::PdfWriter* ctx, tv::WriterFontSlot& slot) {
  const std::int32_t handle = tv::pdfw_commit_font_slot(ctx, slot, slot.embed);
  return static_cast<int>(tv::pdfw_stringwidth(ctx, "Page 1 \xE9", handle, 12));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const char* path = InputPath();
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);

  tv::PdfWriter* ctx = tv::pdfw_new();
  if (ctx == nullptr) return 0;
  int sum = 0;
  if (tv::pdfw_open_file(ctx, "") == 1) {
    const std::int32_t encoding = (data[0] & 4) != 0 ? tv::kFontEncodingBuiltin : 0;
    switch (data[0] & 3) {
      case 0: {
        tv::WriterFontSlot& slot = tv::pdfw_next_font_slot(ctx);
        if (tv::pdfw_load_afm_font(ctx, slot, "Fuzz", encoding, path) == 1)
          sum += Commit(ctx, slot);
        break;
      }
      case 1: {
        tv::WriterFontSlot& slot = tv::pdfw_next_font_slot(ctx);
        if (tv::pdfw_load_pfm_font(ctx, slot, "Fuzz", encoding, path) == 1)
          sum += Commit(ctx, slot);
        break;
      }
      case 2: {
        tv::FontResourceLists& resources = tv::pdfw_resource_lists(ctx);
        resources.fileName = path;
        for (const char* category : {tv::kResourceFontAfm, tv::kResourceFontPfm,
                                     tv::kResourceFontOutline, tv::kResourceEncoding}) {
          const char* found = tv::pdfw_lookup_resource(ctx, category, "Fuzz", 1);
          if (found != nullptr) sum += found[0];
        }
        for (const tv::ResourceCategory& category : resources.categories) {
          for (const tv::ResourceEntry& entry : category.entries) {
            sum += static_cast<int>(entry.key.size() + entry.path.size());
          }
        }
        break;
      }
      default: {
        const std::int32_t index = tv::pdfw_load_encoding_file(ctx, path, "fuzz");
        if (index >= 0) {
          // A simple font in that encoding: its /Encoding object follows it.
          tv::WriterFontSlot& slot = tv::pdfw_next_font_slot(ctx);
          tv::pdfw_init_font_slot(ctx, slot);
          slot.name = "Fuzz";
          slot.encoding = index;
          slot.encodingName = "FontSpecific";
          sum += Commit(ctx, slot);
        }
        break;
      }
    }
    tv::pdfw_write_fonts(ctx);
    tv::pdfw_take_output(ctx);
  }
  tv::pdfw_delete(ctx);
  return sum < -1000000000 ? 1 : 0;
}
