// Value text an update copies from one object of an encrypted file into
// another. The standard security handler encrypts every string with a key
// made from the number and generation of the object that holds it, so a
// string keeps its bytes only in its own object: copied into another, it
// is decrypted with the key it was encrypted with and encrypted again with
// the key of the object it lands in.
#pragma once

#include <cstdint>
#include <string>

#include "engine/writer/ObjectText.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// The object whose key encrypts the strings it holds: its number in the
// file (the update's base included) and its generation.
struct StringOwner {
  std::int32_t number = 0;
  std::int32_t generation = 0;
  friend bool operator==(const StringOwner&, const StringOwner&) = default;
};

// Object `number` of the input: its number and the generation the file's
// table gives it, as the reader keys its strings.
StringOwner pdfw_input_string_owner(const PdfWriter* ctx, std::int32_t number);

// The text of `value`, a value of `text` that object `from` holds, as
// object `to` is to hold it: each string in it, as the reading holds it,
// decrypted for `from` and encrypted for `to`, written as a hex string;
// everything else byte for byte. The value's text as it stands when the
// document does not encrypt strings or both are one object.
std::string pdfw_text_for_object(PdfWriter* ctx, const EditedText& text,
                                 PdfTextReading::Index value, StringOwner from, StringOwner to);

}  // namespace tv
