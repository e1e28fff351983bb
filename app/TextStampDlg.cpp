#include "app/TextStampDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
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
#include "platform/InstalledFonts.h"
#include "platform/PrivateProfile.h"

namespace tv::app {

namespace {

constexpr int kSymbolFontEntry = 12;
// The Size a new stamp starts with, and the one kept when no size that
// shows has been given.
constexpr const char* kPresetSize = "16";

// A Size the stamp can be drawn at: a text of no size shows nothing.
bool SizeShows(const QString& size) { return LeadingInt(size) > 0; }

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

const QStringList& CTextStampDlg::DynamicTextEntries() {
  static const QStringList entries = {QStringLiteral("Local time"),
                                      QStringLiteral("Local date(MM-DD-YYYY)"),
                                      QStringLiteral("Local date(DD-MM-YYYY)"),
                                      QStringLiteral("Page No."),
                                      QStringLiteral("Page No. +- a value"),
                                      QStringLiteral("Total pages"),
                                      QStringLiteral("New line"),
                                      QStringLiteral("Backslash character"),
                                      QStringLiteral("Filename"),
                                      QStringLiteral("File path")};
  return entries;
}

QString CTextStampDlg::DynamicTextCode(int entry) {
  static const char* const codes[] = {"\\t", "\\d", "\\D",  "\\p", "\\P+",
                                      "\\c", "\\n", "\\\\", "\\f", "\\F"};
  if (entry < 0 || entry >= static_cast<int>(std::size(codes))) return {};
  return QString::fromLatin1(codes[entry]);
}

const QStringList& CTextStampDlg::StandardFonts() {
  static const QStringList fonts = {QStringLiteral("Times-Roman"),
                                    QStringLiteral("Times-Bold"),
                                    QStringLiteral("Times-Italic"),
                                    QStringLiteral("Times-BoldItalic"),
                                    QStringLiteral("Courier"),
                                    QStringLiteral("Courier-Bold"),
                                    QStringLiteral("Courier-Oblique"),
                                    QStringLiteral("Courier-BoldOblique"),
                                    QStringLiteral("Helvetica"),
                                    QStringLiteral("Helvetica-Bold"),
                                    QStringLiteral("Helvetica-Oblique"),
                                    QStringLiteral("Helvetica-BoldOblique"),
                                    QStringLiteral("Symbol")};
  return fonts;
}

CTextStampDlg::CTextStampDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Text Stamp"));
  BuildControls();
}

void CTextStampDlg::BuildControls() {
  const auto label = [this](const char* text) {
    return new QLabel(QString::fromLatin1(text), this);
  };
  name_ = new QLineEdit(this);
  name_->setObjectName(kNameId);
  name_->setMaxLength(static_cast<int>(kLongTextChars));
  text_ = new QLineEdit(this);
  text_->setObjectName(kTextId);
  text_->setMaxLength(static_cast<int>(kLongTextChars));
  dynamic_text_ = NewList(kDynamicTextId, DynamicTextEntries(), this);
  adobe_font_ = new QRadioButton(QStringLiteral("Adobe Font"), this);
  adobe_font_->setObjectName(kAdobeFontId);
  system_font_ = new QRadioButton(QStringLiteral("System Font"), this);
  system_font_->setObjectName(kSystemFontId);
  standard_fonts_ = NewList(kStandardFontsId, StandardFonts(), this);
  system_fonts_ = NewList(kSystemFontsId, {}, this);
  size_ = NewDigitsEdit(kSizeId, this);
  swatch_ = new ColourSwatch(this);
  outline_ = new QCheckBox(QStringLiteral("Outline"), this);
  outline_->setObjectName(kOutlineId);
  align_ = NewList(
      kAlignId,
      {QStringLiteral("Left Align"), QStringLiteral("Center Align"), QStringLiteral("Right Align")},
      this);
  position_ = NewList(kPositionId, PositionEntries(), this);
  offset_x_ = NewDigitsEdit(kOffsetXId, this);
  offset_y_ = NewDigitsEdit(kOffsetYId, this);
  layer_ = NewList(kLayerId, LayerEntries(), this);
  rotate_ = NewDigitsEdit(kRotateId, this);
  action_ = NewList(kActionId, ActionEntries(), this);
  link_ = new QLineEdit(this);
  link_->setObjectName(kLinkId);
  link_->setMaxLength(static_cast<int>(kLongTextChars));
  link_->setEnabled(false);
  preview_ = new PreviewFrame(this);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(label("Name"));
  nameRow->addWidget(name_, 1);

  auto* textGroup = new QGroupBox(this);
  auto* textGrid = new QGridLayout(textGroup);
  textGrid->addWidget(label("Text"), 0, 0);
  textGrid->addWidget(text_, 0, 1, 1, 3);
  textGrid->addWidget(label("Dynamic Text"), 1, 0);
  textGrid->addWidget(dynamic_text_, 1, 1, 1, 3);
  textGrid->addWidget(adobe_font_, 2, 0);
  textGrid->addWidget(standard_fonts_, 2, 1, 1, 3);
  textGrid->addWidget(system_font_, 3, 0);
  textGrid->addWidget(system_fonts_, 3, 1, 1, 3);
  textGrid->addWidget(label("Size"), 4, 0);
  textGrid->addWidget(size_, 4, 1);
  textGrid->addWidget(label("Color"), 4, 2);
  textGrid->addWidget(swatch_, 4, 3);
  textGrid->addWidget(label("Align"), 5, 0);
  textGrid->addWidget(align_, 5, 1);
  textGrid->addWidget(outline_, 5, 3);

  auto* placeGroup =
      NewPlacementGroup({position_, offset_x_, offset_y_, layer_, rotate_, action_, link_}, this);
  auto* buttons = LayOutEditor(this, nameRow, preview_, {textGroup, placeGroup});
  connect(buttons, &QDialogButtonBox::accepted, this, &CTextStampDlg::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(adobe_font_, &QRadioButton::clicked, this, &CTextStampDlg::OnAdobeFont);
  connect(system_font_, &QRadioButton::clicked, this, &CTextStampDlg::OnSystemFont);
  connect(dynamic_text_, &QComboBox::activated, this, &CTextStampDlg::OnDynamicText);
  connect(action_, &QComboBox::activated, this, &CTextStampDlg::OnActionChange);
  connect(swatch_, &ColourSwatch::clicked, this, &CTextStampDlg::OnColourClick);
  connect(text_, &QLineEdit::textChanged, this, [this](const QString& text) {
    record_.stext = CutText(text).toStdString();
    DrawPreview();
  });
  // The preview draws, and OK stores, the last Size that shows; a field
  // left empty or 0 takes that size back.
  connect(size_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (SizeShows(text)) kept_size_ = text.left(static_cast<int>(kShortTextChars));
    record_.sfsize = kept_size_.toStdString();
    DrawPreview();
  });
  connect(size_, &QLineEdit::editingFinished, this, &CTextStampDlg::ShowKeptSize);
  connect(offset_x_, &QLineEdit::textChanged, this, [this](const QString& text) {
    record_.soffx = text.left(static_cast<int>(kShortTextChars)).toStdString();
    DrawPreview();
  });
  connect(offset_y_, &QLineEdit::textChanged, this, [this](const QString& text) {
    record_.soffy = text.left(static_cast<int>(kShortTextChars)).toStdString();
    DrawPreview();
  });
  connect(rotate_, &QLineEdit::textChanged, this, [this] {
    record_.srotate = ClampRotation(rotate_).left(static_cast<int>(kShortTextChars)).toStdString();
    DrawPreview();
  });
  for (QComboBox* list : {standard_fonts_, system_fonts_, align_}) {
    connect(list, &QComboBox::currentIndexChanged, this, &CTextStampDlg::DrawPreview);
  }
  connect(position_, &QComboBox::activated, this, [this](int index) {
    record_.spos = index;
    DrawPreview();
  });
}

void CTextStampDlg::FillSystemFonts() {
  system_fonts_->clear();
  for (const std::string& family : platform::ListFontFamilies()) {
    system_fonts_->addItem(FromUtf8(family));
  }
  system_fonts_->setCurrentIndex(-1);
}

void CTextStampDlg::LoadStamp(int index, bool add, const std::string& profilePath) {
  record_ = StampRecord();
  index_ = index;
  add_ = add;
  profile_path_ = profilePath;
  if (!add) {
    const platform::PrivateProfile profile =
        platform::PrivateProfile::Load(profilePath).value_or(platform::PrivateProfile());
    StampRecordDefaults defaults;
    defaults.sfsize = "16";
    record_ = ReadStampRecord(profile, index, defaults);
    // This editor reads the text with the width of its field.
    record_.stext = CutText(FromUtf8(record_.stext)).toStdString();
  }
  InitControls();
}

void CTextStampDlg::InitControls() {
  ready_ = false;
  kept_size_ = QString::fromLatin1(kPresetSize);
  FillSystemFonts();
  // The texts set below run their change handling, so the record holds
  // what the fields show from here on.
  const StampRecord stored = record_;
  if (add_) {
    setWindowTitle(QStringLiteral("Add Text Stamp"));
    name_->setText(QStringLiteral("Text Stamp"));
    text_->setText(QStringLiteral("Stamp"));
    SelectIndex(action_, 0);
    adobe_font_->setChecked(true);
    OnAdobeFont();
    SelectIndex(standard_fonts_, 0);
    int arial = system_fonts_->findText(QStringLiteral("Arial"), Qt::MatchStartsWith);
    if (arial < 0) {
      arial = system_fonts_->findText(FromUtf8(platform::MatchFontFamily("Arial")),
                                      Qt::MatchFixedString | Qt::MatchCaseSensitive);
    }
    SelectIndex(system_fonts_, arial);
    size_->setText(QStringLiteral("16"));
    colour_ = ColourFromValue(255);
    outline_->setChecked(false);
    SelectIndex(align_, 1);
    SelectIndex(position_, 0);
    record_.spos = 0;
    SelectIndex(layer_, 0);
    rotate_->setText(QStringLiteral("0"));
    offset_x_->setText(QStringLiteral("0"));
    offset_y_->setText(QStringLiteral("0"));
  } else {
    setWindowTitle(QStringLiteral("Edit Text Stamp"));
    name_->setText(FromUtf8(stored.sname));
    text_->setText(FromUtf8(stored.stext));
    SelectIndex(action_, stored.sact);
    if (stored.sact == 1 || stored.sact == 2) {
      link_->setEnabled(true);
      link_->setText(FromUtf8(stored.sact == 1 ? stored.slink : stored.stopage));
    }
    if (stored.sfont != 0) {
      system_font_->setChecked(true);
      OnSystemFont();
    } else {
      adobe_font_->setChecked(true);
      OnAdobeFont();
    }
    record_.sfont = stored.sfont;
    // The first entry that begins with the stored name, as a list search
    // finds it; an empty name selects nothing.
    const auto find = [](QComboBox* list, const std::string& name) {
      return name.empty() ? -1 : list->findText(FromUtf8(name), Qt::MatchStartsWith);
    };
    SelectIndex(standard_fonts_, find(standard_fonts_, stored.safont));
    SelectIndex(system_fonts_, find(system_fonts_, stored.syfont));
    size_->setText(FromUtf8(stored.sfsize));
    colour_ = ColourFromValue(stored.sfcolor);
    outline_->setChecked(stored.soutline != 0);
    SelectIndex(align_, stored.salign);
    SelectIndex(position_, stored.spos);
    record_.spos = stored.spos;  // shown or not, the preview places by it
    SelectIndex(layer_, stored.soverlay);
    rotate_->setText(FromUtf8(stored.srotate));
    offset_x_->setText(FromUtf8(stored.soffx));
    offset_y_->setText(FromUtf8(stored.soffy));
  }
  ShowKeptSize();
  swatch_->SetColour(colour_);
  ready_ = true;
  DrawPreview();
}

void CTextStampDlg::ShowKeptSize() {
  if (!SizeShows(size_->text())) size_->setText(kept_size_);
}

void CTextStampDlg::OnAdobeFont() {
  standard_fonts_->setEnabled(true);
  system_fonts_->setEnabled(false);
  record_.sfont = 0;
  DrawPreview();
}

void CTextStampDlg::OnSystemFont() {
  standard_fonts_->setEnabled(false);
  system_fonts_->setEnabled(true);
  record_.sfont = 1;
  DrawPreview();
}

void CTextStampDlg::OnDynamicText(int entry) {
  const QString code = DynamicTextCode(entry);
  const QString text = text_->text();
  // The text keeps the field's length: a code that does not fit is left off.
  if (text.size() + code.size() <= text_->maxLength()) text_->setText(text + code);
}

void CTextStampDlg::OnActionChange() { ShowActionTarget(action_->currentIndex(), record_, link_); }

void CTextStampDlg::OnColourClick() {
  if (const std::optional<QColor> chosen = ChooseColour(this)) colour_ = *chosen;
  swatch_->SetColour(colour_);
  DrawPreview();
}

void CTextStampDlg::OnOK() {
  if (SaveStamp()) accept();
}

bool CTextStampDlg::SaveStamp() {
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
    put("stype", QStringLiteral("0"));
  }
  put("sname", name_->text());
  put("stext", text_->text());
  const int action = action_->currentIndex();
  putInt("sact", action);
  if (action == 1) put("slink", link_->text());
  if (action == 2) put("stopage", link_->text());
  putInt("sfont", adobe_font_->isChecked() ? 0 : system_font_->isChecked() ? 1 : -1);
  // With no entry selected, the stored font stays.
  put("safont", standard_fonts_->currentIndex() >= 0 ? standard_fonts_->currentText()
                                                     : FromUtf8(record_.safont));
  put("syfont",
      system_fonts_->currentIndex() >= 0 ? system_fonts_->currentText() : FromUtf8(record_.syfont));
  put("sfsize", kept_size_);
  putInt("sfcolor", ValueFromColour(colour_));
  putInt("soutline", outline_->isChecked() ? 1 : 0);
  putInt("salign", align_->currentIndex());
  putInt("spos", position_->currentIndex());
  putInt("soverlay", layer_->currentIndex());
  put("srotate", rotate_->text());
  put("soffx", offset_x_->text());
  put("soffy", offset_y_->text());
  return SaveChangedSettings(profile, profile_path_, this);
}

const QImage& CTextStampDlg::PreviewImage() const { return preview_->Image(); }

void CTextStampDlg::DrawPreview() {
  if (!ready_) return;
  preview_text_ = ExpandPreviewText(FromUtf8(record_.stext), QDateTime::currentDateTime());
  const int pixelSize = LeadingInt(record_.sfsize);
  TextPreview preview;
  if (record_.sfont != 0) {
    // A stored face the list lacks is previewed in the face it is stamped with.
    const QString family = system_fonts_->currentIndex() >= 0
                               ? system_fonts_->currentText()
                               : FromUtf8(platform::MatchFontFamily(record_.syfont));
    preview.font = SystemPreviewFont(family, pixelSize);
    preview.text = preview_text_;
  } else {
    const int entry = standard_fonts_->currentIndex();
    preview.font = StandardPreviewFont(entry, pixelSize);
    preview.text = entry == kSymbolFontEntry ? ThroughSymbolEncoding(preview_text_) : preview_text_;
  }
  preview.colour = colour_;
  preview.align = align_->currentIndex();
  preview.position = record_.spos;
  preview.rotate = LeadingInt(record_.srotate);
  preview.offsetX = LeadingInt(record_.soffx);
  preview.offsetY = LeadingInt(record_.soffy);
  QImage frame;
  DrawTextPreview(frame, preview);
  preview_->SetImage(frame);
}

}  // namespace tv::app
