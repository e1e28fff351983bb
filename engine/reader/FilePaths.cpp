/*
 * Implements the engine's path and file helpers on top of the platform layer: HOME lookup, path
 * joining and resolution, directory splitting, and a byte-wise line reader.
 */
#include "engine/reader/FilePaths.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/Paths.h"

namespace tv {

EngineString HomeDirectory() {
  const std::optional<std::string> home = platform::GetEnvironmentVariable("HOME");
  return EngineString(home ? home->c_str() : ".");
}

EngineString& AppendPathComponent(EngineString& directory, const char* name) {
  // The join is built in a copy, so the directory is cleared only once the platform has answered.
  EngineString joined(directory);
  joined.AppendChar('/').AppendCString(name);
  const std::optional<std::string> full = platform::FullPathName(joined.View());
  directory.Clear();
  if (full) directory.AppendCString(full->c_str());
  return directory;
}

EngineString DirectoryOfPath(const char* path) {
  const char* end = std::strrchr(path, '/');
  if (end == nullptr) end = std::strrchr(path, '\\');
  if (end == nullptr) {
    end = std::strrchr(path, ':');
    // For example, "C:file.pdf" gives "C:".
    if (end != nullptr) ++end;  // a drive letter stays with its colon
  }
  if (end == nullptr) return EngineString();
  return EngineString(path, static_cast<std::int32_t>(end - path));
}

EngineString& MakePathAbsolute(EngineString& path) {
  const std::optional<std::string> full = platform::FullPathName(path.View());
  path.Clear();
  if (full) path.AppendCString(full->c_str());
  return path;
}

FilePtr OpenFileUtf8(const char* name, const char* mode) { return platform::OpenFile(name, mode); }

char* ReadTextLine(char* buffer, std::int32_t size, std::FILE* file) {
  if (size <= 1) return nullptr;
  std::int32_t stored = 0;
  while (stored < size - 1) {
    const int byte = std::fgetc(file);
    if (byte == EOF) break;
    buffer[stored++] = static_cast<char>(byte);
    if (byte == '\n') break;
    if (byte == '\r') {
      const int next = std::fgetc(file);
      // With size 3 and input "a\r\n", 'a' and CR fill both slots, so the LF is pushed back and
      // starts the next call's line.
      if (next == '\n' && stored < size - 1) {
        buffer[stored++] = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
      break;
    }
  }
  // Zero bytes stored means end of file came before any byte.
  if (stored == 0) return nullptr;
  buffer[stored] = '\0';
  return buffer;
}

}  // namespace tv
