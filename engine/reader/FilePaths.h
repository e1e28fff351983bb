// File and path helpers of the engine: the home folder, full paths, opening
// a file by its UTF-8 name and reading text lines that end in CR, LF or CR LF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/reader/EngineString.h"
#include "platform/Files.h"

namespace tv {

// An open file that closes itself (the platform's one owner of a FILE*).
using FilePtr = platform::OwnedFile;

// The folder named by HOME, or "." when HOME is not set.
EngineString HomeDirectory();

// Replaces the directory by the full form of directory + "/" + name; leaves it
// empty when no full form can be made.
EngineString& AppendPathComponent(EngineString& directory, const char* name);

// The text before the last "/"; else before the last "\"; else up to and
// including the last ":"; else empty.
EngineString DirectoryOfPath(const char* path);

// Replaces the path by its full form; empties it when that fails.
EngineString& MakePathAbsolute(EngineString& path);

// Opens the file of that UTF-8 name with a C mode text ("rb", "r+b", ...).
// File names here are UTF-8 already, so the name is used as it is, whole.
FilePtr OpenFileUtf8(const char* name, const char* mode);

// Reads the next line with its line end (LF, CR or CR LF) into the buffer,
// at most size - 1 bytes, NUL-terminated. A CR LF that does not fit leaves
// the LF for the next call. Null when no byte was read.
char* ReadTextLine(char* buffer, std::int32_t size, std::FILE* file);

}  // namespace tv
