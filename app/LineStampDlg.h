// The editor of one line stamp: a line whose length is a share of the page
// width or height, with a width, colour, placement, rotation and layer,
// previewed in a frame that stands for the page. OK writes the stamp's
// section of the settings file at once; Cancel writes nothing.
#pragma once

#include <QColor>
#include <QImage>
#include <string>

#include "app/StampEditorParts.h"
#include "app/StampRecord.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace tv::app {

class CLineStampDlg : public StampEditor {
  Q_OBJECT

 public:
  static constexpr const char* kNameId = "1092";
  static constexpr const char* kPageWidthId = "1084";
  static constexpr const char* kPageHeightId = "1023";
  static constexpr const char* kScaleId = "1121";
  static constexpr const char* kWidthId = "1119";
  static constexpr const char* kColourId = "1110";
  static constexpr const char* kPositionId = "1101";
  static constexpr const char* kOffsetXId = "1104";
  static constexpr const char* kOffsetYId = "1105";
  static constexpr const char* kLayerId = "1106";
  static constexpr const char* kRotateId = "1103";
  static constexpr const char* kPreviewId = "1113";
  static constexpr const char* kOkId = "1";
  static constexpr const char* kCancelId = "2";

  static const QStringList& ScaleEntries();

  explicit CLineStampDlg(QWidget* parent = nullptr);

  using StampEditor::Colour;
  using StampEditor::OnColourClick;
  void DrawPreview() override;

 private:
  StampRecord ReadStored(const platform::PrivateProfile& profile, int index) const override;
  void InitControls() override;
  void ShowBasis(int basis);
  int StampType() const override { return 2; }
  void PutKeys(StampSectionWriter& section) const override;

  void BuildControls();
  void MakeLineFields();
  QGroupBox* NewLineGroup();
  void ConnectFields();

  QRadioButton* page_width_ = nullptr;
  QRadioButton* page_height_ = nullptr;
  QComboBox* scale_ = nullptr;
  QLineEdit* width_ = nullptr;
};

}  // namespace tv::app
