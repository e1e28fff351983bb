// Shared by the update fuzz targets: which passwords open a file, and what
// a stamped file must show when it is opened again with each of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/SharedFile.h"

namespace tv::fuzz {

// Tried as owner and user password alike: none, and the passwords of the
// encrypted seeds.
inline constexpr std::array<const char*, 3> kPasswords = {nullptr, "user", "owner"};

inline std::unique_ptr<PdfDocument> OpenReadOnly(const std::string& path, const char* password) {
  const EngineString given(password != nullptr ? password : "");
  const EngineString* passwords = password != nullptr ? &given : nullptr;
  return std::make_unique<PdfDocument>(SharedFile::Open(path.c_str(), "rb"),
                                       EngineString(path.c_str()), passwords, passwords);
}

// The bytes of a string, or nothing for another value.
inline std::optional<std::string> StringOf(const PdfObject& value) {
  if (!value.IsString()) return std::nullopt;
  return std::string(value.GetString()->View());
}

inline std::optional<std::string> InfoTitle(const PdfDocument& document) {
  const PdfObject& trailer = document.Table()->Trailer();
  if (!trailer.IsDict()) return std::nullopt;
  const PdfObject info = trailer.GetDict()->Lookup("Info");
  if (!info.IsDict()) return std::nullopt;
  return StringOf(info.GetDict()->Lookup("Title"));
}

// What a file shows with one password that opens it.
struct OpenedWith {
  const char* password;
  std::int32_t pages;
  std::optional<std::string> title;
  // Empty when the file is not encrypted. A hostile file may give another
  // key to its owner password than to its user password.
  std::vector<std::uint8_t> fileKey;
};

inline std::vector<std::uint8_t> FileKey(const PdfDocument& document) {
  std::array<std::uint8_t, 32> key{};
  std::int32_t length = 0;
  if (!document.Table()->GetFileKey(key.data(), length)) return {};
  return {key.begin(), key.begin() + std::clamp<std::int32_t>(length, 0, 32)};
}

// Every password of kPasswords that opens the file, with what it shows; a
// file that is not encrypted opens with any, and is listed once, without.
inline std::vector<OpenedWith> PasswordsThatOpen(const std::string& path) {
  std::vector<OpenedWith> opened;
  for (const char* password : kPasswords) {
    const std::unique_ptr<PdfDocument> document = OpenReadOnly(path, password);
    if (!document->Ok()) continue;
    opened.push_back({password, document->PageCount(), InfoTitle(*document), FileKey(*document)});
    if (!document->Table()->IsEncrypted()) break;
  }
  return opened;
}

// Up to `limit` bytes of a stream, decoded (decrypted first); none of a
// value that is not a stream.
inline std::string Decoded(const PdfObject& stream, std::size_t limit) {
  std::string bytes;
  if (!stream.IsStream()) return bytes;
  DataStream* data = stream.GetStream();
  if (data == nullptr) return bytes;
  data->Reset();
  for (int c; bytes.size() < limit && (c = data->GetChar()) >= 0;) {
    bytes += static_cast<char>(c);
  }
  data->Close();
  return bytes;
}

// Page n's /Contents as the reader takes it.
inline PdfObject ContentsOf(const PdfDocument& document, std::int32_t n) {
  return document.Catalog()->PageAt(n)->Contents().Resolve(document.Table(), 0);
}

// Whether page n's content begins with the stream a stamp puts first,
// which holds only "q ": the update's streams decrypt.
inline bool BeginsWithSave(const PdfDocument& document, std::int32_t n) {
  const PdfObject contents = ContentsOf(document, n);
  return contents.IsArray() && contents.GetArray()->Count() > 0 &&
         Decoded(contents.GetArray()->Get(0), 3) == "q ";
}

// How many of the first `pages` pages begin with the stamp's first stream.
inline std::int32_t PagesBeginningWithSave(const PdfDocument& document, std::int32_t pages) {
  std::int32_t count = 0;
  for (std::int32_t n = 1; n <= std::min(pages, document.PageCount()); ++n) {
    if (BeginsWithSave(document, n)) ++count;
  }
  return count;
}

}  // namespace tv::fuzz
