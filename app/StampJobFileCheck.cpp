// The file check of the application. It opens a file as a stamp job's Open
// does: parsed by the reader with the given password as owner and user
// password, then bound to an incremental update, which refuses what the
// stamp job refuses (pages written inline in the page tree, strings and
// streams encrypted apart). The update is dropped unbegun: nothing reaches
// the file. The file is read under a shared lock, which a job updating it
// holds exclusively: such a file fails the check, which never waits.
#include <memory>
#include <optional>
#include <string>

#include "app/PdfFileCheck.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/PdfWriter.h"
#include "platform/Files.h"

namespace tv::app {
namespace {

class UpdateFileCheck : public PdfFileCheck {
 public:
  PdfCheckResult Check(const std::string& path, const std::optional<std::string>& password,
                       FileUse use) override {
    if (path.empty()) return {0, 0};
    const std::optional<EngineString> given =
        password ? std::optional<EngineString>(EngineString(std::string_view(*password)))
                 : std::nullopt;
    const EngineString* passwords = given ? &*given : nullptr;
    // A file another job is updating is not read in the middle of its
    // update: the check reads through the file it holds under a shared lock.
    std::optional<platform::LockedFile> lock;
    if (platform::LockedFile::Open(path.c_str(), platform::LockedFile::Kind::kShared, lock) !=
        platform::LockedOpen::kOpened) {
      return {kFailed, 0};
    }
    // The stamp job opens its work file for update, so stamped in place it
    // must open for writing too; a copy it stamps is its own, so the input
    // then only has to be read.
    if (use == FileUse::kStampedInPlace && !platform::OpenRegularFile(path.c_str(), "r+b")) {
      return {kFailed, 0};
    }
    platform::OwnedFile file = lock->Stream("rb");
    if (file == nullptr) return {kFailed, 0};
    const PdfDocument document(std::make_shared<SharedFile>(std::move(file)),
                               EngineString(std::string_view(path)), passwords, passwords);
    if (!document.Ok()) {
      // An encryption the reader cannot open is no question of the password.
      return {document.ErrorCode() == kDocErrEncrypted ? kNeedsPassword : kFailed, 0};
    }
    PdfWriter* update = pdfw_open_parsed(document, nullptr);
    if (update == nullptr) return {kFailed, 0};
    pdfw_abandon(update);
    return {kOpened, document.PageCount()};
  }
};

}  // namespace

std::unique_ptr<PdfFileCheck> MakeStampJobFileCheck() {
  return std::make_unique<UpdateFileCheck>();
}

}  // namespace tv::app
