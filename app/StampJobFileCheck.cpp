// The file check of the application. It opens a file for update as a stamp
// job's Open does: parsed by the reader with the given password as owner
// and user password.
#include <memory>
#include <optional>
#include <string>

#include "app/PdfFileCheck.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfDocument.h"

namespace tv::app {
namespace {

class ReaderFileCheck : public PdfFileCheck {
 public:
  PdfCheckResult Check(const std::string& path,
                       const std::optional<std::string>& password) override {
    if (path.empty()) return {0, 0};
    const std::optional<EngineString> given =
        password ? std::optional<EngineString>(EngineString(std::string_view(*password)))
                 : std::nullopt;
    const EngineString* passwords = given ? &*given : nullptr;
    const PdfDocument document(EngineString(std::string_view(path)), passwords, passwords);
    if (document.Ok()) return {kOpened, document.PageCount()};
    // An encryption the reader cannot open is no question of the password.
    return {document.ErrorCode() == kDocErrEncrypted ? kNeedsPassword : kFailed, 0};
  }
};

}  // namespace

std::unique_ptr<PdfFileCheck> MakeStampJobFileCheck() {
  return std::make_unique<ReaderFileCheck>();
}

}  // namespace tv::app
