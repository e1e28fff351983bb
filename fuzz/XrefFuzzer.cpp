// The cross-reference table and the parser together over arbitrary bytes
// taken as a whole file: the sections (or, when they cannot be read, the
// rebuild by scanning), the security handler with no password, and a fetch
// of every object with its streams read out.
#include <algorithm>
#include <memory>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DocumentSecurity.h"
#include "fuzz/FuzzInput.h"

namespace {

// Objects fetched per input: a claimed size of millions must not make one
// input run for minutes.
constexpr std::int32_t kMaxFetches = 2000;

void Exercise(tv::CrossRefTable& table) {
  if (table.Trailer().IsDict()) {
    const tv::PdfDict& trailer = *table.Trailer().GetDict();
    const tv::PdfObject encrypt = trailer.Lookup("Encrypt");
    if (encrypt.IsDict()) {
      auto security = tv::MakeDocumentSecurity(encrypt, trailer.Lookup("ID"));
      if (security != nullptr && !security->IsPassThrough() &&
          security->TryPasswords(nullptr, nullptr)) {
        table.StoreEncryption(
            security->GetPermissions(), security->IsOwnerAuthenticated(), security->GetFileKey(),
            security->GetFileKeyLength(), security->GetVersion(), security->GetAlgorithm(),
            security->GetOwnerEntry(), security->GetUserEntry(), security->GetFileId(),
            security->EncryptsMetadata(), security->GetStringAlgorithm());
      }
    }
  }
  const std::int32_t last = std::min(table.Last(), kMaxFetches);
  for (std::int32_t number = 0; number <= last; ++number) {
    const tv::CrossRefEntry entry = table.Entry(number);
    tv::PdfObject object =
        table.Fetch(number, entry.kind == tv::kEntryInFile ? entry.generation : 0, 0);
    if (object.IsStream()) tv::fuzz::Drain(*object.GetStream());
    std::string text;
    object.DumpTo(text);
  }
  tv::PdfObject root = table.Fetch(table.RootNumber(), table.RootGeneration(), 0);
  std::string text;
  root.DumpTo(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto source = tv::MakeStream<tv::MemoryDataStream>(data, 0, static_cast<std::int64_t>(size),
                                                     tv::PdfObject::MakeNull());
  for (const bool reconstruct : {false, true}) {
    auto table = std::make_unique<tv::CrossRefTable>(source.get(), reconstruct);
    if (table->Ok()) {
      Exercise(*table);
      break;
    }
  }
  return 0;
}
