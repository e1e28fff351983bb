#include "app/LineStampDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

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

}  // namespace

const QStringList& CLineStampDlg::ScaleEntries() {
  static const QStringList entries = {
      QStringLiteral("10"),  QStringLiteral("20"),  QStringLiteral("30"),  QStringLiteral("40"),
      QStringLiteral("50"),  QStringLiteral("60"),  QStringLiteral("70"),  QStringLiteral("80"),
      QStringLiteral("90"),  QStringLiteral("100"), QStringLiteral("120"), QStringLiteral("150"),
      QStringLiteral("200"), QStringLiteral("250"), QStringLiteral("300")};
  return entries;
}

CLineStampDlg::CLineStampDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Line Stamp"));
  BuildControls();
}

void CLineStampDlg::BuildControls() {
  const auto label = [this](const char* text) {
    return new QLabel(QString::fromLatin1(text), this);
  };
  name_ = new QLineEdit(this);
  name_->setObjectName(kNameId);
  name_->setMaxLength(static_cast<int>(kLongTextChars));
  page_width_ = new QRadioButton(QStringLiteral("Page Width"), this);
  page_width_->setObjectName(kPageWidthId);
  page_height_ = new QRadioButton(QStringLiteral("Page Height"), this);
  page_height_->setObjectName(kPageHeightId);
  scale_ = NewList(kScaleId, ScaleEntries(), this);
  scale_->setEditable(true);
  scale_->setInsertPolicy(QComboBox::NoInsert);
  width_ = new QLineEdit(this);
  width_->setObjectName(kWidthId);
  swatch_ = new ColourSwatch(this);
  position_ = NewList(kPositionId, PositionEntries(), this);
  offset_x_ = NewDigitsEdit(kOffsetXId, this);
  offset_y_ = NewDigitsEdit(kOffsetYId, this);
  layer_ = NewList(kLayerId, LayerEntries(), this);
  rotate_ = NewDigitsEdit(kRotateId, this);
  preview_ = new PreviewFrame(this);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(label("Name"));
  nameRow->addWidget(name_, 1);

  auto* lineGroup = new QGroupBox(this);
  auto* lineGrid = new QGridLayout(lineGroup);
  lineGrid->addWidget(label("Line Length = "), 0, 0);
  lineGrid->addWidget(page_width_, 0, 1);
  lineGrid->addWidget(page_height_, 0, 2, 1, 2);
  lineGrid->addWidget(label("Length Scale (%)"), 1, 0);
  lineGrid->addWidget(scale_, 1, 1);
  lineGrid->addWidget(label("Line Width"), 2, 0);
  lineGrid->addWidget(width_, 2, 1);
  lineGrid->addWidget(label("Color"), 2, 2);
  lineGrid->addWidget(swatch_, 2, 3);

  auto* placeGroup = new QGroupBox(this);
  auto* placeGrid = new QGridLayout(placeGroup);
  placeGrid->addWidget(label("Position"), 0, 0);
  placeGrid->addWidget(position_, 0, 1, 1, 3);
  placeGrid->addWidget(label("Translate X"), 1, 0);
  placeGrid->addWidget(offset_x_, 1, 1);
  placeGrid->addWidget(label("Translate Y"), 1, 2);
  placeGrid->addWidget(offset_y_, 1, 3);
  placeGrid->addWidget(label("Layers"), 2, 0);
  placeGrid->addWidget(layer_, 2, 1);
  placeGrid->addWidget(label("Rotate"), 2, 2);
  placeGrid->addWidget(rotate_, 2, 3);

  auto* buttons = LayOutEditor(this, nameRow, preview_, {lineGroup, placeGroup});
  connect(buttons, &QDialogButtonBox::accepted, this, &CLineStampDlg::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(page_width_, &QRadioButton::clicked, this, [this] {
    record_.slwoh = 0;
    DrawPreview();
  });
  connect(page_height_, &QRadioButton::clicked, this, [this] {
    record_.slwoh = 1;
    DrawPreview();
  });
  // A typed scale is kept and written, but previewed only at the next
  // repaint; choosing an entry repaints at once.
  connect(scale_, &QComboBox::activated, this, &CLineStampDlg::DrawPreview);
  connect(swatch_, &ColourSwatch::clicked, this, &CLineStampDlg::OnColourClick);
  connect(width_, &QLineEdit::textChanged, this, [this](const QString& text) {
    record_.slw = ShortText(text);
    DrawPreview();
  });
  connect(offset_x_, &QLineEdit::textChanged, this, [this](const QString& text) {
    record_.soffx = ShortText(text);
    DrawPreview();
  });
  connect(offset_y_, &QLineEdit::textChanged, this, [this](const QString& text) {
    record_.soffy = ShortText(text);
    DrawPreview();
  });
  connect(rotate_, &QLineEdit::textChanged, this, [this] {
    record_.srotate = ShortText(ClampRotation(rotate_));
    DrawPreview();
  });
  connect(position_, &QComboBox::activated, this, [this](int index) {
    record_.spos = index;
    DrawPreview();
  });
}

void CLineStampDlg::LoadStamp(int index, bool add, const std::string& profilePath) {
  record_ = StampRecord();
  index_ = index;
  add_ = add;
  profile_path_ = profilePath;
  if (!add) {
    const platform::PrivateProfile profile =
        platform::PrivateProfile::Load(profilePath).value_or(platform::PrivateProfile());
    StampRecordDefaults defaults;
    defaults.stype = 2;
    defaults.sname = "Line Stamp";
    record_ = ReadStampRecord(profile, index, defaults);
    record_.scheck = profile.GetInt(StampSectionName(index), "sCheck", 1);
  }
  InitControls();
}

void CLineStampDlg::InitControls() {
  ready_ = false;
  const StampRecord stored = record_;
  const bool add = add_;
  setWindowTitle(add ? QStringLiteral("Add Line Stamp") : QStringLiteral("Edit Line Stamp"));
  name_->setText(add ? QStringLiteral("Line Stamp") : FromUtf8(stored.sname));
  const QString scale = add ? QStringLiteral("100") : FromUtf8(stored.slzoom);
  int entry = scale_->findText(scale, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (entry < 0) {
    scale_->addItem(scale);
    entry = scale_->count() - 1;
  }
  scale_->setCurrentIndex(entry);
  width_->setText(add ? QStringLiteral("1") : FromUtf8(stored.slw));
  colour_ = ColourFromValue(add ? 0 : stored.slcolor);
  swatch_->SetColour(colour_);
  record_.slwoh = add ? 0 : stored.slwoh;
  page_width_->setChecked(record_.slwoh == 0);
  page_height_->setChecked(record_.slwoh == 1);
  if (record_.slwoh != 0 && record_.slwoh != 1) {
    // No basis: neither button is set.
    page_width_->setAutoExclusive(false);
    page_width_->setChecked(false);
    page_width_->setAutoExclusive(true);
  }
  record_.spos = add ? 0 : stored.spos;
  SelectIndex(position_, record_.spos);
  SelectIndex(layer_, add ? 0 : stored.soverlay);
  rotate_->setText(add ? QStringLiteral("0") : FromUtf8(stored.srotate));
  offset_x_->setText(add ? QStringLiteral("0") : FromUtf8(stored.soffx));
  offset_y_->setText(add ? QStringLiteral("0") : FromUtf8(stored.soffy));
  ready_ = true;
  DrawPreview();
}

void CLineStampDlg::OnColourClick() {
  if (const std::optional<QColor> chosen = ChooseColour(this)) colour_ = *chosen;
  swatch_->SetColour(colour_);
  DrawPreview();
}

void CLineStampDlg::OnOK() {
  if (SaveStamp()) accept();
}

bool CLineStampDlg::SaveStamp() {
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
    put("stype", QStringLiteral("2"));
  }
  put("sname", name_->text());
  put("slzoom", scale_->currentText());
  putInt("slcolor", ValueFromColour(colour_));
  put("slw", width_->text());
  putInt("slwoh", page_width_->isChecked() ? 0 : page_height_->isChecked() ? 1 : record_.slwoh);
  putInt("spos", position_->currentIndex());
  putInt("soverlay", layer_->currentIndex());
  put("srotate", rotate_->text());
  put("soffx", offset_x_->text());
  put("soffy", offset_y_->text());
  return SaveChangedSettings(profile, profile_path_, this);
}

const QImage& CLineStampDlg::PreviewImage() const { return preview_->Image(); }

void CLineStampDlg::DrawPreview() {
  if (!ready_) return;
  LinePreview preview;
  preview.colour = colour_;
  preview.width = LeadingInt(record_.slw);
  preview.basis = record_.slwoh;
  preview.scale = LeadingInt(scale_->currentText());
  preview.position = record_.spos;
  preview.rotate = LeadingInt(record_.srotate);
  preview.offsetX = LeadingInt(record_.soffx);
  preview.offsetY = LeadingInt(record_.soffy);
  QImage frame;
  DrawLinePreview(frame, preview);
  preview_->SetImage(frame);
}

}  // namespace tv::app
