/*
 * Copies value text from one object of an encrypted file into another: pdfw_input_string_owner
 * names an input object with its table's generation, and pdfw_text_for_object walks the strings
 * inside one read value, decrypting each for the source object and encrypting it again, as a hex
 * string, for the target.
 */
#include "engine/writer/RekeyedText.h"

#include <span>
#include <vector>

#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/StreamCipher.h"

namespace tv {

namespace {

std::span<const std::uint8_t> BytesOf(const EngineString& string) {
  return {reinterpret_cast<const std::uint8_t*>(string.Text()),
          static_cast<std::size_t>(string.Length())};
}

}  // namespace

StringOwner pdfw_input_string_owner(const PdfWriter* ctx, std::int32_t number) {
  return {number, pdfw_input_generation(ctx, number)};
}

std::string pdfw_text_for_object(PdfWriter* ctx, const EditedText& text,
                                 PdfTextReading::Index value, StringOwner from, StringOwner to) {
  // Without string encryption, or within one object, the text stands as it is.
  if (!pdfw_encrypts_strings(ctx) || from == to) return std::string(text.ValueText(value));
  // An index outside the reading, or a value with no place in the text, gives empty text.
  if (value < 0 || value >= text.Reading().Count()) return {};
  const PdfTextReading::Value& read = text[value];
  if (read.begin == PdfTextReading::kNowhere) return {};
  std::string out;
  std::size_t copied = read.begin;
  // The values it holds follow it in the order of the text.
  for (PdfTextReading::Index at = value; at < read.after; ++at) {
    const PdfTextReading::Value& string = text[at];
    if (!string.object.IsString() || string.begin == PdfTextReading::kNowhere) continue;
    const std::vector<std::uint8_t> plain =
        pdfw_decrypt_string(ctx, BytesOf(*string.object.GetString()), from.number, from.generation);
    // `copied` is the first byte not yet taken: a value at 10..30 holding a string at 14..20 gives
    // bytes 10..14, the new hex string, then 20..30.
    out.append(text.Text(), copied, string.begin - copied);
    out += '<';
    out += pdfw_hex_digits(pdfw_encrypt_string(ctx, plain, to.number, to.generation), true);
    out += '>';
    copied = string.end;
  }
  out.append(text.Text(), copied, read.end - copied);
  return out;
}

}  // namespace tv
