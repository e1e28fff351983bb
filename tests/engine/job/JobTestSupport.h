// What the stamp job's tests share: states of a writer context that no
// writer function makes (the one place in these tests that knows the
// context's layout), and the stamps and ways they stamp files with.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/job/StampJob.h"
#include "engine/job/StampList.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/WriterContext.h"

namespace tv {

// A raw update lists its last page again until it lists `pages` pages (a
// page tree that names one page object several times).
inline void ListLastPageAgain(PdfWriter* ctx, std::size_t pages) {
  std::vector<std::int32_t>& listed = ctx->rawRoad->pageObjects;
  listed.resize(pages, listed.back());
}

// A picture for image stamps, 61 x 45.
inline std::string Logo() { return std::string(TV_FIXTURES_DIR) + "/dct/baseline-444.jpg"; }

struct StampRun {
  int applied = 0;
  bool closed = false;
  std::int32_t progressAfterApply = 0;
  std::int32_t progressAfterClose = 0;
};

// Opens path (with the password as owner and user password), stamps every
// page (or the pages of mask) with list and closes.
inline StampRun Stamp(const std::string& path, const StampList& list,
                      const char* password = nullptr, std::vector<std::uint8_t> mask = {}) {
  StampRun run;
  StampJob job;
  std::int32_t progress = 0;
  EXPECT_EQ(job.Open(path.c_str(), password, password, &progress), kStampJobOpened) << path;
  if (mask.empty()) mask.assign(static_cast<std::size_t>(job.GetPageCount()), 1);
  job.SetOption(kOptPageMask, 0, 0, mask, nullptr);
  run.applied = job.ApplyStamps(&list, 1, 0);
  run.progressAfterApply = progress;
  run.closed = job.Close();
  run.progressAfterClose = progress;
  return run;
}

inline TextStamp Text(const std::string& text, std::int32_t code) {
  TextStamp stamp;
  stamp.font_name = "Helvetica";
  stamp.font_size = 12;
  stamp.color = 0;
  stamp.text = text;
  stamp.x = stamp.y = code;
  stamp.box_width = stamp.box_height = 0;
  return stamp;
}

inline ImageStamp Picture(const std::string& path, std::int32_t code) {
  ImageStamp image;
  image.path = path;
  image.x = image.y = code;
  return image;
}

// The three ways a file is stamped: the parsed update, the rebuilt copy
// (bytes before the header send a file there) and the raw update through
// the handle interface.
enum class Way { kParsedUpdate, kRebuiltCopy, kRawUpdate };
struct StampWay {
  const char* name;
  Way way;
};
constexpr StampWay kThreeWays[] = {{"parsed update", Way::kParsedUpdate},
                                   {"rebuilt copy", Way::kRebuiltCopy},
                                   {"raw update", Way::kRawUpdate}};

// Names the way among a parameterised test's values.
inline void PrintTo(const StampWay& way, std::ostream* out) { *out << way.name; }

}  // namespace tv
