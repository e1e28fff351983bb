// States of a writer context that the application's tests need and no
// writer function makes: the one place in these tests that knows the
// context's layout.
#pragma once

#include <cstdint>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"

namespace tv {

// The trailer the context writes names object `number` as its catalog.
inline void NameCatalog(PdfWriter* ctx, std::int32_t number) { ctx->catalogObject = number; }

}  // namespace tv
