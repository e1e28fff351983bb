// Opening the map files that the engine configuration and PDF files name.
// A name that comes from a PDF file (a CMap name, a "usecmap" operand) is
// only ever a plain file name inside a configured folder: it cannot climb out
// of the folder or name a device.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/reader/EngineString.h"
#include "engine/reader/FilePaths.h"

namespace tv {

// Longest map file name accepted from a PDF file.
inline constexpr std::int32_t kMaxMapFileNameLength = 255;

// True for a non-empty name of at most kMaxMapFileNameLength bytes without
// "/", "\", NUL or ":" that is not "." or "..".
bool IsPlainFileName(std::string_view name);

// Opens a regular file for reading text; null for a missing file and for
// anything that is not a regular file (a folder, a device, a pipe).
FilePtr OpenRegularFile(const char* path);

// Opens the plain file name in the first folder that holds it, in list
// order; null when the name is not plain or no folder holds it.
FilePtr OpenFileInDirectories(std::span<const EngineString> directories, const EngineString& name);

}  // namespace tv
