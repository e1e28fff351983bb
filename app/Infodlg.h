// A page that edits the document information switch and texts of the
// settings file ("useinfo", "title", "author", "subject", "keywords",
// "creator", "producer" of the "Set" section). No sheet shows it, and
// nothing reads those keys.
#pragma once

#include <QWidget>
#include <array>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace tv::app {

class CInfodlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kUseInfoId = "1009";
  static constexpr const char* kTitleId = "1013";
  static constexpr const char* kSubjectId = "1014";
  static constexpr const char* kAuthorId = "1015";
  static constexpr const char* kKeywordsId = "1016";
  static constexpr const char* kCreatorId = "1017";
  static constexpr const char* kProducerId = "1020";

  explicit CInfodlg(QWidget* parent = nullptr);

  // Reads the keys into the page; set before it is shown.
  void SetProfilePath(const std::string& path);
  void OnUseInfo();
  // Writes the switch and the six texts; false, with nothing written and
  // the user told, when the settings file cannot be changed.
  bool OnOK();

 private:
  struct Row {
    const char* key;
    QLabel* label;
    QLineEdit* edit;
  };
  QGroupBox* group_ = nullptr;
  QCheckBox* use_info_ = nullptr;
  std::array<Row, 6> rows_{};
  std::string profile_path_;
};

}  // namespace tv::app
