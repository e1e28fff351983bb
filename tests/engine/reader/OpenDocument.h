// Opens a whole PDF file the way the document does it (header search, the
// cross-reference table, rebuilt when it cannot be read or has no catalog,
// then the security handler): the document class itself is built later, and
// the table and the handler are tested through this sequence until then.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DocumentSecurity.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv::test {

struct OpenedDocument {
  std::shared_ptr<SharedFile> file;
  StreamHolder<SourceStream> stream;
  std::unique_ptr<CrossRefTable> table;
  // Why opening failed: 0 none, 3 table not built, 4 encryption not unlocked.
  int error = 0;

  bool Ok() const { return error == 0; }
  PdfObject Fetch(std::int32_t number, std::int32_t generation = 0) const {
    return table->Fetch(number, generation, 0);
  }
};

inline std::string FixturePath(const std::string& relative) {
  return std::string(TV_FIXTURES_DIR) + "/" + relative;
}

namespace detail {

// Moves the stream's start to "%PDF-" when it is found in the first 1024
// bytes, so that offsets count from the header.
inline void FindHeader(SourceStream& stream) {
  char head[1024] = {};
  stream.Reset();
  const std::int32_t read = stream.ReadBlock(reinterpret_cast<std::uint8_t*>(head), 1024);
  stream.Close();
  for (std::int32_t at = 0; at + 5 <= read && at <= 1018; ++at) {
    if (std::memcmp(head + at, "%PDF-", 5) == 0) {
      stream.AdvanceStart(at);
      return;
    }
  }
}

// The security step of opening: true when the document is not encrypted, is
// pass-through, or a password fits (the table then decrypts).
inline bool UnlockEncryption(CrossRefTable& table, const EngineString* owner,
                             const EngineString* user) {
  if (!table.Trailer().IsDict()) return true;
  const PdfObject encrypt = table.Trailer().GetDict()->Lookup("Encrypt");
  if (!encrypt.IsDict()) return true;
  auto security = MakeDocumentSecurity(encrypt, table.Trailer().GetDict()->Lookup("ID"));
  if (security == nullptr) return false;
  if (security->IsPassThrough()) return true;
  if (!security->TryPasswords(owner, user)) return false;
  table.StoreEncryption(security->GetPermissions(), security->IsOwnerAuthenticated(),
                        security->GetFileKey(), security->GetFileKeyLength(),
                        security->GetVersion(), security->GetAlgorithm(), security->GetOwnerEntry(),
                        security->GetUserEntry(), security->GetFileId(),
                        security->EncryptsMetadata());
  return true;
}

// Builds the table (rebuilt on request), unlocks it and checks the catalog;
// 0, or the error of the step that failed.
inline int LoadStructure(OpenedDocument& doc, const EngineString* owner, const EngineString* user,
                         bool reconstruct) {
  doc.table = std::make_unique<CrossRefTable>(doc.stream.get(), reconstruct);
  if (!doc.table->Ok()) return doc.table->ErrorCode();
  if (!UnlockEncryption(*doc.table, owner, user)) return 4;
  const PdfObject catalog =
      doc.table->Fetch(doc.table->RootNumber(), doc.table->RootGeneration(), 0);
  return catalog.IsDict() ? 0 : 2;
}

}  // namespace detail

// Opens the bytes of a file held by the caller's SharedFile.
inline OpenedDocument OpenDocument(std::shared_ptr<SharedFile> file, const char* owner = nullptr,
                                   const char* user = nullptr) {
  OpenedDocument doc;
  doc.file = std::move(file);
  doc.stream = MakeStream<FileDataStream>(doc.file, 0, false, 0, PdfObject::MakeNull());
  detail::FindHeader(*doc.stream);
  const EngineString owner_text(owner != nullptr ? owner : "");
  const EngineString user_text(user != nullptr ? user : "");
  const EngineString* owner_password = owner != nullptr ? &owner_text : nullptr;
  const EngineString* user_password = user != nullptr ? &user_text : nullptr;
  doc.error = detail::LoadStructure(doc, owner_password, user_password, false);
  if (doc.error == 3 || doc.error == 2) {
    doc.error = detail::LoadStructure(doc, owner_password, user_password, true);
  }
  return doc;
}

inline OpenedDocument OpenFixture(const std::string& relative, const char* owner = nullptr,
                                  const char* user = nullptr) {
  return OpenDocument(SharedFile::Open(FixturePath(relative).c_str(), "rb"), owner, user);
}

}  // namespace tv::test
