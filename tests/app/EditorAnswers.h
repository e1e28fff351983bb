// Helpers for the settings sheet and stamp editor tests: acting on the next
// modal dialog of a type, and reading a settings file back.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/PrivateProfile.h"

namespace tv::app::testing {

// Runs the action once on the next visible modal dialog of type Dialog
// (armed before the click that opens it).
template <typename Dialog>
class OnNextDialog {
 public:
  explicit OnNextDialog(std::function<void(Dialog*)> action) : action_(std::move(action)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      timer_.stop();
      shown = true;
      action_(dialog);
    });
    timer_.start();
  }

  bool shown = false;

 private:
  std::function<void(Dialog*)> action_;
  QTimer timer_;
};

// A value of the settings file, or "<none>" when the key is absent.
inline std::string ValueOf(const std::string& profilePath, const std::string& section,
                           const std::string& key) {
  const auto profile = platform::PrivateProfile::Load(profilePath);
  if (!profile) return "<unreadable>";
  return profile->Find(section, key).value_or("<none>");
}

}  // namespace tv::app::testing
