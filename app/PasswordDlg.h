// The prompt for the document open password of a protected PDF file. The
// entry is masked, and the typed text goes back to the caller in memory
// only: it is never written to the settings file.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace tv::app {

class CPasswordDlg : public QDialog {
  Q_OBJECT

 public:
  // Controls are found by these object names.
  static constexpr const char* kPromptId = "1018";
  static constexpr const char* kPasswordId = "1019";
  static constexpr const char* kOkId = "1";
  static constexpr const char* kCancelId = "2";
  // Longest password the entry takes.
  static constexpr int kMaxPasswordLength = 255;

  explicit CPasswordDlg(QWidget* parent = nullptr);

  // The protected file, shown with its full path; set before the dialog is
  // shown.
  void SetPrompt(const QString& filePath);
  // What was typed, once the dialog ended with OK (exec() gave Accepted);
  // empty after Cancel.
  QString Password() const { return password_; }

  void OnOK();

 private:
  QLabel* prompt_ = nullptr;
  QLineEdit* entry_ = nullptr;
  QString password_;
};

}  // namespace tv::app
