// The input as a work file that a stamp job opens for update (no password,
// then "user"): every page is stamped with a text, a picture with a web
// link and a line through the stamp list, on whichever road the file takes
// (an update appended, or a classic copy made first). When the job closes
// successfully, every password that opened the input (none, "user",
// "owner") must open the result, with every page and one more, and what the
// update wrote must decrypt: the stamped pages' new streams, the link's
// address (a new string), the Info title (a string written again). When it
// fails, the file must be the input byte for byte.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/job/StampJob.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "fuzz/StampedFileChecks.h"

namespace {

std::string WorkPath() { return "/tmp/tv-update-fuzzer-" + std::to_string(::getpid()) + ".pdf"; }

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An 8 x 8 JPEG, written once beside the work file.
constexpr unsigned char kPicture[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x10, 0x0b, 0x0c, 0x0e, 0x0c, 0x0a, 0x10,
    0x0e, 0x0d, 0x0e, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1a, 0x18, 0x16, 0x16, 0x18, 0x31, 0x23,
    0x25, 0x1d, 0x28, 0x3a, 0x33, 0x3d, 0x3c, 0x39, 0x33, 0x38, 0x37, 0x40, 0x48, 0x5c, 0x4e, 0x40,
    0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6d, 0x51, 0x57, 0x5f, 0x62, 0x67, 0x68, 0x67, 0x3e, 0x4d,
    0x71, 0x79, 0x70, 0x64, 0x78, 0x5c, 0x65, 0x67, 0x63, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x11, 0x12,
    0x12, 0x18, 0x15, 0x18, 0x2f, 0x1a, 0x1a, 0x2f, 0x63, 0x42, 0x38, 0x42, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0xff, 0xc0,
    0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4,
    0x00, 0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x05, 0x06, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03,
    0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x8a, 0x00, 0xb5, 0xe3, 0xff, 0xd9};

const std::string& PicturePath() {
  static const std::string path = [] {
    const std::string name = "/tmp/tv-update-fuzzer-" + std::to_string(::getpid()) + ".jpg";
    WriteFile(name, kPicture, sizeof kPicture);
    return name;
  }();
  return path;
}

constexpr const char* kUri = "https://example.com/fuzz";

// Whether page n has a link annotation to kUri.
bool LinksTheUri(const tv::PdfDocument& document, std::int32_t n) {
  const tv::PdfObject page = document.Catalog()->PageDictAt(n);
  if (!page.IsDict()) return false;
  const tv::PdfObject annots = page.GetDict()->Lookup("Annots");
  if (!annots.IsArray()) return false;
  for (std::int32_t i = 0; i < annots.GetArray()->Count(); ++i) {
    const tv::PdfObject annot = annots.GetArray()->Get(i);
    if (!annot.IsDict()) continue;
    const tv::PdfObject action = annot.GetDict()->Lookup("A");
    if (action.IsDict() && tv::fuzz::StringOf(action.GetDict()->Lookup("URI")) == kUri) {
      return true;
    }
  }
  return false;
}

// How many of the first pages are read for their content: enough to see
// every kind of page, few enough that a file of thousands stays quick.
constexpr std::int32_t kPagesRead = 64;

// The stamped file opens with a password that opened the input, with
// `pages` pages. When that password gives the key the job wrote with, the
// stamped pages among the first kPagesRead (all of them but the page
// inserted second) begin with the stamp's first stream and carry its link,
// and the Info title, when the file has one, is the input's.
void CheckReopened(const std::string& path, const tv::fuzz::OpenedWith& input,
                   const std::vector<std::uint8_t>& jobKey, std::int32_t pages,
                   std::int32_t stamped) {
  const std::unique_ptr<tv::PdfDocument> document = tv::fuzz::OpenReadOnly(path, input.password);
  if (!document->Ok() || document->PageCount() != pages) std::abort();
  if (input.fileKey != jobKey) return;
  const std::int32_t read = std::min(pages, kPagesRead);
  const std::int32_t expected = std::min(stamped, read - 1);
  std::int32_t links = 0;
  for (std::int32_t n = 1; n <= read; ++n) {
    if (LinksTheUri(*document, n)) ++links;
  }
  if (tv::fuzz::PagesBeginningWithSave(*document, read) < expected || links < expected) {
    std::abort();
  }
  const std::optional<std::string> title = tv::fuzz::InfoTitle(*document);
  if (input.title && title && *title != *input.title) std::abort();
}

tv::StampList MakeStamps() {
  tv::StampList list;
  tv::TextStamp text;
  text.font_name = "Helvetica";
  text.font_size = 12;
  text.text = "Page \\p of \\c \\T \\f";
  text.x = text.y = tv::kPosBottomCentre;
  text.link_action = tv::kLinkLocalPage;
  text.link_page = 1;
  if (!list.AddText(text)) std::abort();
  tv::ImageStamp picture;
  picture.path = PicturePath();
  picture.x = picture.y = tv::kPosTopRight;
  picture.width = 50;
  picture.height = 25;
  picture.rotation = 30;
  picture.link_action = tv::kLinkWeb;
  picture.link_text = kUri;
  if (!list.AddImage(picture)) std::abort();
  tv::LineStamp line;
  line.x = line.y = tv::kPosCentre;
  line.percent_width = 50;
  line.line_width = 2;
  line.layer = tv::kLayerUnderlay;
  if (!list.AddLine(line)) std::abort();
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string path = WorkPath();
  if (!WriteFile(path, data, size)) return 0;

  const std::vector<tv::fuzz::OpenedWith> opened_with = tv::fuzz::PasswordsThatOpen(path);

  const char* password = nullptr;
  bool closed = false;
  std::int32_t pages = 0;
  std::int32_t stamped = 0;
  {
    tv::StampJob job;
    int opened = job.Open(path.c_str(), nullptr, nullptr);
    if (opened == tv::kStampJobNeedsPassword) {
      password = "user";
      opened = job.Open(path.c_str(), password, password);
    }
    if (opened != tv::kStampJobOpened) {
      std::remove(path.c_str());
      return 0;
    }
    pages = job.GetPageCount();
    const std::vector<std::uint8_t> mask(static_cast<std::size_t>(pages), 1);
    job.SetOption(tv::kOptPageMask, 0, 0, mask, nullptr);
    static const tv::StampList stamps = MakeStamps();
    const int applied = job.ApplyStamps(&stamps, 1, 0);
    // A page inserted second: every page of the file goes under the new tree.
    static const tv::StampList newPage = [] {
      tv::StampList list = MakeStamps();
      tv::PageSetup setup;
      setup.paper_code = 0;
      setup.width = 300;
      setup.height = 200;
      list.SetPageSetup(setup);
      return list;
    }();
    const int added = applied >= 0 ? job.ApplyStamps(&newPage, 2, 2) : 0;
    stamped = pages;
    if (added == 1) ++pages;
    closed = job.Close();
    // A file that has no page is not stamped (0); one that failed must not close.
    if (closed && (applied < 0 || (applied == 0 && stamped > 0) || added != 1)) std::abort();
  }

  if (!closed) {
    const std::vector<std::uint8_t> after = ReadFile(path);
    if (after.size() != size || std::memcmp(after.data(), data, size) != 0) std::abort();
  } else {
    // The job opened it with one of these passwords.
    const auto job = std::find_if(
        opened_with.begin(), opened_with.end(),
        [password](const tv::fuzz::OpenedWith& input) { return input.password == password; });
    if (job == opened_with.end()) std::abort();
    for (const tv::fuzz::OpenedWith& input : opened_with) {
      CheckReopened(path, input, job->fileKey, pages, stamped);
    }
  }
  std::remove(path.c_str());
  return 0;
}
