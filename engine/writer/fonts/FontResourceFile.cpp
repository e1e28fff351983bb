#include "engine/writer/fonts/FontResourceFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/reader/FilePaths.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/fonts/WriterEncoding.h"

namespace tv {

namespace {

bool IsKeptCategory(std::string_view name) {
  return name == kResourceFontOutline || name == kResourceFontAfm || name == kResourceFontPfm ||
         name == kResourceEncoding;
}

ResourceCategory* FindCategory(FontResourceLists& lists, std::string_view name) {
  for (ResourceCategory& category : lists.categories) {
    if (category.name == name) return &category;
  }
  return nullptr;
}

// The path the file's lines are read from: the environment variable's value,
// else the context's setting; empty when neither is set. A file named by a
// blank in the current folder is not looked for: a file planted there would
// choose the fonts that are read and embedded.
std::string ResourceFilePath(PdfWriter* ctx) {
  const char* variable = pdfw_getenv(kResourceFileVariable);
  if (variable != nullptr && *variable != '\0') return variable;
  return pdfw_resource_lists(ctx).fileName;
}

// The end of an entry's key: the first "=" that is not the line's first
// character and not escaped by a backslash; npos when there is none.
std::size_t KeyEnd(std::string_view line) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '=' && line[i - 1] != '\\') return i;
  }
  return std::string_view::npos;
}

}  // namespace

void pdfw_add_resource(PdfWriter* ctx, const char* category, const char* key, const char* value,
                       const char* prefix) {
  if (!IsKeptCategory(category)) return;
  FontResourceLists& lists = pdfw_resource_lists(ctx);
  ResourceCategory* found = FindCategory(lists, category);
  if (found == nullptr) {
    lists.categories.push_back(ResourceCategory{category, {}});
    found = &lists.categories.back();
  }
  // The prefix without the "/" that marks its line, and without a "./".
  std::string_view folder = prefix != nullptr ? prefix : "";
  if (!folder.empty()) folder.remove_prefix(1);
  if (folder.starts_with("./")) folder.remove_prefix(2);
  std::string_view file = value;
  std::string path;
  if (!folder.empty()) {
    path.reserve(folder.size() + 1 + file.size());
    path.append(folder).append("/").append(file);
  } else {
    if (file.starts_with("./")) file.remove_prefix(2);
    path = file;
  }
  found->entries.push_back(ResourceEntry{key, std::move(path)});
}

void pdfw_read_resource_file(PdfWriter* ctx) {
  FontResourceLists& lists = pdfw_resource_lists(ctx);
  if (lists.fileRead) return;
  // Set first: a file that cannot be opened is not tried again.
  lists.fileRead = true;
  const std::string path = ResourceFilePath(ctx);
  if (path.empty()) return;
  const FilePtr file = OpenFileUtf8(path.c_str(), "r");
  if (!file) {
    pdfw_report(ctx, kWriterErrIO, "font resource file '{0:s}' cannot be opened", path);
    return;
  }
  std::string line;
  // The free header, up to and including the first line beginning with ".".
  do {
    if (!pdfw_read_physical_line(file.get(), line)) return;
  } while (!line.starts_with("."));
  std::string category;  // empty: outside a category
  std::string prefixLine;
  bool prefixSet = false;
  while (pdfw_read_logical_line(file.get(), line)) {
    if (category.empty()) {
      if (line.starts_with("/")) {
        prefixLine = line;
        prefixSet = true;
      } else {
        category = line;
      }
      continue;
    }
    if (line.starts_with(".")) {
      category.clear();
      continue;
    }
    const std::size_t end = KeyEnd(line);
    if (end == std::string::npos) continue;
    const std::string key = line.substr(0, end);
    const std::string value = line.substr(end + 1);
    if (value.starts_with("=")) {
      pdfw_add_resource(ctx, category.c_str(), key.c_str(), value.c_str() + 1, nullptr);
    } else {
      const std::string& prefix = prefixSet ? prefixLine : lists.prefix;
      pdfw_add_resource(ctx, category.c_str(), key.c_str(), value.c_str(), prefix.c_str());
    }
  }
}

const char* pdfw_lookup_resource(PdfWriter* ctx, const char* category, const char* key, int read) {
  FontResourceLists& lists = pdfw_resource_lists(ctx);
  if (read != 0 && lists.categories.empty() && !lists.fileRead) pdfw_read_resource_file(ctx);
  for (int pass = 0; pass < 2; ++pass) {
    if (ResourceCategory* found = FindCategory(lists, category)) {
      for (const ResourceEntry& entry : found->entries) {
        if (entry.key == key) return entry.path.c_str();
      }
      if (lists.fileRead) return nullptr;
    }
    if (read == 0) return nullptr;
    if (lists.fileRead) {
      pdfw_report(ctx, kWriterErrInternal, "no font resources of category '{0:s}'", category);
      return nullptr;
    }
    pdfw_read_resource_file(ctx);
  }
  return nullptr;
}

void pdfw_free_resource_lists(PdfWriter* ctx) { pdfw_resource_lists(ctx).categories.clear(); }

}  // namespace tv
