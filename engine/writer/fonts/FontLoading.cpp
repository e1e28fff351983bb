#include "engine/writer/fonts/FontLoading.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/fonts/FontTemplates.h"
#include "engine/writer/fonts/HostFontData.h"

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
    const WriterEncoding* encoding = ctx->fonts.encodings[static_cast<std::size_t>(i)];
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

std::int32_t CommitSlot(PdfWriter* ctx, WriterFontSlot& slot, std::int32_t embed) {
  slot.objectNumber = pdfw_alloc_object(ctx);
  slot.embed = embed;
  return ctx->fonts.count++;
}

bool IsTemplateFallback(const char* face) {
  return strcasecmp(face, "Symbol") == 0 || strcasecmp(face, "ZapfDingbats") == 0;
}

}  // namespace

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

std::int32_t pdfw_load_font(PdfWriter* ctx, const char* name, const char* encodingKeyword,
                            std::int32_t embed) {
  if (!pdfw_is_context(ctx)) return -1;
  pdfw_check_scope(ctx, kLoadScopes, "pdfw_load_font");
  if (name == nullptr || *name == '\0' || encodingKeyword == nullptr || *encodingKeyword == '\0' ||
      (embed != 0 && embed != 1)) {
    return -1;
  }
  const std::int32_t encoding = FindEncoding(ctx, encodingKeyword);
  if (encoding == -3) {
    const std::int32_t handle = pdfw_load_cid_font(ctx, name, encodingKeyword);
    if (handle >= 0) return ctx->version == 12 ? -1 : handle;
    // Encoding files come with the font resource file, which is not read yet.
    ReportEngineError(kWriterErrNesting, -1, "encoding '{0:s}' not found", encodingKeyword);
    return -1;
  }
  for (std::int32_t i = 0; i < ctx->fonts.count; ++i) {
    const WriterFontSlot& slot = ctx->fonts.slots[static_cast<std::size_t>(i)];
    if (slot.name == name && slot.encoding == encoding) return i;
  }
  std::string working;
  bool multipleMaster = false;
  if (!WorkingName(name, embed, working, multipleMaster)) return -1;
  WriterFontSlot& slot = pdfw_next_font_slot(ctx);
  // Stage 1, the templates; of stage 4, installed fonts, the Symbol and
  // ZapfDingbats templates. An installed face read whole, in the encoding
  // asked for, comes with the TrueType file reader, as do the metrics files
  // and font programs of the resource file (the other stages).
  bool loaded = pdfw_copy_standard_font(ctx, slot, working.c_str(), encoding) == 1 ||
                pdfw_copy_host_font_template(slot, working.c_str(), embed) == 1;
  if (!loaded) {
    ReportEngineError(kWriterErrNesting, -1, "font '{0:s}' not found", name);
    return -1;
  }
  if (multipleMaster) slot.name = name;
  slot.fontFile = nullptr;
  // Embedding needs a program: an installed font's data or a resource-file entry.
  if (embed != 0 && slot.fontData.empty()) return -1;
  return CommitSlot(ctx, slot, embed);
}

std::int32_t pdfw_load_host_font(PdfWriter* ctx, const char* face, std::int32_t embed) {
  if (ctx == nullptr || face == nullptr || *face == '\0') return -1;
  pdfw_check_scope(ctx, kLoadScopes, "pdfw_load_host_font");
  for (std::int32_t i = 0; i < ctx->fonts.count; ++i) {
    if (ctx->fonts.slots[static_cast<std::size_t>(i)].name == face) return i;
  }
  std::string working;
  bool multipleMaster = false;
  if (!WorkingName(face, embed, working, multipleMaster)) return -1;
  WriterFontSlot& slot = pdfw_next_font_slot(ctx);
  if (pdfw_read_host_font(ctx, slot, working.c_str(), embed) == 0) return -1;
  if (multipleMaster) slot.name = face;
  slot.fontFile = nullptr;
  return CommitSlot(ctx, slot, embed);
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
    ReportEngineError(kWriterErrArgument, -1, "CMap '{0:s}' does not fit font '{1:s}'", cmapName,
                      name);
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
  for (std::int32_t i = 0; i < ctx->fonts.count; ++i) {
    const WriterFontSlot& slot = ctx->fonts.slots[static_cast<std::size_t>(i)];
    if (slot.encoding == kFontEncodingCid && slot.name == name && slot.encodingName == cmapName) {
      return i;
    }
  }
  WriterFontSlot& slot = pdfw_next_font_slot(ctx);
  if (pdfw_fill_cid_font(ctx, slot, name, cmapName) == 0) return -1;
  slot.encodingName = cmapName;
  slot.name = name;
  slot.encoding = kFontEncodingCid;
  return CommitSlot(ctx, slot, 0);
}

}  // namespace tv
