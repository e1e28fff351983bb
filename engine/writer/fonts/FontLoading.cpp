#include "engine/writer/fonts/FontLoading.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/fonts/AfmMetrics.h"
#include "engine/writer/fonts/FontResourceFile.h"
#include "engine/writer/fonts/FontTemplates.h"
#include "engine/writer/fonts/HostFontData.h"
#include "engine/writer/fonts/HostFontSubset.h"
#include "engine/writer/fonts/PfmMetrics.h"
#include "engine/writer/fonts/TrueTypeFontFile.h"

namespace tv {

namespace {

constexpr std::int32_t kLoadScopes = kScopeDocument | kScopePage | 8 | 16;

void CopyTemplate(const StandardFontTemplate& row, WriterFontSlot& slot) {
  pdfw_init_font_slot(nullptr, slot);
  slot.name = row.name;
  slot.encoding = row.encoding;
  slot.kind = kFontKindType1;
  slot.embed = 0;
  slot.collection = kCollectionNone;
  slot.italicAngle = row.italicAngle;
  slot.fixedPitch = row.fixedPitch;
  for (int i = 0; i < 4; ++i) slot.bbox[i] = row.bbox[i];
  slot.capHeight = row.capHeight;
  slot.xHeight = row.xHeight;
  slot.ascender = row.ascender;
  slot.descender = row.descender;
  slot.stemV = row.stemV;
  slot.stemH = row.stemH;
  slot.encodingName = row.encodingName;
  for (int code = 0; code < 256; ++code) slot.widths[code] = row.widths[code];
  slot.flags = 0;
  pdfw_compute_font_flags(nullptr, slot);
}

// The encoding index of a keyword, or -3 when no entry has it.
std::int32_t FindEncoding(const PdfWriter* ctx, std::string_view keyword) {
  if (keyword == "builtin") return kFontEncodingBuiltin;
  if (keyword == "host") keyword = "winansi";
  for (std::int32_t i = 0; i < kWriterEncodingSlots; ++i) {
    const WriterEncoding* encoding = ctx->fonts->encodings.entries[static_cast<std::size_t>(i)];
    if (encoding == nullptr) break;
    if (encoding->keyword == keyword) return i;
  }
  return -3;
}

// The working name: at most kFontNameMax bytes, a Multiple Master instance
// cut after its "MM". False when an instance is to be embedded.
bool WorkingName(const char* name, std::int32_t embed, std::string& working, bool& multipleMaster) {
  working.assign(name, strnlen(name, kFontNameMax));
  const std::size_t mm = working.find("MM_");
  multipleMaster = mm != std::string::npos;
  if (!multipleMaster) return true;
  if (embed != 0) return false;
  working.resize(mm + 2);
  return true;
}

bool IsTemplateFallback(const char* face) {
  return strcasecmp(face, "Symbol") == 0 || strcasecmp(face, "ZapfDingbats") == 0;
}

}  // namespace

std::int32_t pdfw_commit_font_slot(PdfWriter* ctx, WriterFontSlot& slot, std::int32_t embed) {
  slot.objectNumber = pdfw_alloc_object(ctx);
  slot.embed = embed;
  return ctx->fonts->count++;
}

int pdfw_copy_standard_font(PdfWriter* /*ctx*/, WriterFontSlot& slot, const char* name,
                            std::int32_t encoding) {
  for (const StandardFontTemplate& row : StandardFontTemplateData) {
    if (row.encoding == encoding && std::strcmp(row.name, name) == 0) {
      CopyTemplate(row, slot);
      return 1;
    }
  }
  return 0;
}

int pdfw_copy_host_font_template(WriterFontSlot& slot, const char* face, std::int32_t embed) {
  // A template has no program to embed.
  if (embed != 0 || !IsTemplateFallback(face)) return 0;
  for (const StandardFontTemplate& row : StandardFontTemplateData) {
    if (strcasecmp(row.name, face) == 0) {
      CopyTemplate(row, slot);
      return 1;
    }
  }
  return 0;
}

int pdfw_read_host_font(PdfWriter* ctx, WriterFontSlot& slot, const char* face,
                        std::int32_t embed) {
  if (pdfw_copy_host_font_template(slot, face, embed) == 1) return 1;
  if (pdfw_open_host_font(ctx, face, slot, embed) == 0) return 0;
  pdfw_compute_font_flags(ctx, slot);
  return 1;
}

namespace {

// The slot at index `count` filled by the first source that serves the
// request: the template, the AFM and PFM files of the resource file entries
// already read, the installed face, the resource file's font program; then,
// with the resource file read, its entries again. Returns the resource-file
// path of the program the slot holds, if it holds one from a file.
bool FillFromSources(PdfWriter* ctx, WriterFontSlot& slot, const char* name, std::int32_t encoding,
                     std::int32_t embed, const char*& programFile) {
  programFile = nullptr;
  if (pdfw_copy_standard_font(ctx, slot, name, encoding) == 1) return true;
  // The first round takes only the entries read already; the second reads
  // the file first. When it had been read before, the second round would
  // only try again what failed.
  const bool readBefore = ctx->fonts->resources.fileRead;
  for (int read = 0; read < 2; ++read) {
    if (read == 1 && readBefore) break;
    if (const char* afm = pdfw_lookup_resource(ctx, kResourceFontAfm, name, read)) {
      if (pdfw_load_afm_font(ctx, slot, name, encoding, afm) == 1) return true;
    }
    if (const char* pfm = pdfw_lookup_resource(ctx, kResourceFontPfm, name, read)) {
      if (pdfw_load_pfm_font(ctx, slot, name, encoding, pfm) == 1) return true;
    }
    if (read == 0 && (pdfw_copy_host_font_template(slot, name, embed) == 1 ||
                      pdfw_load_truetype_font(ctx, slot, name, encoding, nullptr, embed) == 1)) {
      return true;
    }
    if (const char* outline = pdfw_lookup_resource(ctx, kResourceFontOutline, name, read)) {
      if (pdfw_load_truetype_font(ctx, slot, name, encoding, outline, embed) == 1) {
        programFile = outline;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::int32_t pdfw_load_font(PdfWriter* ctx, const char* name, const char* encodingKeyword,
                            std::int32_t embed) {
  if (!pdfw_is_context(ctx)) return -1;
  pdfw_check_scope(ctx, kLoadScopes, "pdfw_load_font");
  if (name == nullptr || *name == '\0' || encodingKeyword == nullptr || *encodingKeyword == '\0' ||
      (embed != 0 && embed != 1)) {
    return -1;
  }
  std::int32_t encoding = FindEncoding(ctx, encodingKeyword);
  if (encoding == -3) {
    const std::int32_t handle = pdfw_load_cid_font(ctx, name, encodingKeyword);
    if (handle >= 0) return ctx->version == 12 ? -1 : handle;
    const char* path = pdfw_lookup_resource(ctx, kResourceEncoding, encodingKeyword, 1);
    if (path == nullptr) {
      pdfw_report(ctx, kWriterErrNesting, "encoding '{0:s}' not found", encodingKeyword);
      return -1;
    }
    encoding = pdfw_load_encoding_file(ctx, path, encodingKeyword);
    if (encoding < 0) return -1;
  }
  // A font loaded under another name or encoding than asked for (a font
  // file's own name, a symbol font's own encoding) is found by the request.
  for (std::int32_t i = 0; i < ctx->fonts->count; ++i) {
    const WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(i)];
    if ((slot.name == name && slot.encoding == encoding) ||
        (slot.requestName == name && slot.requestEncoding == encoding)) {
      return i;
    }
  }
  std::string working;
  bool multipleMaster = false;
  if (!WorkingName(name, embed, working, multipleMaster)) return -1;
  WriterFontSlot& slot = pdfw_next_font_slot(ctx);
  const char* programFile = nullptr;
  if (!FillFromSources(ctx, slot, working.c_str(), encoding, embed, programFile)) {
    pdfw_report(ctx, kWriterErrNesting, "font '{0:s}' not found", name);
    return -1;
  }
  if (multipleMaster) slot.name = name;
  slot.fontFile = nullptr;
  if (embed != 0) {
    // A program read whole is embedded from what was read (an installed
    // face's has no file); metrics alone need the resource file's program.
    if (!slot.fontData.empty()) {
      slot.fontFile = programFile;
    } else {
      slot.fontFile = pdfw_lookup_resource(ctx, kResourceFontOutline, working.c_str(), 1);
      if (slot.fontFile == nullptr) return -1;
    }
  }
  slot.requestName = name;
  slot.requestEncoding = encoding;
  return pdfw_commit_font_slot(ctx, slot, embed);
}

std::int32_t pdfw_load_host_font(PdfWriter* ctx, const char* face, std::int32_t embed) {
  if (ctx == nullptr || face == nullptr || *face == '\0') return -1;
  pdfw_check_scope(ctx, kLoadScopes, "pdfw_load_host_font");
  for (std::int32_t i = 0; i < ctx->fonts->count; ++i) {
    const WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(i)];
    if (slot.name == face || slot.requestName == face) return i;
  }
  std::string working;
  bool multipleMaster = false;
  if (!WorkingName(face, embed, working, multipleMaster)) return -1;
  WriterFontSlot& slot = pdfw_next_font_slot(ctx);
  if (pdfw_read_host_font(ctx, slot, working.c_str(), embed) == 0) return -1;
  if (multipleMaster) slot.name = face;
  // A face that stands in for the name is found by the name again.
  if (slot.name != face) slot.requestName = face;
  slot.fontFile = nullptr;
  // Room for the characters an embedded subset will show; the row of each
  // character is found through a table made with the first of them.
  if (embed != 0) slot.usedList.reserve(kInitialUsedCharacters);
  return pdfw_commit_font_slot(ctx, slot, embed);
}

int pdfw_fill_cid_font(PdfWriter* ctx, WriterFontSlot& slot, const char* name,
                       const char* cmapName) {
  const PredefinedCMap* cmap = FindPredefinedCMap(cmapName);
  if (cmap == nullptr || ctx->version < cmap->minVersion) return 0;
  slot = WriterFontSlot{};
  slot.encoding = kFontEncodingCid;
  slot.kind = kFontKindCid;
  slot.fixedPitch = 1;
  slot.underlinePosition = -100;
  slot.underlineThickness = 50;
  const CjkFontTemplate* row = FindCjkFontTemplate(name);
  if (row == nullptr) {
    // The metrics of STSong-Light, in the GB1 collection.
    row = FindCjkFontTemplate("STSong-Light");
  } else if (cmap->collection != kCollectionIdentity && cmap->collection != row->collection) {
    pdfw_report(ctx, kWriterErrArgument, "CMap '{0:s}' does not fit font '{1:s}'", cmapName, name);
  }
  slot.name = row->name;
  slot.collection = row->collection;
  slot.flags = row->flags;
  for (int i = 0; i < 4; ++i) slot.bbox[i] = row->bbox[i];
  slot.capHeight = row->capHeight;
  slot.xHeight = row->xHeight;
  slot.ascender = row->ascender;
  slot.descender = row->descender;
  slot.stemV = row->stemV;
  slot.stemH = row->stemH;
  return 1;
}

std::int32_t pdfw_load_cid_font(PdfWriter* ctx, const char* name, const char* cmapName) {
  for (std::int32_t i = 0; i < ctx->fonts->count; ++i) {
    const WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(i)];
    if (slot.encoding == kFontEncodingCid && slot.name == name && slot.encodingName == cmapName) {
      return i;
    }
  }
  WriterFontSlot& slot = pdfw_next_font_slot(ctx);
  if (pdfw_fill_cid_font(ctx, slot, name, cmapName) == 0) return -1;
  slot.encodingName = cmapName;
  slot.name = name;
  slot.encoding = kFontEncodingCid;
  return pdfw_commit_font_slot(ctx, slot, 0);
}

}  // namespace tv
