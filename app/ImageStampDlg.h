// The editor of one image stamp: the picture's path, its size or a custom
// size, placement, rotation, layer and link, with a preview of the picture
// at a third of its size in a frame that stands for the page. OK writes the
// stamp's section of the settings file at once; Cancel writes nothing.
#pragma once

#include <QImage>
#include <string>

#include "app/StampEditorParts.h"
#include "app/StampRecord.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tv::app {

class CImageStampDlg : public StampEditor {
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

  // How many times a picture was decoded (once per path shown).
  int DecodeCount() const { return decode_count_; }

  void OnCustomSize();
  void OnBrowseImage();
  void OnActionChange();
  void DrawPreview() override;

 private:
  StampRecord ReadStored(const platform::PrivateProfile& profile, int index) const override;
  void InitControls() override;
  void ShowNewStamp();
  void ShowStoredStamp(const StampRecord& stored);
  // An empty path is refused, the user told.
  bool MaySave() override;
  int StampType() const override { return 1; }
  void PutKeys(StampSectionWriter& section) const override;

  void BuildControls();
  void MakePictureFields();
  QGroupBox* NewPictureGroup();
  void ConnectFields();
  const QImage& Picture(const std::string& path);

  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  QLineEdit* image_size_ = nullptr;
  QCheckBox* custom_size_ = nullptr;
  QLineEdit* width_ = nullptr;
  QLineEdit* height_ = nullptr;

  // The last picture decoded and its path: a repaint does not decode again.
  std::string picture_path_;
  QImage picture_;
  bool picture_loaded_ = false;
  int decode_count_ = 0;
};

}  // namespace tv::app
