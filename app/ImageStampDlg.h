// The editor of one image stamp: the picture's path, its size or a custom
// size, placement, rotation, layer and link, with a preview of the picture
// at a third of its size in a frame that stands for the page. OK writes the
// stamp's section of the settings file at once; Cancel writes nothing.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>

#include "app/StampRecord.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tv::app {

class PreviewFrame;

class CImageStampDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kNameId = "1092";
  static constexpr const char* kPathId = "1115";
  static constexpr const char* kBrowseId = "1116";
  static constexpr const char* kImageSizeId = "1108";
  static constexpr const char* kCustomSizeId = "1118";
  static constexpr const char* kWidthId = "1119";
  static constexpr const char* kHeightId = "1120";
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

  // The chooser's filter, entries separated by ";;".
  static QString ImageFilter();

  explicit CImageStampDlg(QWidget* parent = nullptr);

  // Primes the dialog for section `index`, adding or editing. Call before
  // showing it.
  void LoadStamp(int index, bool add, const std::string& profilePath);

  const QImage& PreviewImage() const;
  // How many times a picture was decoded (once per path shown).
  int DecodeCount() const { return decode_count_; }

  void OnCustomSize();
  void OnBrowseImage();
  void OnActionChange();
  void OnOK();
  // False, with nothing written, when the path is empty or (the user told)
  // the settings file cannot be changed; OK then leaves the dialog open.
  bool SaveStamp();
  void DrawPreview();

 private:
  void BuildControls();
  void InitControls();
  const QImage& Picture(const std::string& path);

  QLineEdit* name_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  QLineEdit* image_size_ = nullptr;
  QCheckBox* custom_size_ = nullptr;
  QLineEdit* width_ = nullptr;
  QLineEdit* height_ = nullptr;
  QComboBox* position_ = nullptr;
  QLineEdit* offset_x_ = nullptr;
  QLineEdit* offset_y_ = nullptr;
  QComboBox* layer_ = nullptr;
  QLineEdit* rotate_ = nullptr;
  QComboBox* action_ = nullptr;
  QLineEdit* link_ = nullptr;
  PreviewFrame* preview_ = nullptr;

  StampRecord record_;
  int index_ = 0;
  bool add_ = false;
  std::string profile_path_;
  bool ready_ = false;

  // The last picture decoded and its path: a repaint does not decode again.
  std::string picture_path_;
  QImage picture_;
  bool picture_loaded_ = false;
  int decode_count_ = 0;
};

}  // namespace tv::app
