// Stamps a file in place as the application does: every page gets
// "Page \p of \c" at the bottom centre in Helvetica 12 and a JPEG logo of
// 100 x 50 points at the top right. Run by bench/stamp_bench.py, which races
// it against mutool on the same inputs.
//
//   stamp_file INPUT LOGO.jpg [PASSWORD]
//
// Exit status 0 only when the file was stamped and written.
#include <cstdio>
#include <vector>

#include "engine/job/StampJob.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: stamp_file INPUT LOGO.jpg [PASSWORD]\n");
    return 2;
  }
  const char* input = argv[1];
  const char* password = argc == 4 ? argv[3] : nullptr;
  tv::StampJob job;
  int opened = job.Open(input, nullptr, nullptr);
  if (opened == tv::kStampJobNeedsPassword && password != nullptr) {
    opened = job.Open(input, password, password);
  }
  if (opened != tv::kStampJobOpened) {
    std::fprintf(stderr, "stamp_file: %s does not open (%d)\n", input, opened);
    return 1;
  }
  const std::vector<std::uint8_t> mask(static_cast<std::size_t>(job.GetPageCount()), 1);
  job.SetOption(tv::kOptPageMask, 0, 0, mask, nullptr);

  tv::StampList list;
  tv::TextStamp text;
  text.font_name = "Helvetica";
  text.font_size = 12;
  text.color = 0;
  text.text = "Page \\p of \\c";
  text.x = text.y = tv::kPosBottomCentre;
  const bool textAdded = list.AddText(text);
  tv::ImageStamp logo;
  logo.path = argv[2];
  logo.x = logo.y = tv::kPosTopRight;
  logo.width = 100;
  logo.height = 50;
  if (!textAdded || !list.AddImage(logo)) return 2;

  const int applied = job.ApplyStamps(&list, 1, 0);
  const bool closed = job.Close();
  if (applied != 1 || !closed) {
    std::fprintf(stderr, "stamp_file: %s was not stamped (%d)\n", input, applied);
    return 1;
  }
  return 0;
}
