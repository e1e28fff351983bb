// Opens fixture files as documents for the reader's tests. The files are
// opened read-only and handed to the document, which otherwise opens its
// file for update: the committed fixtures are never opened for writing.
#pragma once

#include <memory>
#include <string>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"

namespace tv::test {

inline std::string FixturePath(const std::string& relative) {
  return std::string(TV_FIXTURES_DIR) + "/" + relative;
}

// The document of the bytes of a file held by the caller's SharedFile.
inline std::unique_ptr<PdfDocument> OpenDocument(std::shared_ptr<SharedFile> file,
                                                 const char* owner = nullptr,
                                                 const char* user = nullptr,
                                                 std::int32_t* progress = nullptr) {
  const EngineString owner_text(owner != nullptr ? owner : "");
  const EngineString user_text(user != nullptr ? user : "");
  return std::make_unique<PdfDocument>(std::move(file), EngineString(),
                                       owner != nullptr ? &owner_text : nullptr,
                                       user != nullptr ? &user_text : nullptr, 0, progress);
}

inline std::unique_ptr<PdfDocument> OpenFixture(const std::string& relative,
                                                const char* owner = nullptr,
                                                const char* user = nullptr) {
  return OpenDocument(SharedFile::Open(FixturePath(relative).c_str(), "rb"), owner, user);
}

// An object of the document's table.
inline PdfObject Fetch(const PdfDocument& doc, std::int32_t number, std::int32_t generation = 0) {
  return doc.Table()->Fetch(number, generation, 0);
}

}  // namespace tv::test
