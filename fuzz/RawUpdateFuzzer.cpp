// The first byte chooses the road. Even: the rest is a PDF file opened for a
// raw update by handle (scan and page walk), with one text record stamped on
// page 1 and the update appended; a file that opened must open again after
// its update with at least as many pages, and every password that opened
// it in the reader (none, "user", "owner") must open the result there with
// at least its pages, from cross-reference data that other readers follow
// as written, the stamped page, when written again, beginning with the
// stamp's first stream (the update's streams decrypt), every string the
// update wrote there reading as the input's page's string there. The raw update
// refuses a file whose table the reader rebuilds, so every input that
// opens is checked. A stamp job then stamps the result again on every page
// (the parsed road, as a second batch run over the file does): when it
// closes, the file opens with at least the input's pages. Odd: the rest is
// a text file set as a text block into a new document in memory, the
// byte's bits choosing wrap, paginate, lengthen page and widen pages.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/job/HandleStamping.h"
#include "engine/job/StampJob.h"
#include "engine/job/StampList.h"
#include "engine/job/TextBlock.h"
#include "engine/job/WriterHandles.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/RawUpdateOpen.h"
#include "fuzz/StampedFileChecks.h"
#include "platform/Files.h"

namespace {

// One file per process, written again for every input.
const std::string& InputPath() {
  static const std::string path = "/tmp/raw_update_fuzzer_" + std::to_string(getpid()) + ".in";
  return path;
}

bool WriteInput(const std::uint8_t* data, std::size_t size) {
  tv::platform::OwnedFile file = tv::platform::OpenFile(InputPath().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file.get()) == size;
  return tv::platform::CloseFile(file) && written;
}

// The raw road's result stamped again by a stamp job, opened with the
// password that opened the input: the job's road (an update appended, or a
// copy) loses none of the input's pages.
void StampAgain(const tv::fuzz::OpenedWith& input) {
  bool closed = false;
  {
    tv::StampJob job;
    if (job.Open(InputPath().c_str(), input.password, input.password) != tv::kStampJobOpened) {
      return;
    }
    const std::vector<std::uint8_t> mask(static_cast<std::size_t>(job.GetPageCount()), 1);
    job.SetOption(tv::kOptPageMask, 0, 0, mask, nullptr);
    static const tv::StampList stamps = [] {
      tv::StampList list;
      tv::TextStamp text;
      text.font_name = "Helvetica";
      text.font_size = 12;
      text.text = "Again \\p of \\c";
      text.x = text.y = tv::kPosBottomCentre;
      if (!list.AddText(text)) std::abort();
      return list;
    }();
    job.ApplyStamps(&stamps, 1, 0);
    closed = job.Close();
  }
  if (!closed) return;
  const std::unique_ptr<tv::PdfDocument> document =
      tv::fuzz::OpenReadOnly(InputPath(), input.password);
  if (!document->Ok() || document->PageCount() < input.pages) std::abort();
}

void StampPdf(const std::uint8_t* data, std::size_t size) {
  if (!WriteInput(data, size)) return;
  const std::vector<tv::fuzz::OpenedWith> opened_with = tv::fuzz::PasswordsThatOpen(InputPath());
  const std::int32_t handle = tv::pdfw_open_for_stamping(InputPath().c_str());
  if (handle <= 0) return;
  tv::PdfWriter* ctx = tv::pdfw_handle_lookup(handle);
  const std::size_t pages = tv::pdfw_raw_pages(ctx).size();
  const std::int32_t stampedPage = pages > 0 ? tv::pdfw_raw_pages(ctx).front() : 0;
  // The stamped page's strings as each password reads the input.
  std::vector<std::optional<tv::fuzz::PageStrings>> inputStrings;
  for (const tv::fuzz::OpenedWith& input : opened_with) {
    inputStrings.push_back(
        tv::fuzz::StringsOfPage(*tv::fuzz::OpenReadOnly(InputPath(), input.password), stampedPage));
  }
  tv::pdfw_set_stamp_pages(ctx, {1, 1});
  tv::pdfw_add_text_stamp(handle, -1, -1, 0, 0, "Page \\p of \\P", 0xFF, 0, 0, 0, 0, 0, 0, 300, "",
                          12, 0, nullptr, 0);
  if (!tv::pdfw_stamp_and_close(handle)) return;
  int result = 0;
  tv::PdfWriter* again = tv::pdfw_open_update(InputPath().c_str(), &result);
  // New objects take the numbers from /Size on; a hostile input may already
  // name such a number (a reference to nothing), which then finds the new
  // object and may list one more page. Never fewer.
  if (again == nullptr || tv::pdfw_raw_pages(again).size() < pages) std::abort();
  tv::pdfw_delete(again);
  for (std::size_t i = 0; i < opened_with.size(); ++i) {
    const tv::fuzz::OpenedWith& input = opened_with[i];
    const std::unique_ptr<tv::PdfDocument> document =
        tv::fuzz::OpenReadOnly(InputPath(), input.password);
    if (!document->Ok() || document->PageCount() < input.pages ||
        document->UpdateNeedsRebuild()) {
      std::abort();
    }
    // The stamped page, when the update wrote it again (a page text the
    // raw road cannot edit is left as it was) and the reader lists it too
    // and reads its /Contents as the array the update wrote (a page text
    // the two read apart is not), begins with the stamp's first stream.
    const tv::CrossRefTable& table = *document->Table();
    // The Info the update writes anew with its dates (held against the
    // input's by the update's own read-back): a page that reaches it
    // reads them.
    const std::int32_t info = tv::fuzz::InfoNumber(*document);
    const auto written = [&table, &document, size, info](std::int32_t number) {
      if (number == info) return false;
      const tv::CrossRefEntry entry = table.Entry(number);
      return entry.kind == tv::kEntryInFile &&
             entry.offset + document->HeaderOffset() >= static_cast<std::int64_t>(size);
    };
    if (!written(stampedPage)) continue;
    // The strings the update wrote into the page and the objects it names
    // read as the input's there: each one copied into another object was
    // encrypted again for that object.
    const std::optional<tv::fuzz::PageStrings> strings =
        tv::fuzz::StringsOfPage(*document, stampedPage, written);
    if (inputStrings[i] && strings && !tv::fuzz::StringsReadAsInput(*inputStrings[i], *strings)) {
      std::abort();
    }
    for (std::int32_t n = 1; n <= document->PageCount(); ++n) {
      if (document->Catalog()->PageRefAt(n).number == stampedPage &&
          tv::fuzz::ContentsOf(*document, n).IsArray() &&
          !tv::fuzz::BeginsWithSave(*document, n)) {
        std::abort();
      }
    }
  }
  if (!opened_with.empty()) StampAgain(opened_with.front());
}

void SetTextBlock(std::uint8_t flags, const std::uint8_t* data, std::size_t size) {
  if (!WriteInput(data, size)) return;
  tv::PdfWriter* ctx = tv::pdfw_new();
  if (ctx == nullptr || tv::pdfw_open_file(ctx, "") != 1) std::abort();
  tv::StampList list;
  list.PageWidth(300);
  list.PageHeight(200);
  tv::pdfw_begin_page(ctx, 300, 200, 0);
  tv::TextBlockItem item;
  item.path = InputPath();
  item.font_name = "Helvetica";
  item.font_size = 10;
  item.margin_left = item.margin_right = item.margin_top = item.margin_bottom = 20;
  item.tab_width = flags >> 5;
  item.wrap = (flags >> 1) & 1 ? 1 : 2;
  item.paginate = (flags >> 2) & 1;
  item.lengthen_page = (flags >> 3) & 1;
  item.widen_pages = (flags >> 4) & 1;
  item.background_color = (flags & 0x40) ? 0xC0C0C0 : -1;
  item.rotation = (flags & 0x80) ? 30 : 0;
  tv::DrawTextBlock(ctx, item, list);
  tv::pdfw_end_page(ctx);
  if (tv::pdfw_close(ctx) != 1) std::abort();
  tv::pdfw_take_output(ctx);
  tv::pdfw_delete(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    StampPdf(data + 1, size - 1);
  } else {
    SetTextBlock(data[0], data + 1, size - 1);
  }
  std::remove(InputPath().c_str());
  return 0;
}
