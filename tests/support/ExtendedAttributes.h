// A file's extended attributes for tests: read all at once, set one, see
// whether the system lets this process set one, and an access list written
// in the system's own binary form (the value of system.posix_acl_access and
// system.posix_acl_default: a version word, then one entry of tag,
// permissions and id per user or group, all little-endian), so that no
// access-list library is needed.
#pragma once

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::test {

// A named user's entry of an access list: its id and permission bits (4
// read, 2 write, 1 execute).
struct AccessEntry {
  std::uint32_t user = 0;
  std::uint16_t permissions = 0;
};

// The access list of a file of that mode that gives the named users their
// permissions besides; the mode's group bits are its mask, as the system
// keeps them, and the owning group's entry unless given apart.
inline std::string AccessList(mode_t mode, const std::vector<AccessEntry>& users,
                              std::optional<std::uint16_t> owningGroup = std::nullopt) {
  constexpr std::uint32_t kNoId = 0xffffffff;
  std::string bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  const auto entry = [&put](std::uint16_t tag, std::uint32_t permissions, std::uint32_t id) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  };
  const std::uint32_t version = 2;
  put(version, 4);
  entry(0x01, (mode >> 6) & 7, kNoId);  // the owner
  for (const AccessEntry& user : users) entry(0x02, user.permissions, user.user);
  entry(0x04, owningGroup.value_or((mode >> 3) & 7), kNoId);  // the group
  entry(0x10, (mode >> 3) & 7, kNoId);                        // the mask
  entry(0x20, mode & 7, kNoId);                               // others
  return bytes;
}

// An access list's entries in the short text form ("user::rw- user:3333:r--
// group::--- mask::rw- other::---"); "not an access list" for bytes of
// another form.
inline std::string AccessListText(const std::string& bytes) {
  const auto at = [&bytes](std::size_t offset, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    }
    return value;
  };
  if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || at(0, 4) != 2) {
    return "not an access list";
  }
  const std::map<std::uint32_t, std::string> kinds = {{0x01, "user"},  {0x02, "user"},
                                                      {0x04, "group"}, {0x08, "group"},
                                                      {0x10, "mask"},  {0x20, "other"}};
  std::string text;
  for (std::size_t entry = 4; entry < bytes.size(); entry += 8) {
    const std::uint32_t tag = at(entry, 2);
    const std::uint32_t permissions = at(entry + 2, 2);
    const auto kind = kinds.find(tag);
    text += text.empty() ? "" : " ";
    text += kind != kinds.end() ? kind->second : "tag" + std::to_string(tag);
    text += ":" + (tag == 0x02 || tag == 0x08 ? std::to_string(at(entry + 4, 4)) : "") + ":";
    text += permissions & 4 ? 'r' : '-';
    text += permissions & 2 ? 'w' : '-';
    text += permissions & 1 ? 'x' : '-';
  }
  return text;
}

inline constexpr const char* kAccessListAttribute = "system.posix_acl_access";
inline constexpr const char* kDefaultAccessListAttribute = "system.posix_acl_default";

// Whether the attribute is one that the system may give every file: a
// security.* one (an SELinux or Smack label, an integrity hash) other than
// a file capability and the tests' own, named "security.tv-...".
inline bool IsSystemLabel(std::string_view name) {
  return name.starts_with("security.") && name != "security.capability" &&
         !name.starts_with("security.tv-");
}

// Every extended attribute of the file this process sees, by name, less
// those the system may give every file (IsSystemLabel), so that a list
// holds only what the tests set and the code under test carried; empty
// when it has none or they cannot be read.
inline std::map<std::string, std::string> AttributesOf(const std::string& path) {
  std::map<std::string, std::string> attributes;
  std::vector<char> names(XATTR_LIST_MAX);
  const ssize_t listed = ::listxattr(path.c_str(), names.data(), names.size());
  std::vector<char> value(XATTR_SIZE_MAX);
  for (ssize_t at = 0; at < listed;) {
    const std::string name(names.data() + at);
    at += static_cast<ssize_t>(name.size()) + 1;
    if (IsSystemLabel(name)) continue;
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (size >= 0) attributes[name].assign(value.data(), static_cast<std::size_t>(size));
  }
  return attributes;
}

// Gives the file (or folder) that attribute; whether it could.
inline bool SetAttribute(const std::string& path, const std::string& name,
                         const std::string& value) {
  return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// Whether this process may give a new file in that folder the attribute
// with that value: tried on a scratch file of its own, removed after. The
// system refuses trusted.* and most security.* attributes to a root
// without CAP_SYS_ADMIN (as in most containers), access lists on a file
// system that keeps none.
inline bool MaySetAttribute(const std::string& folder, const std::string& name,
                            const std::string& value) {
  const std::string scratch = folder + "/attribute-probe";
  const int descriptor = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  const bool set = ::fsetxattr(descriptor, name.c_str(), value.data(), value.size(), 0) == 0;
  ::close(descriptor);
  ::unlink(scratch.c_str());
  return set;
}

}  // namespace tv::test
