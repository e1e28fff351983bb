// The font resource file: a text file that maps font names and encoding
// keywords to files (AFM and PFM metrics, font programs, encodings), read at
// most once per writer context, and only when a lookup asks for it.
//
//   any header text
//   .                         the header ends at the first line beginning with "."
//   //usr/share/fonts         a prefix line: "/" and the folder of what follows
//   FontAFM                   a category, ...
//   Helvetica=Helvetica.afm   ... its entries: key "=" file ...
//   Symbol==/opt/Symbol.afm   ... "==": the file as given, without the prefix
//   .                         ... up to a line beginning with "."
//
// Comments run from a "%" not preceded by a backslash to the line's end; a
// line ending in a backslash goes on on the next line.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace tv {

struct PdfWriter;

// The four categories kept; entries of any other category are dropped.
inline constexpr const char* kResourceFontOutline = "FontOutline";
inline constexpr const char* kResourceFontAfm = "FontAFM";
inline constexpr const char* kResourceFontPfm = "FontPFM";
inline constexpr const char* kResourceEncoding = "Encoding";

// The name of the environment variable that names the resource file: one blank.
inline constexpr const char* kResourceFileVariable = " ";

struct ResourceEntry {
  std::string key;
  std::string path;  // the stored file path
};

// Deques: an entry's path stays where it is while entries are added, since
// font slots keep pointers to it.
struct ResourceCategory {
  std::string name;
  std::deque<ResourceEntry> entries;  // in file order
};

struct FontResourceLists {
  std::deque<ResourceCategory> categories;  // in the order of their first entry
  bool fileRead = false;                    // reading was tried; never cleared
  std::string fileName;  // the context's setting for the file's path; nothing sets it
  std::string prefix;    // a default prefix, in the form of a prefix line; nothing sets it
};

// The context's lists, which its font table holds (defined beside it).
FontResourceLists& pdfw_resource_lists(PdfWriter* ctx);

// The stored path of `key` in `category`, or null. With `read` 0 only the
// entries already there are searched; with 1 the file is read first when it
// has not been. The path belongs to the lists.
const char* pdfw_lookup_resource(PdfWriter* ctx, const char* category, const char* key, int read);
// Reads the file into the lists: the one the environment variable named by a
// blank names, else the context's setting; nothing after the first call.
void pdfw_read_resource_file(PdfWriter* ctx);
// Adds one entry; `prefix` is a prefix line's text ("/" and a folder) or null.
void pdfw_add_resource(PdfWriter* ctx, const char* category, const char* key, const char* value,
                       const char* prefix);
// Empties the lists (the context is going).
void pdfw_free_resource_lists(PdfWriter* ctx);

}  // namespace tv
