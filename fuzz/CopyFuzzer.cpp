// The input opened as a document (through a read-only in-memory file, no
// password), every page and the catalog copied into a new document in
// memory with every catalog entry followed; the copy must open in our
// reader with the pages that were copied.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/reader/EngineString.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/ObjectCopier.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PdfWriter.h"
#include "platform/Files.h"

namespace {

std::shared_ptr<tv::SharedFile> ReadOnlyFile(const std::uint8_t* data, std::size_t size) {
  tv::platform::OwnedFile handle(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
  if (handle == nullptr) return nullptr;
  return std::make_shared<tv::SharedFile>(std::move(handle));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::shared_ptr<tv::SharedFile> input = ReadOnlyFile(data, size);
  if (input == nullptr) return 0;
  tv::PdfDocument source(input, tv::EngineString(), nullptr, nullptr);
  if (!source.Ok()) return 0;

  tv::PdfWriter* ctx = tv::pdfw_new();
  if (ctx == nullptr || tv::pdfw_open_file(ctx, "") != 1) std::abort();
  for (std::size_t entry = 0; entry < tv::kCatalogCopyFlagCount; ++entry) {
    tv::pdfw_set_catalog_copy(ctx, static_cast<tv::CatalogCopyFlag>(entry), true);
  }
  std::int32_t copied = 0;
  for (std::int32_t page = 1; page <= source.PageCount(); ++page) {
    copied += tv::pdfw_copy_object_graph(source, ctx, page);
  }
  tv::pdfw_copy_catalog_graph(source, ctx);
  if (tv::pdfw_close(ctx) != 1) std::abort();
  std::vector<std::uint8_t> bytes = tv::pdfw_take_output(ctx);
  tv::pdfw_delete(ctx);

  std::shared_ptr<tv::SharedFile> output = ReadOnlyFile(bytes.data(), bytes.size());
  if (output == nullptr) std::abort();
  const tv::PdfDocument copy(output, tv::EngineString(), nullptr, nullptr);
  if (!copy.Ok() || copy.PageCount() != copied) std::abort();
  return 0;
}
