/*
 * Starts the application by taking a per-user lock named after the executable, then runs the
 * conversion dialog modally unless another instance holds that lock.
 */
#include "app/StampApp.h"

#include <filesystem>

#include "app/ConvertDlg.h"
#include "platform/Paths.h"

namespace tv::app {

CStampApp::CStampApp(int& argc, char** argv) : QApplication(argc, argv) {}

std::string CStampApp::ApplicationName() {
  const std::optional<std::string> executable = platform::ExecutablePath();
  return executable ? std::filesystem::path(*executable).stem().string() : "vellumark";
}

void CStampApp::InitInstance() {
  lock_.emplace(platform::InstanceLock::Acquire(platform::InstanceLockPath(ApplicationName())));
  // Only kHeldElsewhere ends early; any other lock state still opens the dialog.
  if (lock_->Result() == platform::InstanceLock::State::kHeldElsewhere) return;
  CConvertDlg dialog;
  dialog.exec();
}

}  // namespace tv::app
