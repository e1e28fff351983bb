#include "app/ImageStampDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/Picture.h"
#include "app/SettingsFile.h"
#include "app/StampEditorParts.h"
#include "app/StampPreview.h"
#include "platform/PrivateProfile.h"

namespace tv::app {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }
std::string ShortText(const QString& text) {
  return text.left(static_cast<int>(kShortTextChars)).toStdString();
}

// The picture of a path exactly as the batch run stamps it: through the one
// picture loader (same formats, limits and metafile conversion); null when
// the loader refuses it.
QImage PreviewPicture(const std::string& path) {
  const std::optional<Picture> picture = LoadPicture(path);
  if (!picture) return {};
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(picture->jpeg.data()),
                     static_cast<int>(picture->jpeg.size()), "JPEG");
  return image;
}

}  // namespace

QString CImageStampDlg::ImageFilter() {
  return QStringLiteral(
      "Supported Image Files (*.png *.gif *.emf *.wmf *.jpg *.jpeg *.tif *.tiff *.bmp *.jp2 *.j2k "
      "*.pcx *.pnm *.pgm *.ppm *.tga);;"
      "JPEG Files (*.jpg *.jpeg);;BMP Files (*.bmp);;TIFF Files (*.tif *.tiff);;"
      "PNG Files (*.png);;GIF Files (*.gif);;WMF EMF Files (*.wmf *.emf);;"
      "JPEG2000 Files (*.jp2 *.j2k);;PCX Files (*.pcx);;PNM Files (*.pnm *.pgm *.ppm);;"
      "TGA Files (*.tga)");
}

CImageStampDlg::CImageStampDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Image Stamp"));
  BuildControls();
}

void CImageStampDlg::BuildControls() {
  const auto label = [this](const char* text) {
    return new QLabel(QString::fromLatin1(text), this);
  };
  const auto edit = [this](const char* id) {
    auto* field = new QLineEdit(this);
    field->setObjectName(id);
    return field;
  };
  name_ = edit(kNameId);
  name_->setMaxLength(static_cast<int>(kLongTextChars));
  path_ = edit(kPathId);  // a path is never cut
  browse_ = new QPushButton(QStringLiteral("..."), this);
  browse_->setObjectName(kBrowseId);
  browse_->setAutoDefault(false);
  image_size_ = edit(kImageSizeId);
  image_size_->setReadOnly(true);
  custom_size_ = new QCheckBox(QStringLiteral("Custom Image Size"), this);
  custom_size_->setObjectName(kCustomSizeId);
  width_ = edit(kWidthId);
  width_->setEnabled(false);
  height_ = edit(kHeightId);
  height_->setEnabled(false);
  position_ = NewList(kPositionId, PositionEntries(), this);
  offset_x_ = NewDigitsEdit(kOffsetXId, this);
  offset_y_ = NewDigitsEdit(kOffsetYId, this);
  layer_ = NewList(kLayerId, LayerEntries(), this);
  rotate_ = NewDigitsEdit(kRotateId, this);
  action_ = NewList(kActionId, ActionEntries(), this);
  link_ = edit(kLinkId);
  link_->setMaxLength(static_cast<int>(kLongTextChars));
  link_->setEnabled(false);
  preview_ = new PreviewFrame(this);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(label("Name"));
  nameRow->addWidget(name_, 1);

  auto* pictureGroup = new QGroupBox(this);
  auto* pictureGrid = new QGridLayout(pictureGroup);
  pictureGrid->addWidget(label("Image path"), 0, 0);
  pictureGrid->addWidget(path_, 0, 1, 1, 2);
  pictureGrid->addWidget(browse_, 0, 3);
  pictureGrid->addWidget(label("Image Size"), 1, 0);
  pictureGrid->addWidget(image_size_, 1, 1);
  pictureGrid->addWidget(custom_size_, 2, 0, 1, 4);
  pictureGrid->addWidget(label("Width"), 3, 0);
  pictureGrid->addWidget(width_, 3, 1);
  pictureGrid->addWidget(label("Height"), 3, 2);
  pictureGrid->addWidget(height_, 3, 3);

  auto* placeGroup =
      NewPlacementGroup({position_, offset_x_, offset_y_, layer_, rotate_, action_, link_}, this);
  auto* buttons = LayOutEditor(this, nameRow, preview_, {pictureGroup, placeGroup});
  connect(buttons, &QDialogButtonBox::accepted, this, &CImageStampDlg::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(custom_size_, &QCheckBox::clicked, this, &CImageStampDlg::OnCustomSize);
  connect(browse_, &QPushButton::clicked, this, &CImageStampDlg::OnBrowseImage);
  connect(action_, &QComboBox::activated, this, &CImageStampDlg::OnActionChange);
  const auto mirror = [this](QLineEdit* field, std::string StampRecord::*member) {
    connect(field, &QLineEdit::textChanged, this, [this, member](const QString& text) {
      record_.*member = ShortText(text);
      DrawPreview();
    });
  };
  mirror(width_, &StampRecord::simgw);
  mirror(height_, &StampRecord::simgh);
  mirror(offset_x_, &StampRecord::soffx);
  mirror(offset_y_, &StampRecord::soffy);
  connect(rotate_, &QLineEdit::textChanged, this, [this] {
    record_.srotate = ShortText(ClampRotation(rotate_));
    DrawPreview();
  });
  connect(position_, &QComboBox::activated, this, [this](int index) {
    record_.spos = index;
    DrawPreview();
  });
}

void CImageStampDlg::LoadStamp(int index, bool add, const std::string& profilePath) {
  record_ = StampRecord();
  index_ = index;
  add_ = add;
  profile_path_ = profilePath;
  if (!add) {
    const platform::PrivateProfile profile =
        platform::PrivateProfile::Load(profilePath).value_or(platform::PrivateProfile());
    StampRecordDefaults defaults;
    defaults.stype = 1;
    defaults.sname = "Image Example";
    defaults.stext = "";
    record_ = ReadStampRecord(profile, index, defaults);
    record_.scheck = profile.GetInt(StampSectionName(index), "sCheck", 0);
  }
  InitControls();
}

void CImageStampDlg::InitControls() {
  ready_ = false;
  const StampRecord stored = record_;
  if (add_) {
    setWindowTitle(QStringLiteral("Add Image Stamp"));
    name_->setText(QStringLiteral("Image Stamp"));
    path_->clear();
    SelectIndex(action_, 0);
    width_->setText(QStringLiteral("0"));
    height_->setText(QStringLiteral("0"));
    custom_size_->setChecked(false);
    record_.spos = 0;
    SelectIndex(position_, 0);
    SelectIndex(layer_, 0);
    rotate_->setText(QStringLiteral("0"));
    offset_x_->setText(QStringLiteral("0"));
    offset_y_->setText(QStringLiteral("0"));
  } else {
    setWindowTitle(QStringLiteral("Edit Image Stamp"));
    name_->setText(FromUtf8(stored.sname));
    path_->setText(FromUtf8(stored.stext));
    SelectIndex(action_, stored.sact);
    if (stored.sact == 1 || stored.sact == 2) {
      link_->setEnabled(true);
      link_->setText(FromUtf8(stored.sact == 1 ? stored.slink : stored.stopage));
    }
    width_->setText(FromUtf8(stored.simgw));
    height_->setText(FromUtf8(stored.simgh));
    custom_size_->setChecked(stored.sicus != 0);
    width_->setEnabled(stored.sicus != 0);
    height_->setEnabled(stored.sicus != 0);
    SelectIndex(position_, stored.spos);
    SelectIndex(layer_, stored.soverlay);
    rotate_->setText(FromUtf8(stored.srotate));
    offset_x_->setText(FromUtf8(stored.soffx));
    offset_y_->setText(FromUtf8(stored.soffy));
  }
  record_.sicus = custom_size_->isChecked() ? 1 : 0;
  ready_ = true;
  DrawPreview();
}

void CImageStampDlg::OnCustomSize() {
  const bool custom = custom_size_->isChecked();
  record_.sicus = custom ? 1 : 0;
  width_->setEnabled(custom);
  height_->setEnabled(custom);
  if (custom) {
    record_.simgw = ShortText(width_->text());
    record_.simgh = ShortText(height_->text());
  }
  DrawPreview();
}

void CImageStampDlg::OnBrowseImage() {
  QFileDialog chooser(this, QStringLiteral("Tessaly Vellumark"), QString(), ImageFilter());
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  path_->setText(chooser.selectedFiles().front());
  DrawPreview();
}

void CImageStampDlg::OnActionChange() { ShowActionTarget(action_->currentIndex(), record_, link_); }

void CImageStampDlg::OnOK() {
  if (SaveStamp()) accept();
}

bool CImageStampDlg::SaveStamp() {
  if (path_->text().isEmpty()) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tessaly Vellumark"),
                    QStringLiteral("Please check image path."), QMessageBox::Ok, this);
    box.exec();
    return false;
  }
  std::optional<platform::PrivateProfile> loaded = LoadSettingsToChange(profile_path_, this);
  if (!loaded) return false;  // a file that cannot be read is never rewritten
  platform::PrivateProfile& profile = *loaded;
  const std::string section = StampSectionName(index_);
  const auto put = [&](const char* key, const QString& value) {
    profile.SetString(section, key, CutText(value).toStdString());
  };
  const auto putInt = [&](const char* key, int value) { put(key, QString::number(value)); };
  if (add_) {
    profile.SetString(kSetSection, "stCount", std::to_string(index_ + 1));
    put("scheck", QStringLiteral("1"));
    put("stype", QStringLiteral("1"));
  }
  put("sname", name_->text());
  profile.SetString(section, "stext", path_->text().toStdString());  // a path is never cut
  const int action = action_->currentIndex();
  putInt("sact", action);
  if (action == 1) put("slink", link_->text());
  if (action == 2) put("stopage", link_->text());
  putInt("sicus", custom_size_->isChecked() ? 1 : 0);
  put("simgw", width_->text());
  put("simgh", height_->text());
  putInt("spos", position_->currentIndex());
  putInt("soverlay", layer_->currentIndex());
  put("srotate", rotate_->text());
  put("soffx", offset_x_->text());
  put("soffy", offset_y_->text());
  return SaveChangedSettings(profile, profile_path_, this);
}

const QImage& CImageStampDlg::Picture(const std::string& path) {
  if (!picture_loaded_ || path != picture_path_) {
    picture_ = PreviewPicture(path);
    picture_path_ = path;
    picture_loaded_ = true;
    ++decode_count_;
  }
  return picture_;
}

const QImage& CImageStampDlg::PreviewImage() const { return preview_->Image(); }

void CImageStampDlg::DrawPreview() {
  if (!ready_) return;
  const std::string path = path_->text().toStdString();
  QImage frame = NewPreviewFrame();
  if (path.empty()) {
    preview_->SetImage(frame);
    return;
  }
  const QImage& picture = Picture(path);
  image_size_->setText(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));
  ImagePreview preview;
  preview.customSize = record_.sicus != 0;
  preview.width = LeadingInt(record_.simgw);
  preview.height = LeadingInt(record_.simgh);
  preview.position = record_.spos;
  preview.rotate = LeadingInt(record_.srotate);
  preview.offsetX = LeadingInt(record_.soffx);
  preview.offsetY = LeadingInt(record_.soffy);
  DrawImagePreview(frame, picture, preview);
  preview_->SetImage(frame);
}

}  // namespace tv::app
