// The application object: one instance per user, whose only window is the
// main window, run modally; the program ends when it closes. The program
// reads no command line of its own.
#pragma once

#include <QApplication>
#include <optional>
#include <string>

#include "platform/SingleInstance.h"

namespace tv::app {

class CStampApp : public QApplication {
  Q_OBJECT

 public:
  CStampApp(int& argc, char** argv);

  // The executable's file name without its extension ("vellumark").
  static std::string ApplicationName();

  // Ends at once, without a window or a message, when another instance
  // runs; otherwise runs the main window until it closes. The lock stays
  // held until the process ends.
  void InitInstance();

 private:
  std::optional<platform::InstanceLock> lock_;
};

}  // namespace tv::app
