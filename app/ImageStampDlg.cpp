/*
 * Runs the editor for an image stamp. It builds a picture group (path, browse button, read-only
 * image size, a custom-size check box with width and height) beside the placement fields, then
 * fills the controls from a new or stored stamp record. Edits update record_, and DrawPreview
 * draws from record_ and a picture decoded through the batch loader. The last decoded path is
 * cached so that repeated previews do not decode again. MaySave insists on a path, and PutKeys
 * writes the fields to the stamp's profile section.
 */
#include "app/ImageStampDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/Picture.h"
#include "app/StampEditorParts.h"
#include "app/StampPreview.h"
#include "platform/PrivateProfile.h"

namespace tv::app {

namespace {

// Keeps at most kShortTextChars characters and converts them to a UTF-8 std::string.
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
  // The loader hands back JPEG bytes, so every accepted format is previewed as that JPEG; if the
  // decode fails, the image stays null.
  image.loadFromData(reinterpret_cast<const uchar*>(picture->jpeg.data()),
                     static_cast<int>(picture->jpeg.size()), "JPEG");
  return image;
}

}  // namespace

// Pairs are separated by ";;" and the first entry lists every extension, so that entry shows all
// supported files at once.
QString CImageStampDlg::ImageFilter() {
  return QStringLiteral(
      "Supported Image Files (*.png *.gif *.emf *.wmf *.jpg *.jpeg *.tif *.tiff *.bmp *.jp2 *.j2k "
      "*.pcx *.pnm *.pgm *.ppm *.tga);;"
      "JPEG Files (*.jpg *.jpeg);;BMP Files (*.bmp);;TIFF Files (*.tif *.tiff);;"
      "PNG Files (*.png);;GIF Files (*.gif);;WMF EMF Files (*.wmf *.emf);;"
      "JPEG2000 Files (*.jp2 *.j2k);;PCX Files (*.pcx);;PNM Files (*.pnm *.pgm *.ppm);;"
      "TGA Files (*.tga)");
}

CImageStampDlg::CImageStampDlg(QWidget* parent)
    : StampEditor(QStringLiteral("Image Stamp"), parent) {
  BuildControls();
}

void CImageStampDlg::BuildControls() {
  MakePictureFields();
  MakePlacementFields(true);
  // The fields must exist before the group puts them in the grid and before ConnectFields wires
  // their signals.
  LayOut({NewPictureGroup()});
  ConnectFields();
}

void CImageStampDlg::MakePictureFields() {
  const auto edit = [this](const char* id) {
    auto* field = new QLineEdit(this);
    field->setObjectName(id);
    return field;
  };
  path_ = edit(kPathId);  // a path is never cut
  browse_ = new QPushButton(QStringLiteral("..."), this);
  browse_->setObjectName(kBrowseId);
  // Without this, the browse button could become the dialog's default button, and Enter in a field
  // would open the chooser.
  browse_->setAutoDefault(false);
  image_size_ = edit(kImageSizeId);
  image_size_->setReadOnly(true);
  custom_size_ = new QCheckBox(QStringLiteral("Custom Image Size"), this);
  custom_size_->setObjectName(kCustomSizeId);
  width_ = edit(kWidthId);
  // Width and height stay disabled until the custom-size box is checked.
  width_->setEnabled(false);
  height_ = edit(kHeightId);
  height_->setEnabled(false);
}

QGroupBox* CImageStampDlg::NewPictureGroup() {
  auto* group = new QGroupBox(this);
  auto* grid = new QGridLayout(group);
  const auto label = [this](const char* text) {
    return new QLabel(QString::fromLatin1(text), this);
  };
  grid->addWidget(label("Image path"), 0, 0);
  // The grid has four columns: label, path across two, browse.
  grid->addWidget(path_, 0, 1, 1, 2);
  grid->addWidget(browse_, 0, 3);
  grid->addWidget(label("Image Size"), 1, 0);
  grid->addWidget(image_size_, 1, 1);
  grid->addWidget(custom_size_, 2, 0, 1, 4);
  grid->addWidget(label("Width"), 3, 0);
  grid->addWidget(width_, 3, 1);
  grid->addWidget(label("Height"), 3, 2);
  grid->addWidget(height_, 3, 3);
  return group;
}

void CImageStampDlg::ConnectFields() {
  connect(custom_size_, &QCheckBox::clicked, this, &CImageStampDlg::OnCustomSize);
  connect(browse_, &QPushButton::clicked, this, &CImageStampDlg::OnBrowseImage);
  connect(place_.action, &QComboBox::activated, this, &CImageStampDlg::OnActionChange);
  Mirror(width_, &StampRecord::simgw);
  Mirror(height_, &StampRecord::simgh);
  FollowPlacement();
}

StampRecord CImageStampDlg::ReadStored(const platform::PrivateProfile& profile, int index) const {
  StampRecordDefaults defaults;
  defaults.stype = 1;
  defaults.sname = "Image Example";
  defaults.stext = "";
  StampRecord stored = ReadStampRecord(profile, index, defaults);
  // sCheck is read apart from the shared record reader and defaults to 0.
  stored.scheck = profile.GetInt(StampSectionName(index), "sCheck", 0);
  return stored;
}

void CImageStampDlg::InitControls() {
  // While ready_ is false, DrawPreview returns at once, so filling the controls draws nothing; one
  // preview is drawn at the end.
  ready_ = false;
  if (add_) {
    ShowNewStamp();
  } else {
    ShowStoredStamp(StampRecord(record_));
  }
  // record_.sicus is set to match the box as shown; for a new stamp this is 0.
  record_.sicus = custom_size_->isChecked() ? 1 : 0;
  ready_ = true;
  DrawPreview();
}

void CImageStampDlg::ShowNewStamp() {
  setWindowTitle(QStringLiteral("Add Image Stamp"));
  name_->setText(QStringLiteral("Image Stamp"));
  path_->clear();
  ShowAction(nullptr);
  width_->setText(QStringLiteral("0"));
  height_->setText(QStringLiteral("0"));
  custom_size_->setChecked(false);
  ShowPlacement(nullptr);
}

void CImageStampDlg::ShowStoredStamp(const StampRecord& stored) {
  setWindowTitle(QStringLiteral("Edit Image Stamp"));
  name_->setText(FromUtf8(stored.sname));
  path_->setText(FromUtf8(stored.stext));
  ShowAction(&stored);
  width_->setText(FromUtf8(stored.simgw));
  height_->setText(FromUtf8(stored.simgh));
  custom_size_->setChecked(stored.sicus != 0);
  width_->setEnabled(stored.sicus != 0);
  height_->setEnabled(stored.sicus != 0);
  ShowPlacement(&stored);
}

void CImageStampDlg::OnCustomSize() {
  const bool custom = custom_size_->isChecked();
  record_.sicus = custom ? 1 : 0;
  width_->setEnabled(custom);
  height_->setEnabled(custom);
  if (custom) {
    // Sizes are copied into record_ only when checking; unchecking keeps the old values, and the
    // preview then ignores them because customSize is false.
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
  // A cancelled chooser or an empty selection leaves the path and the preview unchanged.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  path_->setText(chooser.selectedFiles().front());
  DrawPreview();
}

void CImageStampDlg::OnActionChange() {
  ShowActionTarget(place_.action->currentIndex(), record_, place_.link);
}

bool CImageStampDlg::MaySave() {
  // Only emptiness is tested; the file is neither opened nor checked to exist.
  if (!path_->text().isEmpty()) return true;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Tessaly Vellumark"),
                  QStringLiteral("Please check image path."), QMessageBox::Ok, this);
  box.exec();
  return false;
}

void CImageStampDlg::PutKeys(StampSectionWriter& section) const {
  section.Put("sname", name_->text());
  section.PutWhole("stext", path_->text());  // a path is never cut
  section.PutAction(place_.action->currentIndex(), place_.link->text());
  section.PutInt("sicus", custom_size_->isChecked() ? 1 : 0);
  section.Put("simgw", width_->text());
  section.Put("simgh", height_->text());
}

const QImage& CImageStampDlg::Picture(const std::string& path) {
  // The picture is decoded on the first call and again only when the path changes. A failed (null)
  // result is cached too, so the same bad path is not decoded twice; decode_count_ counts the real
  // decodes.
  if (!picture_loaded_ || path != picture_path_) {
    picture_ = PreviewPicture(path);
    picture_path_ = path;
    picture_loaded_ = true;
    ++decode_count_;
  }
  return picture_;
}

void CImageStampDlg::DrawPreview() {
  if (!ready_) return;
  const std::string path = path_->text().toStdString();
  QImage frame = NewPreviewFrame();
  // With an empty path the frame is shown blank and the image-size text keeps its previous value.
  if (path.empty()) {
    preview_->SetImage(frame);
    return;
  }
  const QImage& picture = Picture(path);
  // A refused or undecodable picture is null, so this reads "0 x 0".
  image_size_->setText(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));
  ImagePreview preview;
  // The preview takes its values from record_, not from the fields, and converts the text values
  // with LeadingInt.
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
