// Font-file identification over the input delivered as a forward-only
// stream, one byte per call.
#include "engine/fonts/files/FontFileId.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t next;
};

std::int32_t Fetch(void* user) {
  auto* input = static_cast<Input*>(user);
  return input->next < input->size ? input->data[input->next++] : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input{data, size, 0};
  const tv::FontFileKind kind = tv::IdentifyFontFileStream(&Fetch, &input);
  return kind == tv::kFontFileError ? 1 : 0;
}
