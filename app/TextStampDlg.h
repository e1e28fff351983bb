// The editor of one text stamp: its text with the dynamic-text codes, font,
// size, colour, outline, alignment, placement, layer and link, with a
// preview of the stamp on a page. OK writes the stamp's section of the
// settings file at once; Cancel writes nothing.
#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QString>
#include <string>

#include "app/StampRecord.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace tv::app {

class ColourSwatch;
class PreviewFrame;

class CTextStampDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kNameId = "1092";
  static constexpr const char* kTextId = "1093";
  static constexpr const char* kDynamicTextId = "1094";
  static constexpr const char* kAdobeFontId = "1084";
  static constexpr const char* kSystemFontId = "1023";
  static constexpr const char* kStandardFontsId = "1095";
  static constexpr const char* kSystemFontsId = "1114";
  static constexpr const char* kSizeId = "1108";
  static constexpr const char* kColourId = "1110";
  static constexpr const char* kOutlineId = "1099";
  static constexpr const char* kAlignId = "1100";
  static constexpr const char* kPositionId = "1101";
  static constexpr const char* kOffsetXId = "1104";
  static constexpr const char* kOffsetYId = "1105";
  static constexpr const char* kLayerId = "1106";
  static constexpr const char* kRotateId = "1103";
  static constexpr const char* kActionId = "1112";
  static constexpr const char* kLinkId = "1109";
  static constexpr const char* kPreviewId = "1113";
  static constexpr const char* kOkId = "1";
  static constexpr const char* kCancelId = "2";

  // The entries of the dynamic-text list and the codes they append.
  static const QStringList& DynamicTextEntries();
  static QString DynamicTextCode(int entry);
  // The standard PDF fonts of the font list, in list order.
  static const QStringList& StandardFonts();

  explicit CTextStampDlg(QWidget* parent = nullptr);

  // Primes the dialog for section `index`: adding (a new section) or
  // editing (the section as stored). Call before showing it.
  void LoadStamp(int index, bool add, const std::string& profilePath);

  // The preview as last drawn, and the text it shows.
  const QImage& PreviewImage() const;
  const QString& PreviewText() const { return preview_text_; }
  QColor Colour() const { return colour_; }

  void OnAdobeFont();
  void OnSystemFont();
  void OnDynamicText(int entry);
  void OnActionChange();
  void OnColourClick();
  void OnOK();
  // False, with nothing written and the user told, when the settings file
  // cannot be changed; OK then leaves the dialog open.
  bool SaveStamp();
  void DrawPreview();

 private:
  void BuildControls();
  void FillSystemFonts();
  void InitControls();
  // Puts the kept Size back into a field that holds none that shows.
  void ShowKeptSize();

  QLineEdit* name_ = nullptr;
  QLineEdit* text_ = nullptr;
  QComboBox* dynamic_text_ = nullptr;
  QRadioButton* adobe_font_ = nullptr;
  QRadioButton* system_font_ = nullptr;
  QComboBox* standard_fonts_ = nullptr;
  QComboBox* system_fonts_ = nullptr;
  QLineEdit* size_ = nullptr;
  ColourSwatch* swatch_ = nullptr;
  QCheckBox* outline_ = nullptr;
  QComboBox* align_ = nullptr;
  QComboBox* position_ = nullptr;
  QLineEdit* offset_x_ = nullptr;
  QLineEdit* offset_y_ = nullptr;
  QComboBox* layer_ = nullptr;
  QLineEdit* rotate_ = nullptr;
  QComboBox* action_ = nullptr;
  QLineEdit* link_ = nullptr;
  PreviewFrame* preview_ = nullptr;

  StampRecord record_;  // the section as read, then the values shown
  int index_ = 0;
  bool add_ = false;
  std::string profile_path_;
  QColor colour_;
  QString kept_size_;  // the last Size that shows: drawn and stored
  QString preview_text_;
  bool ready_ = false;  // nothing is drawn before the controls are filled
};

}  // namespace tv::app
