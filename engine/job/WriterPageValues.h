// StampPageValues over a writer context: the page it is rewriting or
// writing, the document's page count and information, and the paths the
// file codes show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/StampPageValues.h"

namespace tv {

struct PdfWriter;

// Text-string bytes of a document (UTF-16 big-endian after FE FF, else
// PDFDocEncoding) as UTF-8; unpaired surrogates become U+FFFD.
std::string PdfTextToUtf8(std::string_view bytes);

class WriterPageValues : public StampPageValues {
 public:
  // The document information is read from the writer once, here. pageCount
  // is the number of the document's pages read, or -1 for a new document,
  // whose pages are counted as they are written (the page being written is
  // the last); filePath the file being written, workPath the user's file
  // when the two differ (else empty). unreadSlots are the slots of the
  // document's page tree that other readers show as pages but that hold no
  // page read, each as the number of pages read before it (ascending): the
  // stamps count them, as a viewer numbers the pages.
  WriterPageValues(const PdfWriter& writer, std::int32_t pageCount, std::string filePath,
                   std::string workPath, std::vector<std::int32_t> unreadSlots = {});

  PageFrame Frame() const override;
  std::int32_t PageNumber() const override;
  std::int32_t PageCount() const override;
  std::int32_t LinkPageCount() const override;
  std::optional<std::string_view> DocumentInfo(DocumentInfoKey key) const override;
  std::string_view DocumentFilePath() const override { return filePath_; }
  std::string_view WorkFilePath() const override { return workPath_; }
  LocalDateTime LocalNow() const override;

 private:
  const PdfWriter& writer_;
  std::int32_t pageCount_;
  std::vector<std::int32_t> unreadSlots_;
  std::string filePath_;
  std::string workPath_;
  std::array<std::optional<std::string>, 3> info_;  // title, author, subject in UTF-8
};

}  // namespace tv
