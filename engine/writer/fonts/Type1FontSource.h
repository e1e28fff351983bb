// Type 1 font programs streamed into a font-file stream from a PFA (hex
// text) or PFB (binary segments) file, counting the three parts' lengths.
#pragma once

#include <cstdint>

#include "engine/writer/WriterDataSource.h"

namespace tv {

// A PFB segment longer than this is taken as damaged (Type 1 programs are
// far smaller); its bytes are never allocated.
inline constexpr std::uint32_t kType1SegmentMax = 16u << 20;
// PFA lines are delivered in pieces of at most this many bytes.
inline constexpr std::size_t kPfaLineMax = 255;

struct Type1Source : WriterDataSource {
  std::int32_t part = 0;  // 0 clear text, 1 binary, 2 trailer
  std::int32_t length1 = 0;
  std::int32_t length2 = 0;
  std::int32_t length3 = 0;
  std::int32_t segments = 0;  // PFB segments read
  int pendingNibble = -1;     // PFA: a hex digit waiting for its partner
  bool failed = false;        // damaged data was reported
};

// A source over an open font file, which it takes: PFB when the file's first
// byte is 128, else PFA.
void pdfw_make_type1_source(Type1Source& source, FilePtr file);
void pdfw_type1_source_open(PdfWriter* ctx, WriterDataSource* source);
// 1 while a chunk is handed out, 0 at the end or on damaged data (reported).
int pdfw_pfa_source_next(PdfWriter* ctx, WriterDataSource* source);
int pdfw_pfb_source_next(PdfWriter* ctx, WriterDataSource* source);
// A 32-bit little-endian value from four bytes of a file; false at its end.
bool ReadLe32(std::FILE* file, std::uint32_t& value);

}  // namespace tv
