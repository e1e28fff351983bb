// The editor of one line stamp: a line whose length is a share of the page
// width or height, with a width, colour, placement, rotation and layer,
// previewed in a frame that stands for the page. OK writes the stamp's
// section of the settings file at once; Cancel writes nothing.
#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>
#include <string>

#include "app/StampRecord.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace tv::app {

class ColourSwatch;
class PreviewFrame;

class CLineStampDlg : public QDialog {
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

  // Primes the dialog for section `index`, adding or editing. Call before
  // showing it.
  void LoadStamp(int index, bool add, const std::string& profilePath);

  const QImage& PreviewImage() const;
  QColor Colour() const { return colour_; }

  void OnColourClick();
  void OnOK();
  // False, with nothing written and the user told, when the settings file
  // cannot be changed; OK then leaves the dialog open.
  bool SaveStamp();
  void DrawPreview();

 private:
  void BuildControls();
  void InitControls();

  QLineEdit* name_ = nullptr;
  QRadioButton* page_width_ = nullptr;
  QRadioButton* page_height_ = nullptr;
  QComboBox* scale_ = nullptr;
  QLineEdit* width_ = nullptr;
  ColourSwatch* swatch_ = nullptr;
  QComboBox* position_ = nullptr;
  QLineEdit* offset_x_ = nullptr;
  QLineEdit* offset_y_ = nullptr;
  QComboBox* layer_ = nullptr;
  QLineEdit* rotate_ = nullptr;
  PreviewFrame* preview_ = nullptr;

  StampRecord record_;
  int index_ = 0;
  bool add_ = false;
  std::string profile_path_;
  QColor colour_;
  bool ready_ = false;
};

}  // namespace tv::app
