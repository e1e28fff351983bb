// The writer side of the PDF standard security handler: /O, /U, /P and the
// file key for RC4 (40 and 128 bit) and AES-128, the /Encrypt dictionary, the
// per-object keys, and password checks against an existing /O and /U.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/writer/PdfWriter.h"

namespace tv {

// The 32-byte password padding of the standard security handler.
extern const std::array<std::uint8_t, 32> kPasswordPadding;

// Switches encryption on (kind RC4 or AES-128) or off (kind 0) for the
// document being written; a compression level of 0 keeps it off.
void pdfw_set_encryption(PdfWriter* ctx, std::int32_t kind, std::uint32_t permissionBits,
                         std::int32_t keyLength, std::string_view ownerPassword,
                         std::string_view userPassword);
bool pdfw_is_encrypted(const PdfWriter* ctx);
bool pdfw_uses_aes(const PdfWriter* ctx);

void pdfw_compute_file_id(PdfWriter* ctx);
void pdfw_compute_owner_key(PdfWriter* ctx);
void pdfw_compute_file_key(PdfWriter* ctx);
void pdfw_compute_user_key_r2(PdfWriter* ctx);
void pdfw_compute_user_key_r3(PdfWriter* ctx);

// Writes the /Encrypt dictionary object and records its number.
void pdfw_write_encrypt_dict(PdfWriter* ctx);
void pdfw_write_encrypt_dict_aes(PdfWriter* ctx);

// RC4 for the output buffer's current object: set the key, then encrypt
// pieces that continue one key stream.
void pdfw_object_key(PdfWriter* ctx);
void pdfw_crypt(PdfWriter* ctx, const std::uint8_t* input, std::size_t length,
                std::uint8_t* output);

// AES-128 of one whole string or stream body for an object (base included):
// a fresh initialisation vector from the entropy source, then the CBC cipher
// text of the padded body. The result is 16 + 16 * (length / 16 + 1) bytes.
std::vector<std::uint8_t> pdfw_aes_crypt(PdfWriter* ctx, std::span<const std::uint8_t> plain,
                                         std::int32_t objectNumber, std::int32_t generation);

// Password checks against the stored /O, /U, /P and identifier; on success
// the file key is stored.
int pdfw_check_user_password(PdfWriter* ctx);
int pdfw_check_owner_password(PdfWriter* ctx);
int pdfw_authenticate(PdfWriter* ctx);
// Recovers the padded user password from /O with the owner password.
std::array<std::uint8_t, 32> pdfw_decrypt_owner_entry(const PdfWriter* ctx);

}  // namespace tv
