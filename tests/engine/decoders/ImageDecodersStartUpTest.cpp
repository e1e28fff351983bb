// The image decoders join engine start-up wherever they are linked: a
// document read by the reader alone, with nothing else of the engine called
// or registered, decodes its JBIG2 and JPEG 2000 pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfDocument.h"
#include "tests/engine/reader/DocumentTestFiles.h"
#include "tests/support/PictureDocument.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

TEST(ImageDecodersStartUp, AReaderAloneDecodesJbig2AndJpeg2000Pictures) {
  const test::PictureDocument pictures = test::MakePictureDocument();
  const ReportLog log;
  const std::unique_ptr<PdfDocument> document = test::OpenBytes(pictures.bytes);
  ASSERT_TRUE(document->Ok());
  const CrossRefTable& table = *document->Table();
  const PdfObject jbig2 = table.Fetch(test::PictureDocument::kJbig2Object, 0, 0);
  EXPECT_EQ(jbig2.GetStream()->GetKind(), kStreamJbig2);
  EXPECT_EQ(test::DecodedBytes(jbig2), pictures.jbig2Decoded);
  EXPECT_EQ(test::DecodedBytes(table.Fetch(test::PictureDocument::kJpxObject, 0, 0)),
            pictures.jpxDecoded);
  EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

}  // namespace
}  // namespace tv
