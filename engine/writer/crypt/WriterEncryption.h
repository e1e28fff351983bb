// The writer side of the PDF standard security handler: /O, /U, /P and the
// file key for RC4 (40 and 128 bit) and AES-128, the /Encrypt dictionary,
// and password checks against an existing /O and /U. The per-object ciphers
// it keys are the output buffer's (StreamCipher.h, OutputBuffer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/StreamCipher.h"

namespace tv {

class CrossRefTable;

// The 32-byte password padding of the standard security handler.
extern const std::array<std::uint8_t, 32> kPasswordPadding;

// Switches encryption on (kind RC4 or AES-128) or off (kind 0) for the
// document being written; a compression level of 0 keeps it off.
void pdfw_set_encryption(PdfWriter* ctx, std::int32_t kind, std::uint32_t permissionBits,
                         std::int32_t keyLength, std::string_view ownerPassword,
                         std::string_view userPassword);

void pdfw_compute_file_id(PdfWriter* ctx);
void pdfw_compute_owner_key(PdfWriter* ctx);
void pdfw_compute_file_key(PdfWriter* ctx);
void pdfw_compute_user_key_r2(PdfWriter* ctx);
void pdfw_compute_user_key_r3(PdfWriter* ctx);

// Writes the /Encrypt dictionary object and records its number.
void pdfw_write_encrypt_dict(PdfWriter* ctx);
void pdfw_write_encrypt_dict_aes(PdfWriter* ctx);

// Takes over a parsed document's encryption for what the writer writes: the
// kinds strings and streams are encrypted with (each as the document's
// crypt filters say) and the file key. With wholeDictionary also its
// /Encrypt dictionary as stored, /P, /O, /U and its first file identifier,
// which a new document then writes, so that it opens with the same
// passwords. False, nothing changed, when the writer has no kind for the
// document's method.
bool pdfw_take_parsed_encryption(PdfWriter* ctx, const CrossRefTable& table, bool wholeDictionary);
// The document is written unencrypted, with no /Encrypt dictionary taken
// over; its file identifiers stay as they are.
void pdfw_drop_encryption(PdfWriter* ctx);

// The bytes a parsed document's file key derives from: the first string of
// the trailer's /ID as the reader took it (empty when there is none);
// nothing when the document is not encrypted or its key derives from the
// passwords alone (revision 5). An update must keep this identifier.
std::optional<std::vector<std::uint8_t>> pdfw_key_identifier(const CrossRefTable& table);

// Password checks against the stored /O, /U, /P and identifier: 1 when the
// password matches, the file key then stored; 0 when not.
[[nodiscard]] int pdfw_check_user_password(PdfWriter* ctx);
[[nodiscard]] int pdfw_check_owner_password(PdfWriter* ctx);
[[nodiscard]] int pdfw_authenticate(PdfWriter* ctx);
// Recovers the padded user password from /O with the owner password.
std::array<std::uint8_t, 32> pdfw_decrypt_owner_entry(const PdfWriter* ctx);

}  // namespace tv
