// The writer's image importers over a file made of the input: its first
// byte picks the importer (bits 0-1) and an option (bits 2-4), the rest is
// the file. The image is imported into an in-memory document, placed on a
// page and closed, and the page's resources are written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/images/ImageSlots.h"

namespace {

constexpr const char* kTypes[] = {"jpeg", "gif", "png", "tiff"};

struct Option {
  const char* keyword;
  std::int32_t parameter;
};
constexpr Option kOptions[] = {{"", 0},     {"mask", 0},    {"invert", 0},   {"ignoremask", 0},
                               {"page", 2}, {"masked", -1}, {"colorize", 0}, {"", 0}};

// The importers read files: one per process, written anew for each input
// and removed at exit. A plain array: it outlives every exit handler.
const char* InputPath() {
  static char name[] = "/tmp/tv-image-fuzz-XXXXXX";
  static const bool made = [] {
    const int descriptor = mkstemp(name);
    if (descriptor >= 0) close(descriptor);
    std::atexit([] { std::remove(name); });
    return true;
  }();
  (void)made;
  return name;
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
  if (tv::pdfw_open_file(ctx, "") != 1) {
    tv::pdfw_delete(ctx);
    return 0;
  }
  tv::pdfw_set_scope(ctx, tv::kScopePage);
  tv::pdfw_begin_page_state(ctx);
  tv::pdfw_begin_stream(ctx);
  const Option& option = kOptions[(data[0] >> 2) & 7];
  const std::int32_t image =
      tv::pdfw_open_image(ctx, kTypes[data[0] & 3], path, option.keyword, option.parameter);
  if (image >= 0) {
    tv::pdfw_place_image(ctx, image, 0, 0, 1);
    tv::pdfw_close_image(ctx, image);
  }
  tv::pdfw_end_stream(ctx);
  tv::pdfw_end_page_state(ctx);
  tv::pdfw_set_scope(ctx, tv::kScopeDocument);
  tv::pdfw_write_xobject_resources(ctx);
  tv::pdfw_take_output(ctx);
  tv::pdfw_end_document(ctx);
  tv::pdfw_set_scope(ctx, tv::kScopeObject);
  tv::pdfw_delete(ctx);
  return 0;
}
