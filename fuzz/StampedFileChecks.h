// Shared by the update fuzz targets: which passwords open a file, and what
// a stamped file must show when it is opened again with each of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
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
#include "engine/reader/streams/DataStream.h"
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

// The number of the object the trailer names as the Info; 0 where it
// names none.
inline std::int32_t InfoNumber(const PdfDocument& document) {
  const PdfObject& trailer = document.Table()->Trailer();
  const PdfObject* info = trailer.IsDict() ? trailer.GetDict()->Find("Info") : nullptr;
  return info != nullptr && info->IsRef() ? info->GetRefNum() : 0;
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

// Every string a page holds, by where it lies ("/Resources/Font/F1/0"): its
// own entries but its /Contents (an update puts streams before them) and its
// /Parent, its resources as it takes them, and what these name through
// references, as the reader reads them (decrypted).
using PageStrings = std::map<std::string, std::string>;

// Whether object `number` is one an update wrote: false for every object
// when the walk takes them all.
using WrittenObject = std::function<bool(std::int32_t number)>;

class PageStringWalk {
 public:
  // With `written`, only the strings that the objects it names hold.
  PageStringWalk(const CrossRefTable* table, WrittenObject written)
      : table_(table), written_(std::move(written)) {}

  // None when the page holds more than the walk reads.
  std::optional<PageStrings> Of(std::int32_t number, const PdfPage& page,
                                const PdfObject& dict) && {
    if (!dict.IsDict()) return std::nullopt;
    const bool held = Held(number);
    const PdfDict& entries = *dict.GetDict();
    for (std::int32_t i = 0; i < entries.Count(); ++i) {
      const std::string_view key = entries.GetKey(i);
      if (key == "Contents" || key == "Parent" || key == "Resources") continue;
      Walk(entries.ValueAt(i), "/" + std::string(key), held, 0);
    }
    // Inherited resources are held by the node that gives them.
    const PdfObject* own = entries.Find("Resources");
    Walk(page.Attributes().resources, "/Resources", own != nullptr ? held : Held(0), 0);
    if (budget_ < 0) return std::nullopt;
    return std::move(strings_);
  }

 private:
  // References lead far (a page, an annotation, its /P back to the page):
  // the walk stops at this depth, and reads at most kValues values.
  static constexpr std::int32_t kDepth = 6;
  static constexpr std::int32_t kValues = 20000;

  bool Held(std::int32_t number) const { return !written_ || (number > 0 && written_(number)); }

  // `held`: whether the object that holds the value is one the walk takes.
  void Walk(const PdfObject& stored, const std::string& path, bool held, std::int32_t depth) {
    if (--budget_ < 0 || depth > kDepth) return;
    if (stored.IsRef()) held = Held(stored.GetRefNum());
    const PdfObject value = stored.Resolve(table_, 0);
    if (value.IsString()) {
      if (held) strings_.emplace(path, std::string(value.GetString()->View()));
    } else if (value.IsArray()) {
      const PdfArray& items = *value.GetArray();
      for (std::int32_t i = 0; i < items.Count(); ++i) {
        Walk(items.GetRaw(i), path + "/" + std::to_string(i), held, depth + 1);
      }
    } else if (const PdfDict* entries = value.IsDict()     ? value.GetDict()
                                        : value.IsStream() ? StreamDict(value)
                                                           : nullptr) {
      for (std::int32_t i = 0; i < entries->Count(); ++i) {
        const std::string_view key = entries->GetKey(i);
        if (key == "Parent" || key == "P") continue;
        Walk(entries->ValueAt(i), path + "/" + std::string(key), held, depth + 1);
      }
    }
  }

  static const PdfDict* StreamDict(const PdfObject& stream) {
    DataStream* data = stream.GetStream();
    return data != nullptr ? data->GetStreamDict() : nullptr;
  }

  const CrossRefTable* table_;
  WrittenObject written_;
  std::int32_t budget_ = kValues;
  PageStrings strings_;
};

// The strings of the first page that object `number` gives (with
// `written`, those of the objects it names), or none.
inline std::optional<PageStrings> StringsOfPage(const PdfDocument& document, std::int32_t number,
                                                WrittenObject written = {}) {
  const PdfCatalog& catalog = *document.Catalog();
  for (std::int32_t n = 1; n <= document.PageCount(); ++n) {
    if (catalog.PageRefAt(n).number == number) {
      return PageStringWalk(document.Table(), std::move(written))
          .Of(number, *catalog.PageAt(n), catalog.PageDictAt(n));
    }
  }
  return std::nullopt;
}

// Whether every string an update wrote (`written`) reads as the input's
// string there (`input`), where the input held one. A string an object
// the update left holds may read otherwise: one that never closes runs on
// into the update.
inline bool StringsReadAsInput(const PageStrings& input, const PageStrings& written) {
  return std::all_of(written.begin(), written.end(), [&](const auto& string) {
    const auto before = input.find(string.first);
    return before == input.end() || before->second == string.second;
  });
}

}  // namespace tv::fuzz
