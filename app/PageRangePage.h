// The "Page Range" page of the settings sheet: which pages of every document
// a run stamps (all, first, last, even, odd or a custom list), kept in the
// "Set" section of the settings file as `psel` and `cpages`. The custom text
// is not checked here; a run checks it before it starts.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <string>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace tv::app {

class CComdlg : public QWidget {
  Q_OBJECT

 public:
  // Controls are found by these object names.
  static constexpr const char* kAllPagesId = "1084";
  static constexpr const char* kFirstPageId = "1023";
  static constexpr const char* kLastPageId = "1085";
  static constexpr const char* kEvenPagesId = "1086";
  static constexpr const char* kOddPagesId = "1087";
  static constexpr const char* kCustomPagesId = "1088";
  static constexpr const char* kCustomTextId = "1089";

  // The page choices, as `psel` stores them.
  enum PageChoice { kAllPages = 0, kFirstPage, kLastPage, kEvenPages, kOddPages, kCustomPages };
  static constexpr int kNoChoice = -1;

  static constexpr const char* kCaption = "Page Range";

  explicit CComdlg(QWidget* parent = nullptr);

  // The settings file the page reads and writes; set before OnInitDialog.
  void SetProfilePath(const std::string& path) { profile_path_ = path; }

  // Reads `psel` and `cpages` into the controls. The sheet calls it the
  // first time it shows the page.
  bool OnInitDialog();
  // Writes the choice and the custom text (whichever choice is set). The
  // sheet calls it on OK for a page that was shown. False, with nothing
  // written and the user told, when the settings file cannot be changed.
  bool OnOK();

  // Moves the choice between the radio buttons and PageChoiceValue():
  // save takes the set button's index (kNoChoice when none is set).
  void UpdateData(bool save);
  int PageChoiceValue() const { return page_choice_; }
  QString CustomText() const;

  // Whether a key pressed in the custom text reaches it: Backspace,
  // Delete, digits, minus, comma and semicolon, none with Shift held.
  static bool IsAllowedCustomKey(int key, Qt::KeyboardModifiers modifiers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnPageChoice();
  void OnCustomPages();

  std::string profile_path_;
  int page_choice_ = kNoChoice;
  QButtonGroup* choices_ = nullptr;
  std::array<QRadioButton*, 6> buttons_{};
  QLineEdit* custom_text_ = nullptr;
};

}  // namespace tv::app
