// The reader's side of document encryption: the standard security handler
// (revisions 2 and 3 with RC4, revision 4 through "V2" and "AESV2" crypt
// filters, revision 5 through "AESV3") authenticates the owner or user
// password and computes the file key that the cross-reference table then
// decrypts strings and streams with.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/reader/EngineString.h"
#include "engine/reader/PdfObject.h"

namespace tv {

class PdfDict;

// Asks the user for one more password; nothing when there is none to try.
using PasswordProvider = std::function<std::optional<EngineString>()>;

// The passwords of one authentication try; either may be absent.
struct PasswordPair {
  std::optional<EngineString> owner;
  std::optional<EngineString> user;
};

class DocumentSecurity {
 public:
  // How many passwords the provider is asked for after the given ones failed.
  static constexpr int kMaxAskedTries = 3;

  explicit DocumentSecurity(PasswordProvider provider) : provider_(std::move(provider)) {}
  virtual ~DocumentSecurity() = default;
  DocumentSecurity(const DocumentSecurity&) = delete;
  DocumentSecurity& operator=(const DocumentSecurity&) = delete;

  // True when the document is to be read as not encrypted at all.
  virtual bool IsPassThrough() const { return false; }
  // False when the handler cannot open the document whatever the password
  // (a method or revision it does not implement).
  virtual bool IsUsable() const { return true; }
  std::unique_ptr<PasswordPair> MakeCredentials(const EngineString* owner,
                                                const EngineString* user) const;
  // A pair from the password provider, or null.
  virtual std::unique_ptr<PasswordPair> AskCredentials() = 0;
  // True when the passwords (none: null) open the document; computes the
  // file key.
  [[nodiscard]] virtual bool Authenticate(const PasswordPair* pair) = 0;
  virtual std::int32_t GetPermissions() const = 0;
  virtual bool IsOwnerAuthenticated() const = 0;
  virtual const std::uint8_t* GetFileKey() const = 0;
  virtual std::int32_t GetFileKeyLength() const = 0;
  virtual std::int32_t GetVersion() const = 0;
  // The algorithm of streams, kCryptNone when they are stored as they are.
  virtual int GetAlgorithm() const = 0;
  // The algorithm of strings: the streams' one unless the document names a
  // crypt filter of its own for strings.
  virtual int GetStringAlgorithm() const { return GetAlgorithm(); }
  virtual EngineString GetOwnerEntry() const = 0;
  virtual EngineString GetUserEntry() const = 0;
  virtual EngineString GetFileId() const = 0;
  // False when streams of /Type /Metadata are stored unencrypted.
  virtual bool EncryptsMetadata() const { return true; }

  // Tries the given passwords (a pair only when at least one is given),
  // then up to kMaxAskedTries passwords from the provider.
  bool TryPasswords(const EngineString* owner, const EngineString* user);

 protected:
  const PasswordProvider& Provider() const { return provider_; }

 private:
  PasswordProvider provider_;
};

// The "Standard" handler.
class PasswordSecurity final : public DocumentSecurity {
 public:
  // Reads the Encrypt dictionary; file_id_array is the trailer's ID entry.
  // Never fails, but a dictionary it cannot use authenticates nothing.
  PasswordSecurity(const PdfObject& encrypt_dict, const PdfObject& file_id_array,
                   PasswordProvider provider);

  bool IsPassThrough() const override { return version_ == -1 && revision_ == -1; }
  std::unique_ptr<PasswordPair> AskCredentials() override;
  bool Authenticate(const PasswordPair* pair) override;
  std::int32_t GetPermissions() const override { return permissions_; }
  bool IsOwnerAuthenticated() const override { return owner_authenticated_; }
  const std::uint8_t* GetFileKey() const override { return file_key_.data(); }
  std::int32_t GetFileKeyLength() const override { return key_length_; }
  std::int32_t GetVersion() const override { return version_; }
  int GetAlgorithm() const override { return algorithm_; }
  int GetStringAlgorithm() const override { return string_algorithm_; }
  EngineString GetOwnerEntry() const override { return owner_entry_; }
  EngineString GetUserEntry() const override { return user_entry_; }
  EngineString GetFileId() const override { return file_id_; }

  bool IsUsable() const override { return ok_; }
  std::int32_t GetRevision() const { return revision_; }
  bool EncryptsMetadata() const override { return encrypt_metadata_; }

 private:
  // The methods of the StmF and StrF crypt filters (names).
  void ReadCryptFilters(const PdfDict& filters, const PdfObject& stream_filter,
                        const PdfObject& string_filter);

  std::int32_t permissions_ = 0;
  bool owner_authenticated_ = false;
  std::array<std::uint8_t, 32> file_key_{};
  std::int32_t key_length_ = 0;
  std::int32_t version_ = 0;
  std::int32_t revision_ = 0;
  int algorithm_ = 0;
  int string_algorithm_ = 0;
  bool encrypt_metadata_ = true;
  EngineString owner_entry_;
  EngineString user_entry_;
  EngineString owner_key_entry_;
  EngineString user_key_entry_;
  EngineString file_id_;
  bool ok_ = false;
};

// The handler the Encrypt dictionary's Filter names ("Standard"), or null.
std::unique_ptr<DocumentSecurity> MakeDocumentSecurity(const PdfObject& encrypt_dict,
                                                       const PdfObject& file_id_array,
                                                       PasswordProvider provider = {});

// The handler's settings and the passwords (either may be null).
struct StandardSecurityParams {
  std::int32_t version = 0;
  std::int32_t revision = 0;
  std::int32_t key_length = 0;
  const EngineString* owner_entry = nullptr;
  const EngineString* user_entry = nullptr;
  const EngineString* owner_key_entry = nullptr;
  const EngineString* user_key_entry = nullptr;
  std::int32_t permissions = 0;
  const EngineString* file_id = nullptr;
  bool encrypt_metadata = true;
};

// True when the owner or the user password opens the document; fills the
// file key (32 bytes of room) and tells whether the owner password did it.
bool AuthenticateOwnerOrUser(const StandardSecurityParams& params,
                             const EngineString* owner_password, const EngineString* user_password,
                             std::uint8_t* file_key, bool& owner_authenticated);

}  // namespace tv
