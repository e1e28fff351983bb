// The writer's exact bytes: header, object and stream framing, cross-reference
// rows, every trailer form with its identifier and provenance entry, and the
// text form of parsed objects.
#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>
#include <utility>

#include "WriterTestSupport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/SourceStream.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/crypt/WriterEncryption.h"

namespace tv {
namespace {

using testing::BindUpdateTarget;
using testing::FindTargetId;
using testing::FindTargetRoots;
using testing::WriterFixture;

// Replaces every run of 32 upper-case hex digits (digest identifiers) by "<D>".
std::string MaskDigests(const std::string& text) {
  // Only the hex digits are replaced; the angle brackets the writer puts around each identifier
  // stay, so a written "<hex>" reads as "<D>" in the expected texts.
  return std::regex_replace(text, std::regex("[0-9A-F]{32}"), "D");
}

class SyntaxTest : public WriterFixture {};

// Codes 10 to 18 give "%PDF-1.x" and codes outside that range, such as 9 and 19, fall back to 1.4;
// each header is 9 bytes of version line plus the 18-byte marker line, so 27 in all.
TEST_F(SyntaxTest, HeaderIs27BytesForEveryVersionCode) {
  struct Case {
    int version;
    const char* text;
  };
  const Case cases[] = {{10, "%PDF-1.0\n"}, {14, "%PDF-1.4\n"}, {17, "%PDF-1.7\n"},
                        {18, "%PDF-1.8\n"}, {9, "%PDF-1.4\n"},  {19, "%PDF-1.4\n"}};
  for (const auto& c : cases) {
    // The version is set on the context before opening, since the header is written by
    // pdfw_open_file.
    ctx->version = c.version;
    ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
    EXPECT_EQ(Output(), std::string(c.text) + "%TVellumark-Stmp\r\n") << c.version;
    EXPECT_EQ(pdfw_tell(ctx), kHeaderLength);
    // Ending the document and setting the scope back to object level lets the next pass of the
    // loop open a new file.
    pdfw_end_document(ctx);
    pdfw_set_scope(ctx, kScopeObject);
  }
}

TEST_F(SyntaxTest, ObjectsAndStreamsAreFramedByteForByte) {
  // With level zero the stream body is written as it is, so its length and bytes can be checked
  // exactly.
  ctx->compressLevel = 0;
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  EXPECT_EQ(pdfw_begin_object(ctx, 0), 1);
  pdfw_puts(ctx, " <</Type /Pages >> endobj ");
  pdfw_begin_stream(ctx);
  // begin_stream allocates the stream object (2) and its length object (3) and writes "/Length 3 0
  // R"; a second call while a stream is open adds nothing.
  pdfw_begin_stream(ctx);      // already open: nothing
  pdfw_puts(ctx, "\n0 0 m ");  // a body that starts with LF survives the CR LF
  pdfw_end_stream(ctx);
  pdfw_end_stream(ctx);  // none open: nothing
  // The length object holds 7, the byte count of the body "\n0 0 m ", and the body is closed by a
  // lone CR before "endstream".
  EXPECT_EQ(Output(),
            "%PDF-1.4\n%TVellumark-Stmp\r\n"
            "1 0 obj  <</Type /Pages >> endobj "
            "2 0 obj  <</Length 3 0 R >>  stream\r\n\n0 0 m \rendstream endobj "
            "3 0 obj 7 endobj ");
  // Object 1 starts right after the 27-byte header; object 2 starts at 61 = 27 + 34, the length of
  // "1 0 obj  <</Type /Pages >> endobj ".
  EXPECT_EQ(ctx->offsets[1], 27);
  EXPECT_EQ(ctx->offsets[2], 61);
  EXPECT_EQ(ctx->contentStreams, std::vector<std::int32_t>{2});
}

TEST_F(SyntaxTest, CompressedStreamsNameTheirFilterAndCountTheDeflatedBody) {
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  // Taking the output drops the header, so the stream's object starts the captured text.
  pdfw_take_output(ctx);
  pdfw_begin_stream(ctx);
  for (int i = 0; i < 200; ++i) pdfw_puts(ctx, "1 0 0 1 0 0 cm ");
  pdfw_end_stream(ctx);
  const std::string out = Output();
  const std::string head = "1 0 obj  <</Length 2 0 R /Filter /FlateDecode >>  stream\r\n";
  ASSERT_EQ(out.compare(0, head.size(), head), 0);
  const std::size_t end = out.find("\rendstream endobj 2 0 obj ");
  ASSERT_NE(end, std::string::npos);
  // 26 is the length of "\rendstream endobj 2 0 obj ", so what follows is the length object's
  // value, which must equal the deflated body's size.
  EXPECT_EQ(out.substr(end + 26), std::to_string(end - head.size()) + " endobj ");
}

// Object 2 is allocated but never written, so its row is a free one with offset zero; object 3
// starts at 48 = 27 + 21, and startxref is 70 = 48 + 21 + the lone CR before "xref".
TEST_F(SyntaxTest, NewDocumentTableAndTrailer) {
  OpenInMemory();
  ctx->infoObject = pdfw_begin_object(ctx, 0);
  pdfw_puts(ctx, " <<>> endobj ");
  pdfw_alloc_object(ctx);  // allocated, never written
  ctx->catalogObject = pdfw_begin_object(ctx, 0);
  pdfw_puts(ctx, " <<>> endobj ");
  pdfw_puts(ctx, "\r");
  pdfw_write_new_document_xref_trailer(ctx);
  const std::string out = Output();
  EXPECT_EQ(MaskDigests(out),
            "1 0 obj  <<>> endobj 3 0 obj  <<>> endobj \r"
            "xref\r0 4\r"
            "0000000000 65535 f\r\n"
            "0000000027 00000 n\r\n"
            "0000000000 00000 f\r\n"
            "0000000048 00000 n\r\n"
            "trailer\r <</Size 4 /Root 3 0 R /Info 1 0 R /ID[<D><D>] >> "
            "\rstartxref\r70\r%%EOF\r\n");
  // Both identifier halves are the same digest.
  const std::size_t id = out.find("/ID[<");
  // The second half starts 39 bytes after "/ID[": 5 for "/ID[<", 32 digits, then "><".
  EXPECT_EQ(out.substr(id + 5, 32), out.substr(id + 39, 32));
}

TEST_F(SyntaxTest, NewDocumentTrailerOfAnEncryptedDocumentRepeatsTheFileIdentifier) {
  OpenInMemory();
  // RC4 with a 5-byte key; the encryption dictionary becomes object 2, which the trailer names as
  // /Encrypt.
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 5, "owner", "user");
  ctx->infoObject = pdfw_begin_object(ctx, 0);
  pdfw_puts(ctx, " <<>> endobj ");
  ctx->catalogObject = ctx->infoObject;
  pdfw_write_encrypt_dict(ctx);
  Output();
  pdfw_write_new_document_xref_trailer(ctx);
  std::string id;
  // The expected identifier is fileId1 in upper-case hex, built here with its own digit table and
  // not through the writer's formatter.
  for (std::uint8_t byte : ctx->fileId1) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    id += kDigits[byte >> 4];
    id += kDigits[byte & 15];
  }
  const std::string out = Output();
  EXPECT_NE(out.find("/Encrypt 2 0 R /ID[<" + id + "><" + id + ">] >> "), std::string::npos) << out;
}

// An update of a parsed file: base 100, catalog 1, Info 2, page 7 rewritten.
class UpdateTrailerTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
    // The update continues a file of 100 objects, so its own objects are numbered from 101; /Prev
    // 5000 and the provenance size 1234 come from here.
    BindUpdateTarget(ctx, {.objects = 100, .root = 1, .info = 2, .prev = 5000, .size = 1234});
    pdfw_add_unique_id(ctx, 7);
    // Page 7 is recorded at offset 6000 with generation 2, so its row keeps that generation.
    pdfw_set_parsed_object(ctx, 7, 6000, 2, kParsedRecordFirst);
    // Object 101 starts at offset 27, right after the header; the allocated 102 later gets a free
    // row.
    pdfw_begin_object(ctx, 0);  // 101, right after the header
    pdfw_alloc_object(ctx);     // 102, never written
  }
};

// Objects of the parsed file keep their generations: the rewritten page 7,
// and Info 2 in its row and in the trailer's reference.
TEST_F(UpdateTrailerTest, UpdateSectionAndTrailerWithProvenance) {
  // Info 2 has no recorded offset (-1) but generation 1, which its row and the trailer's "/Info 2
  // 1 R" both carry.
  pdfw_set_parsed_object(ctx, 2, -1, 1, kParsedRecordFirst);
  Output();
  // 7000 is the new offset of Info and 8000 that of the catalog; their rows come first, Info
  // before the catalog, then the rewritten objects, then the update's own subsection.
  pdfw_write_xref_trailer(ctx, 7000, 8000);
  pdfw_write_startxref(ctx, 9000, true);
  const std::string zeros(32, '0');
  // No identifier was set, so both halves are 32 zeros; "(bcde)" is the provenance form of the
  // input size 1234.
  EXPECT_EQ(Output(),
            "xref\r0 1\r0000000000 65535 f\r\n"
            "2 1\r0000007000 00001 n\r\n"
            "1 1\r0000008000 00000 n\r\n"
            "7 1\r0000006000 00002 n\r\n"
            "101 2\r0000000027 00000 n\r\n0000000000 00000 f\r\n"
            "trailer <</Size 103 /Info 2 1 R /Root 1 0 R /Prev 5000 "
            "/ID [<" +
                zeros + "><" + zeros +
                ">] /Dovazid (bcde) >> "
                "\rstartxref\r\r9000\r%%EOF\r\n");
}

TEST_F(UpdateTrailerTest, UpdateWithoutOwnObjectsOrCatalogStillListsAnEmptySubsection) {
  // With no objects of its own the update still writes "101 0" with no rows, and /Size stays 101.
  ctx->lastObject = 0;
  ctx->crypt.encryptObject = 40;
  ctx->fileId1[0] = 0xAB;
  Output();
  // A catalog offset of -1 leaves out the catalog's row, but the trailer still names /Root 1 0 R.
  pdfw_write_xref_trailer(ctx, 7000, -1);
  // Setting only the first byte of fileId1 gives "AB" followed by 30 zeros in the first half,
  // while the second half stays 32 zeros.
  EXPECT_EQ(Output(),
            "xref\r0 1\r0000000000 65535 f\r\n"
            "2 1\r0000007000 00000 n\r\n"
            "7 1\r0000006000 00002 n\r\n"
            "101 0\r"
            "trailer <</Size 101 /Info 2 0 R /Root 1 0 R /Prev 5000 /Encrypt 40 0 R "
            "/ID [<AB" +
                std::string(30, '0') + "><" + std::string(32, '0') + ">] /Dovazid (bcde) >> ");
}

// The parsed file's identifiers are written whole, whatever their length
// (an encrypted file's key was computed over every byte of the first), an
// empty one as an empty string, and its /Encrypt keeps its generation.
TEST_F(UpdateTrailerTest, ParsedIdentifiersAndEncryptReferenceAreKeptWhole) {
  ctx->crypt.encryptObject = 40;
  ctx->crypt.encryptGeneration = 3;
  // Identifiers read from the parsed file replace fileId1: 20 bytes give 40 hex digits, 2 bytes
  // give 4.
  ctx->fileIdBytes[0].emplace(20, 0x5A);
  ctx->fileIdBytes[1] = std::vector<std::uint8_t>{0x01, 0x02};
  Output();
  pdfw_write_xref_trailer(ctx, -1, -1);
  std::string first;
  for (int i = 0; i < 20; ++i) first += "5A";
  std::string out = Output();
  EXPECT_NE(out.find("/Encrypt 40 3 R /ID [<" + first + "><0102>] "), std::string::npos) << out;

  // An engaged but empty first identifier is written as "<>" and not dropped.
  ctx->fileIdBytes[0].emplace();
  pdfw_write_xref_trailer(ctx, -1, -1);
  out = Output();
  EXPECT_NE(out.find("/ID [<><0102>] "), std::string::npos) << out;
}

TEST_F(UpdateTrailerTest, RawUpdateKeepsTheOldIdentifierAndWritesTheSizeInDecimal) {
  // The last argument says whether the old identifier was a literal string; false keeps it as the
  // hex string "0123ABCD".
  FindTargetId(ctx, 0, "0123ABCD", false);
  Output();
  pdfw_write_raw_update_xref_trailer(ctx, 7000);
  // Here the provenance size is a plain decimal 1234, and startxref is 37, 27 header bytes plus
  // the 10 bytes of "101 0 obj " the fixture wrote.
  EXPECT_EQ(MaskDigests(Output()),
            "xref\r0 1\r0000000000 65535 f\r\n"
            "2 1\r0000007000 00000 n\r\n"
            "7 1\r0000006000 00002 n\r\n"  // the recorded generation
            "101 2\r0000000027 00000 n\r\n0000000000 00000 f\r\n"
            "trailer <</Size 103 /Info 2 0 R /Root 1 0 R /Prev 5000 /Dovazid 1234 "
            "/ID[<0123ABCD><D>] >> \rstartxref\r\r37\r%%EOF\r\n");
  // A literal identifier is kept in parentheses.
  FindTargetId(ctx, 0, "lit", true);
  pdfw_write_raw_update_xref_trailer(ctx, 7000);
  EXPECT_NE(Output().find("/ID[(lit)<"), std::string::npos);
  // An empty found identifier is replaced by a digest in both halves.
  FindTargetId(ctx, 0, "", true);
  pdfw_write_raw_update_xref_trailer(ctx, 7000);
  EXPECT_NE(MaskDigests(Output()).find("/ID[<D><D>] >> "), std::string::npos);
  // An encrypted input's key derived from no identifier bytes: the first
  // identifier stays empty.
  FindTargetId(ctx, 0, "", false);
  // With RC4 and an empty parsed first identifier, the first half stays empty so the input's key
  // still matches.
  ctx->crypt.kind = kWriterCryptRc4;
  ctx->fileIdBytes[0].emplace();
  pdfw_write_raw_update_xref_trailer(ctx, 7000);
  EXPECT_NE(MaskDigests(Output()).find("/ID[<><D>] >> "), std::string::npos);
}

TEST_F(UpdateTrailerTest, CatalogEditForm) {
  // The page-tree root is object 3, so the catalog edit writes rows for the catalog (8000), the
  // root (8100) and Info (8200), in that order.
  FindTargetRoots(ctx, "", 3, "", 0);
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 16, "", "");
  ctx->crypt.encryptObject = 40;
  Output();
  pdfw_write_catalog_edit_xref_trailer(ctx, 8000, 8100, 8200);
  // In this form "/ID" follows "/Encrypt 40 0 R" with no blank between them.
  EXPECT_EQ(MaskDigests(Output()),
            "xref\r0 1\r0000000000 65535 f\r\n"
            "1 1\r0000008000 00000 n\r\n"
            "3 1\r0000008100 00000 n\r\n"
            "2 1\r0000008200 00000 n\r\n"
            "101 2\r0000000027 00000 n\r\n0000000000 00000 f\r\n"
            "trailer <</Size 103 /Info 2 0 R /Root 1 0 R /Prev 5000 /Encrypt 40 0 R"
            "/ID[<D><D>] >> \rstartxref\r\r37\r%%EOF\r\n");
}

// Each row is 10 offset digits, a blank, 5 generation digits, a blank, a letter and CR LF, so 20
// bytes; an 11-digit offset makes the last row 21, and 60 + 21 = 81.
TEST(SyntaxRowsTest, EveryRowIs20BytesEndingInCrLf) {
  PdfWriter* ctx = pdfw_new();
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  pdfw_take_output(ctx);
  pdfw_write_xref_free_head(ctx);
  pdfw_write_xref_row(ctx, 1234567890, 65535);
  pdfw_write_xref_free_row(ctx);
  pdfw_write_xref_row(ctx, 12345678901LL, 0);  // offsets beyond 4 GB keep their digits
  const auto bytes = pdfw_take_output(ctx);
  const std::string out(bytes.begin(), bytes.end());
  ASSERT_EQ(out.size(), 81u);
  EXPECT_EQ(out.substr(0, 60),
            "0000000000 65535 f\r\n1234567890 65535 n\r\n0000000000 00000 f\r\n");
  EXPECT_EQ(out.substr(60), "12345678901 00000 n\r\n");
  pdfw_delete(ctx);
}

// Rows whose numbers fit their fields are written field by field; the rest
// go through the formatter. Both must read as the formatter writes them.
TEST(SyntaxRowsTest, RowsReadAsTheFormatterWritesThem) {
  PdfWriter* ctx = pdfw_new();
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  pdfw_take_output(ctx);
  auto take = [&] {
    const auto bytes = pdfw_take_output(ctx);
    return std::string(bytes.begin(), bytes.end());
  };
  // Both the fast field-by-field path and the formatter path are exercised: values that fit,
  // values beyond ten or five digits, and negative ones.
  const std::pair<std::int64_t, std::int32_t> rows[] = {
      {0, 0},          {7, 1},           {10, 10},        {99, 99},
      {100, 100},      {2469741, 65535}, {1234567890, 2}, {9999999999LL, 99999},
      {10000000000LL, 0},  // an offset beyond ten digits keeps them all
      {5, 100000},         // so does a generation beyond five
      {-3, 0},         {0, -1}};
  for (const auto& [offset, generation] : rows) {
    pdfw_printf(ctx, "%010ld %05ld n\r\n", offset, generation);
    const std::string formatted = take();
    pdfw_write_xref_row(ctx, offset, generation);
    // Each row is taken twice, once through the formatter and once through pdfw_write_xref_row,
    // and the two texts must be equal.
    EXPECT_EQ(take(), formatted) << offset << " " << generation;
  }
  pdfw_delete(ctx);
}

// Each decimal digit d is written as the letter 'a' + d in parentheses, so 1024 gives "(bace)"; a
// size of zero gives an empty value.
TEST(ProvenanceTest, InputSizeAsLetters) {
  EXPECT_EQ(pdfw_provenance_value(1234), "(bcde)");
  EXPECT_EQ(pdfw_provenance_value(5), "(f)");
  EXPECT_EQ(pdfw_provenance_value(1024), "(bace)");
  EXPECT_EQ(pdfw_provenance_value(9876543210LL), "(jihgfedcba)");
  EXPECT_EQ(pdfw_provenance_value(0), "");
}

// ---- serialising parsed objects ------------------------------------------------

class SerializeTest : public WriterFixture {
 protected:
  // Each call serializes into a fresh string, so the expected texts hold only the one object.
  std::string Text(const PdfObject& object, int mode = kSerializeAsIs, int lengthIndex = 0) {
    std::string text;
    pdfw_serialize_object(ctx, object, text, mode, lengthIndex);
    return text;
  }
};

// Every token ends in a blank; reals keep at least one fractional digit and at most twelve; names
// escape with lower-case hex, and strings with bytes outside text go as lower-case hex strings.
TEST_F(SerializeTest, ScalarsStringsAndNames) {
  struct Case {
    PdfObject object;
    const char* text;
  };
  const Case cases[] = {
      {PdfObject::MakeBool(true), "true "},
      {PdfObject::MakeBool(false), "false "},
      {PdfObject::MakeInt(3), "3 "},
      {PdfObject::MakeInt(-17), "-17 "},
      {PdfObject::MakeReal(3.0), "3.0 "},
      {PdfObject::MakeReal(0.5), "0.5 "},
      {PdfObject::MakeReal(-2.25), "-2.25 "},
      {PdfObject::MakeReal(1.0 / 3), "0.333333333333 "},
      // A number of 400 digits and a point reads as infinity; "inf" is no PDF number.
      {PdfObject::MakeReal(std::numeric_limits<double>::infinity()), "0.0 "},
      {PdfObject::MakeReal(-std::numeric_limits<double>::infinity()), "0.0 "},
      {PdfObject::MakeReal(std::numeric_limits<double>::quiet_NaN()), "0.0 "},
      {PdfObject::MakeNull(), "null "},
      {PdfObject::MakeName("A B"), "/A#20B "},
      {PdfObject::MakeName("Type1C-x"), "/Type1C#2dx "},
      {PdfObject::MakeString(EngineString("a(b)\\\r\n")), "(a\\(b\\)\\\\\\r\\n) "},
      {PdfObject::MakeString(EngineString(std::string_view("A\0\xFF", 3))), "<4100ff> "},
      {PdfObject::MakeRef(12, 0), "12 0 R "},
      // What the parser could not read keeps a dictionary key paired.
      {PdfObject::MakeCommand("obj"), "null "},
      {PdfObject::MakeError(), "null "},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.object), c.text) << c.text;
}

TEST_F(SerializeTest, ContainersModesAndLengthIndex) {
  PdfObject dict = PdfObject::MakeDict(nullptr);
  dict.GetDict()->Add("Type", PdfObject::MakeName("Catalog"));
  dict.GetDict()->Add("Pages", PdfObject::MakeRef(3, 0));
  PdfObject array = PdfObject::MakeArray(nullptr);
  array.GetArray()->Add(PdfObject::MakeInt(0));
  array.GetArray()->Add(PdfObject::MakeRef(9, 1));
  dict.GetDict()->Add("Kids", std::move(array));
  dict.GetDict()->Add("Length", PdfObject::MakeInt(100));

  // Without a mode, references are copied as they are and keys keep their order.
  EXPECT_EQ(Text(dict), "<< /Type /Catalog /Pages 3 0 R /Kids [ 0 9 1 R ] /Length 100 >> ");
  // The length of an AES copy: (100 / 16 + 2) * 16.
  EXPECT_EQ(Text(PdfObject::MakeInt(100), kSerializeAsIs, -1), "128 ");

  // Renumbering modes pass references through the copier's map at every level.
  ctx->mapObjectNumber = [](std::int32_t number, std::int32_t) {
    return std::pair<std::int32_t, std::int32_t>(number + 1000, 0);
  };
  // This mode drops the /Pages entry altogether, as well as renumbering the rest.
  EXPECT_EQ(Text(dict, kSerializeWithoutPages),
            "<< /Type /Catalog /Kids [ 0 1009 0 R ] /Length 100 >> ");
  EXPECT_EQ(Text(dict, 1),
            "<< /Type /Catalog /Pages 1003 0 R /Kids [ 0 1009 0 R ] /Length 100 >> ");
  // Mode m > 1 keeps the number m - 1 as it is.
  EXPECT_EQ(Text(dict, 4), "<< /Type /Catalog /Pages 3 0 R /Kids [ 0 1009 0 R ] /Length 100 >> ");
  EXPECT_EQ(Text(dict, kSerializeAsIs), Text(dict, kSerializeInlineArrays));
}

TEST_F(SerializeTest, StreamsGiveTheirDictionaryOnly) {
  PdfObject dict = PdfObject::MakeDict(nullptr);
  dict.GetDict()->Add("Length", PdfObject::MakeInt(100));
  dict.GetDict()->Add("Filter", PdfObject::MakeName("FlateDecode"));
  static const std::uint8_t kBody[] = "body bytes are copied by the caller";
  PdfObject stream = PdfObject::HoldStream(
      MakeStream<MemoryDataStream>(kBody, 0, std::int64_t{sizeof kBody}, dict).release());
  // The body bytes are not written; only the stream's dictionary is serialized.
  EXPECT_EQ(Text(stream), "<< /Length 100 /Filter /FlateDecode >> ");
  // Length index 1: the first entry is the body length of an AES copy.
  EXPECT_EQ(Text(stream, kSerializeAsIs, 1), "<< /Length 128 /Filter /FlateDecode >> ");
}

TEST_F(SerializeTest, HostileNestingIsCutOffInsteadOfOverflowingTheStack) {
  PdfObject outer = PdfObject::MakeArray(nullptr);
  PdfArray* current = outer.GetArray();
  // At two bytes per "[ " a full thousand levels could not fit in 2000 bytes, so passing means the
  // depth was cut and a "null " put in its place.
  for (int i = 0; i < 1000; ++i) {
    PdfObject inner = PdfObject::MakeArray(nullptr);
    PdfArray* next = inner.GetArray();
    current->Add(std::move(inner));
    current = next;
  }
  const std::string text = Text(outer);
  EXPECT_NE(text.find("null "), std::string::npos);
  EXPECT_LT(text.size(), 2000u);
}

TEST_F(SerializeTest, StringsOfAnEncryptedDocumentAreEncryptedForTheCurrentObject) {
  OpenInMemory();
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 5, "o", "u");
  ctx->output->objectNumber = 12;
  ctx->output->generation = 0;
  const std::string text = Text(PdfObject::MakeString(EngineString("Hello")));
  // Five encrypted bytes give ten hex digits, plus "<", "> " and the closing blank.
  ASSERT_EQ(text.size(), 13u);  // "<" + 10 lower-case hex digits + "> "
  // Decrypting with the object key of 12 0 gives the text back.
  std::uint8_t material[10];
  // The object key comes from the 5-byte file key, the object number in three low-order-first
  // bytes and the generation in two, hashed with MD5, with the first 5 + 5 = 10 bytes of the
  // digest used as the RC4 key.
  std::copy_n(ctx->crypt.fileKey.begin(), 5, material);
  const std::uint8_t tail[5] = {12, 0, 0, 0, 0};
  std::copy_n(tail, 5, material + 5);
  const Md5DigestBytes key = Md5Digest(material);
  Rc4State state;
  Rc4SetKey(state, {key.data(), 10});
  std::uint8_t bytes[5];
  for (int i = 0; i < 5; ++i)
    bytes[i] = static_cast<std::uint8_t>(std::stoi(text.substr(1 + 2 * i, 2), nullptr, 16));
  // RC4 is symmetric, so running the cipher again over the written bytes gives the plain text.
  Rc4Crypt(state, bytes, bytes, 5);
  EXPECT_EQ(std::string(bytes, bytes + 5), "Hello");
}

}  // namespace
}  // namespace tv
