/*
 * Checks and opens map files by name. A name from a PDF file must be plain before it is joined to
 * each configured folder, and only regular files are opened.
 */
#include "engine/maps/MapFiles.h"

#include <filesystem>
#include <system_error>

namespace tv {

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > static_cast<std::size_t>(kMaxMapFileNameLength)) return false;
  if (name == "." || name == "..") return false;
  // The view's length of 4 puts the NUL among the characters searched for.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

FilePtr OpenRegularFile(const char* path) {
  std::error_code error;
  // status() follows links, so a link to a device is refused too.
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) return nullptr;
  return OpenFileUtf8(path, "r");
}

FilePtr OpenFileInDirectories(std::span<const EngineString> directories, const EngineString& name) {
  if (!IsPlainFileName(name.View())) return nullptr;
  for (const EngineString& directory : directories) {
    EngineString path(directory);
    AppendPathComponent(path, name.Text());
    // A folder whose joined path comes out empty is skipped.
    if (path.Length() == 0) continue;
    if (FilePtr file = OpenRegularFile(path.Text())) return file;
  }
  return nullptr;
}

}  // namespace tv
