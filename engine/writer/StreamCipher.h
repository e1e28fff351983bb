// The writer's ciphers for the strings and stream bodies of one object: the
// RC4 object key and AES-128 with a fresh initialisation vector, both keyed
// by the document's file key. The output buffer encrypts through these; the
// /Encrypt dictionary and the file key come from the security handler
// (engine/writer/crypt), which builds on the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/reader/streams/CipherPrimitives.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

class PdfDict;

// Whether the document is encrypted (its trailer names an /Encrypt).
bool pdfw_is_encrypted(const PdfWriter* ctx);
// The kinds strings and stream bodies are encrypted with (kWriterCryptNone:
// written as they are); the document's kind unless it treats them apart.
std::int32_t pdfw_string_crypt_kind(const PdfWriter* ctx);
std::int32_t pdfw_stream_crypt_kind(const PdfWriter* ctx);
bool pdfw_encrypts_strings(const PdfWriter* ctx);
bool pdfw_encrypts_streams(const PdfWriter* ctx);
// Stream bodies encrypted with AES (in one piece at their end) or with RC4
// (piece by piece as they are written).
bool pdfw_streams_use_aes(const PdfWriter* ctx);
bool pdfw_streams_use_rc4(const PdfWriter* ctx);

// Bytes of the file key: the key length held to 1..16.
std::size_t pdfw_file_key_length(const WriterEncryption& crypt);

// Keys `state` with the RC4 key of one object (number with the base).
void pdfw_rc4_object_key(const WriterEncryption& crypt, std::int32_t objectNumber,
                         std::int32_t generation, Rc4State& state);

// AES-128 of one whole string or stream body for an object (base included):
// a fresh initialisation vector from the entropy source, then the CBC cipher
// text of the padded body. The result is 16 + 16 * (length / 16 + 1) bytes.
std::vector<std::uint8_t> pdfw_aes_crypt(PdfWriter* ctx, std::span<const std::uint8_t> plain,
                                         std::int32_t objectNumber, std::int32_t generation);

// The bytes of a string of an object (base included) as the document
// stores them: encrypted with the strings' kind, or as they are.
std::vector<std::uint8_t> pdfw_encrypt_string(PdfWriter* ctx, std::span<const std::uint8_t> plain,
                                              std::int32_t objectNumber, std::int32_t generation);
// The bytes of a string of an object (base included) as the reader
// decrypts what the document stores: with the strings' kind, or as they
// are.
std::vector<std::uint8_t> pdfw_decrypt_string(const PdfWriter* ctx,
                                              std::span<const std::uint8_t> stored,
                                              std::int32_t objectNumber, std::int32_t generation);

// A stream body as read before its filters, encrypted in place for object
// `objectNumber` (base included, generation 0) as the document stores
// bodies; a metadata stream (`dict` of /Type /Metadata) stays plain where
// the document says metadata is not encrypted.
void pdfw_encrypt_stream_body(PdfWriter* ctx, const PdfDict* dict, std::vector<std::uint8_t>& body,
                              std::int32_t objectNumber);

}  // namespace tv
