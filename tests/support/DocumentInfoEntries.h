// The entries of a written file's Info dictionary as our reader reads them,
// each value described as text so that an input's entries and a stamped
// copy's compare alike whatever numbers, order or encryption they have.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfObject.h"

namespace tv::test {

// A value as text: references followed `depth` levels down (and no
// further, so loops end), dictionaries by sorted keys without /ModDate.
// Values alike under other object numbers, in another order or encrypted
// otherwise read alike.
inline std::string Described(const PdfObject& value, const CrossRefTable& table, int depth) {
  if (value.IsRef()) {
    return depth > 0 ? "@" + Described(value.Resolve(&table, 0), table, depth - 1) : "@";
  }
  if (value.IsString()) return "(" + std::string(value.GetString()->View()) + ")";
  if (value.IsName()) return std::string("/") + value.GetName();
  if (value.IsBool()) return value.GetBool() ? "true" : "false";
  if (value.IsInt()) return std::to_string(value.GetInt64());
  if (value.IsReal()) return std::to_string(value.GetReal());
  if (value.IsArray()) {
    std::string text = "[";
    for (std::int32_t i = 0; i < value.GetArray()->Count(); ++i) {
      text += Described(value.GetArray()->ItemAt(i), table, depth) + " ";
    }
    return text + "]";
  }
  if (value.IsDict()) {
    std::map<std::string, std::string> entries;
    const PdfDict& dict = *value.GetDict();
    for (std::int32_t i = 0; i < dict.Count(); ++i) {
      if (dict.GetKey(i) != "ModDate") {
        entries[std::string(dict.GetKey(i))] = Described(dict.ValueAt(i), table, depth);
      }
    }
    std::string text = "<<";
    for (const auto& [key, described] : entries) text += "/" + key + " " + described + " ";
    return text + ">>";
  }
  return "null";
}

// The file's Info entries by key, each described three references deep.
inline std::map<std::string, std::string> InfoEntries(const std::string& path,
                                                      const char* password) {
  const EngineString given(password != nullptr ? password : "");
  PdfDocument document(EngineString(path.c_str()), password ? &given : nullptr,
                       password ? &given : nullptr);
  std::map<std::string, std::string> entries;
  if (!document.Ok()) return entries;
  const PdfObject info = document.Table()->Trailer().GetDict()->Lookup("Info");
  if (!info.IsDict()) return entries;
  for (std::int32_t i = 0; i < info.GetDict()->Count(); ++i) {
    const std::string key(info.GetDict()->GetKey(i));
    EXPECT_FALSE(entries.contains(key)) << "/" << key << " twice";
    entries[key] = Described(info.GetDict()->ValueAt(i), *document.Table(), 3);
  }
  return entries;
}

// A stamped file's Info entries hold the input's, /ModDate aside (the time
// of writing); an input without entries gets the writer's producer and
// creation date.
inline void ExpectInfoKept(std::map<std::string, std::string> before,
                           std::map<std::string, std::string> after) {
  ASSERT_TRUE(after.contains("ModDate"));
  before.erase("ModDate");
  after.erase("ModDate");
  if (before.empty()) {
    EXPECT_EQ(after.size(), 2u);
  } else {
    EXPECT_EQ(after, before);
  }
}

}  // namespace tv::test
