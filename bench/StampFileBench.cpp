// Stamps a file in place as the application does: every page gets
// "Page \p of \c" at the bottom centre in Helvetica 12 and a JPEG logo of
// 100 x 50 points at the top right. Run by bench/stamp_bench.py, which races
// it against mutool on the same inputs.
//
//   stamp_file [--variety] INPUT LOGO.jpg [PASSWORD]
//   stamp_file --raw INPUT
//   stamp_file --new OUTPUT LOGO.jpg TEXT_FILE
//
// --variety adds stamps of every other kind the job draws (dates and file
// codes in a turned underlay with a web link, an installed TrueType face,
// CJK text, a line, a second picture linked to page 1), so that
// scripts/compare_stamps.py sees every drawing path.
//
// --raw stamps INPUT through the handle-based raw update (text records in a
// base-14 font, turned, outlined and linked); --new writes a new document at
// OUTPUT: a page of every kind of stamp, then TEXT_FILE set as a text block.
//
// Exit status 0 only when the file was stamped and written. A write past a
// file-size limit fails the stamp (exit status 1) instead of ending the
// program.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/job/HandleStamping.h"
#include "engine/job/StampJob.h"
#include "platform/FileSizeLimit.h"

namespace {

// Every kind of stamp besides the benchmark's two; false when one is refused.
bool AddVariety(tv::StampList& list, const char* logoPath) {
  tv::TextStamp dated;
  dated.font_name = "Times-Bold";
  dated.font_size = 14;
  dated.color = 0x2040C0;
  dated.text = "\\d \\D \\t\\n\\f \\T \\b[000]";
  dated.x = dated.y = tv::kPosTopLeft;
  dated.rotation = 30;
  dated.layer = tv::kLayerUnderlay;
  dated.alignment = tv::kAlignRight;
  dated.link_action = tv::kLinkWeb;
  dated.link_text = "https://example.com/stamped";

  tv::TextStamp installed;
  installed.font_name = "DejaVu Sans";
  installed.font_size = 18;
  installed.outline = 1;
  installed.alignment = tv::kAlignCentre;
  installed.text = "Installed face \\\\ \\F";
  installed.x = installed.y = tv::kPosCentre;

  tv::TextStamp cjk;
  cjk.font_name = "IPAGothic";
  cjk.font_size = 20;
  cjk.text = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \\p / \\c";
  cjk.x = cjk.y = tv::kPosCentreRight;

  tv::LineStamp line;
  line.x = line.y = tv::kPosCentreLeft;
  line.percent_width = 40;
  line.line_width = 3;
  line.color = 0x00A000;
  line.rotation = 15;

  tv::ImageStamp linked;
  linked.path = logoPath;
  linked.x = linked.y = tv::kPosBottomLeft;
  linked.offset_x = 20;
  linked.offset_y = -20;
  linked.layer = tv::kLayerUnderlay;
  linked.link_action = tv::kLinkLocalPage;
  linked.link_page = 1;

  return list.AddText(dated) && list.AddText(installed) && list.AddText(cjk) &&
         list.AddLine(line) && list.AddImage(linked);
}

// Every text record the raw road draws; false when one is refused.
bool AddRawRecords(std::int32_t handle) {
  const bool numbered = tv::pdfw_add_text_stamp(handle, -1, -1, 0, 0, "Page \\p of \\c", 0, 0, 0, 0,
                                                0, 0, 0, 0, "", 12, 0, "", 0) == 1;
  const bool turned = tv::pdfw_add_text_stamp(handle, 72, 144, 200, 40, "Turned \\d", 0x2040C0, 2, 5,
                                              -5, -30, 1, 1, 6, "", 14, 0, "", 0) == 1;
  const bool linked = tv::pdfw_add_text_stamp(handle, 300, 60, 0, 0, "Linked to page 1", 0x00A000, 0, 0,
                                              0, 0, 0, 0, 0, "Courier", 0, 1, "", 1) == 1;
  return numbered && turned && linked;
}

int StampRaw(const char* input) {
  const std::int32_t handle = tv::pdfw_open_for_stamping(input);
  if (handle <= 0) {
    std::fprintf(stderr, "stamp_file: %s does not open for a raw update (%d)\n", input, handle);
    return 1;
  }
  if (!AddRawRecords(handle)) return 2;
  if (!tv::pdfw_stamp_and_close(handle)) {
    std::fprintf(stderr, "stamp_file: %s was not stamped on the raw road\n", input);
    return 1;
  }
  return 0;
}

int WriteNew(const char* output, const char* logoPath, const char* textPath) {
  tv::StampJob job;
  if (job.CreateNew(output, 15) != tv::kStampJobOpened) {
    std::fprintf(stderr, "stamp_file: %s cannot be created\n", output);
    return 1;
  }
  tv::StampList stamps;
  tv::TextStamp text;
  text.font_name = "Helvetica";
  text.font_size = 12;
  text.text = "Page \\p of \\c";
  text.x = text.y = tv::kPosBottomCentre;
  tv::ImageStamp logo;
  logo.path = logoPath;
  logo.x = logo.y = tv::kPosTopRight;
  logo.width = 100;
  logo.height = 50;
  if (!stamps.AddText(text) || !stamps.AddImage(logo) || !AddVariety(stamps, logoPath)) return 2;

  tv::StampList block;
  tv::TextBlockItem item;
  item.path = textPath;
  item.font_name = "DejaVu Sans";
  item.font_size = 11;
  item.background_color = 0xF0F0C0;
  item.margin_left = item.margin_right = item.margin_top = item.margin_bottom = 36;
  item.tab_width = 4;
  item.wrap = 1;
  item.paginate = 1;
  if (!block.AddTextBlock(item)) return 2;

  const bool drawn = job.ApplyStamps(&stamps, 0, 0) == 1 && job.ApplyStamps(&block, 0, 0) == 1;
  const bool closed = job.Close();
  if (!drawn || !closed) {
    std::fprintf(stderr, "stamp_file: %s was not written\n", output);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tv::platform::FailWritesPastTheFileSizeLimit();
  if (argc == 3 && std::strcmp(argv[1], "--raw") == 0) return StampRaw(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "--new") == 0) return WriteNew(argv[2], argv[3], argv[4]);
  const bool variety = argc > 1 && std::strcmp(argv[1], "--variety") == 0;
  if (variety) {
    --argc;
    ++argv;
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: stamp_file [--variety] INPUT LOGO.jpg [PASSWORD]\n");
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
  if (variety && !AddVariety(list, argv[2])) return 2;

  const int applied = job.ApplyStamps(&list, 1, 0);
  const bool closed = job.Close();
  if (applied != 1 || !closed) {
    std::fprintf(stderr, "stamp_file: %s was not stamped (%d)\n", input, applied);
    return 1;
  }
  return 0;
}
