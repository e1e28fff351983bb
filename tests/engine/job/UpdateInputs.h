// Inputs of the update tests, each a small valid file written by the test
// itself: two pages under a root that gives them their media box, Helvetica
// as /F1, an Info dictionary; each variant changes one thing.
#pragma once

#include <string>

#include "tests/support/TestPdfBuilder.h"

namespace tv::test {

inline constexpr char kFirstContent[] = "BT /F1 12 Tf 20 100 Td (one) Tj ET";
inline constexpr char kSecondContent[] = "0 0 1 rg 100 100 50 50 re f";

// Catalog, page-tree root, the two contents, the font and the indirect
// array of both contents; page 2 unless the caller writes its own.
inline void CommonObjects(TestPdfBuilder& pdf, bool secondPage = true,
                          const std::string& kids = "[3 0 R 8 0 R] /Count 2") {
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>");
  pdf.Object(2, "<< /Type /Pages /Kids " + kids + " /MediaBox [0 0 300 200] >>");
  pdf.Stream(4, "", kFirstContent);
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.Stream(6, "", kSecondContent);
  pdf.Object(7, "[4 0 R 6 0 R]");
  if (secondPage) pdf.Object(8, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
}

inline constexpr char kFirstPage[] =
    "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>";

// Page 1 with the given /Contents entry (or none), its resources direct.
inline std::string ContentsVariants(const std::string& contents) {
  TestPdfBuilder pdf;
  CommonObjects(pdf);
  pdf.Object(
      3, "<< /Type /Page /Parent 2 0 R " + contents + " /Resources << /Font << /F1 5 0 R >> >> >>");
  pdf.Object(9, "<< /Title (Variants) /Producer (tests) >>");
  pdf.EndSection("/Root 1 0 R /Info 9 0 R");
  return pdf.Bytes();
}

// Both pages share one resource dictionary object whose fonts, pictures and
// procedure sets are objects of their own.
inline std::string SharedIndirectResources() {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 /MediaBox [0 0 300 200] >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 10 0 R >>");
  pdf.Stream(4, "", std::string(kFirstContent) + " q 20 0 0 20 100 20 cm /Im1 Do Q");
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.Stream(6, "", kSecondContent);
  pdf.Object(8, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources 10 0 R >>");
  pdf.Object(9, "<< /Title (Shared) >>");
  pdf.Object(10, "<< /Font 11 0 R /XObject 12 0 R /ProcSet 13 0 R >>");
  pdf.Object(11, "<< /F1 5 0 R >>");
  pdf.Object(12, "<< /Im1 14 0 R >>");
  pdf.Object(13, "[/PDF /Text /ImageB]");
  pdf.Stream(14,
             "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
             "/BitsPerComponent 8",
             "\x40\xC0");
  pdf.EndSection("/Root 1 0 R /Info 9 0 R");
  return pdf.Bytes();
}

// The first page, its content and the Info dictionary have generations
// above 0.
inline std::string GenerationTwo() {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 2 R 8 0 R] /Count 2 /MediaBox [0 0 300 200] >>");
  pdf.Object(
      3, "<< /Type /Page /Parent 2 0 R /Contents 4 1 R /Resources << /Font << /F1 5 0 R >> >> >>",
      2);
  pdf.Stream(4, "", kFirstContent, 1);
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.Stream(6, "", kSecondContent);
  pdf.Object(8, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  pdf.Object(9, "<< /Title (Generations) /Author (three) >>", 3);
  pdf.EndSection("/Root 1 0 R /Info 9 3 R");
  return pdf.Bytes();
}

// Annotations written inline in the first page's /Annots, and an indirect
// /Annots array on the second.
inline std::string DirectAnnotations() {
  TestPdfBuilder pdf;
  CommonObjects(pdf, false);
  pdf.Object(3,
             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
             "/Annots [<< /Type /Annot /Subtype /Text /Rect [10 150 30 170] /Contents (a note) >> "
             "<< /Type /Annot /Subtype /Square /Rect [40 150 60 170] /C [0 1 0] >>] >>");
  pdf.Object(8, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots 10 0 R >>");
  pdf.Object(9, "<< /Title (Annotations) >>");
  pdf.Object(10, "[11 0 R]");
  pdf.Object(11, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (second) >>");
  pdf.EndSection("/Root 1 0 R /Info 9 0 R");
  return pdf.Bytes();
}

// Info with a UTF-16 title, an entry of its own and /Trapped.
inline std::string Utf16Info() {
  TestPdfBuilder pdf;
  CommonObjects(pdf);
  pdf.Object(3, kFirstPage);
  pdf.Object(9,
             "<< /Title <FEFF0053007400E4006D007000200000> /Author (plain \\(escaped\\)) "
             "/Custom (kept) /Trapped /False /CreationDate (D:20200102030405+01'00') "
             "/ModDate (D:20200102030405+01'00') >>");
  pdf.EndSection("/Root 1 0 R /Info 9 0 R");
  return pdf.Bytes();
}

inline std::string WithoutInfo() {
  TestPdfBuilder pdf;
  CommonObjects(pdf);
  pdf.Object(3, kFirstPage);
  pdf.EndSection("/Root 1 0 R");
  return pdf.Bytes();
}

// Three pages, then an update that inserts a new page at position 2: page
// order and object order differ.
inline std::string PageInsertedAtTwo() {
  TestPdfBuilder pdf;
  CommonObjects(pdf, true, "[3 0 R 8 0 R 15 0 R] /Count 3");
  pdf.Object(3, kFirstPage);
  pdf.Object(15, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
  pdf.Object(9, "<< /Title (Inserted) >>");
  pdf.EndSection("/Root 1 0 R /Info 9 0 R");
  pdf.Stream(21, "", "0 1 0 rg 20 20 100 100 re f");
  pdf.Object(20, "<< /Type /Page /Parent 2 0 R /Contents 21 0 R /Rotate 90 >>");
  pdf.Object(
      2, "<< /Type /Pages /Kids [3 0 R 20 0 R 8 0 R 15 0 R] /Count 4 /MediaBox [0 0 300 200] >>");
  pdf.EndSection("/Root 1 0 R /Info 9 0 R");
  return pdf.Bytes();
}

}  // namespace tv::test
