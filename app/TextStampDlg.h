// The editor of one text stamp: its text with the dynamic-text codes, font,
// size, colour, outline, alignment, placement, layer and link, with a
// preview of the stamp on a page. OK writes the stamp's section of the
// settings file at once; Cancel writes nothing.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <string>

#include "app/StampEditorParts.h"
#include "app/StampRecord.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace tv::app {

class CTextStampDlg : public StampEditor {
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

  // The text the preview shows, as last drawn.
  const QString& PreviewText() const { return preview_text_; }
  using StampEditor::Colour;

  void OnAdobeFont();
  void OnSystemFont();
  void OnDynamicText(int entry);
  void OnActionChange();
  using StampEditor::OnColourClick;
  void DrawPreview() override;

 private:
  StampRecord ReadStored(const platform::PrivateProfile& profile, int index) const override;
  void InitControls() override;
  void ShowNewStamp();
  void ShowStoredStamp(const StampRecord& stored);
  int StampType() const override { return 0; }
  void PutKeys(StampSectionWriter& section) const override;

  void BuildControls();
  void MakeTextFields();
  QGroupBox* NewTextGroup();
  void ConnectFields();
  void FillSystemFonts();
  // Puts the kept Size back into a field that holds none that shows.
  void ShowKeptSize();

  QLineEdit* text_ = nullptr;
  QComboBox* dynamic_text_ = nullptr;
  QRadioButton* adobe_font_ = nullptr;
  QRadioButton* system_font_ = nullptr;
  QComboBox* standard_fonts_ = nullptr;
  QComboBox* system_fonts_ = nullptr;
  QLineEdit* size_ = nullptr;
  QCheckBox* outline_ = nullptr;
  QComboBox* align_ = nullptr;

  QString kept_size_;  // the last Size that shows: drawn and stored
  QString preview_text_;
};

}  // namespace tv::app
