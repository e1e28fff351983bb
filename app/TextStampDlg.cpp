/*
 * Builds the text-stamp editor on the shared StampEditor parts, keeps record_ in step with the
 * fields and draws the preview from that record. InitControls fills the system-font list, then
 * shows either the preset stamp or the stored one while ready_ is false, so the field handlers
 * update record_ without drawing, and draws once at the end. The text and size handlers copy field
 * text into record_, and the font buttons set record_.sfont. PutKeys writes the section from the
 * fields, taking the kept size and, for a font list with nothing selected, the record's stored
 * font.
 */
#include "app/TextStampDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/StampEditorParts.h"
#include "app/StampPreview.h"
#include "platform/InstalledFonts.h"
#include "platform/PrivateProfile.h"

namespace tv::app {

namespace {

// The index of "Symbol" in StandardFonts(), the last of its thirteen entries; only that entry's
// preview text goes through the symbol encoding.
constexpr int kSymbolFontEntry = 12;
// The Size a new stamp starts with, and the one kept when no size that
// shows has been given.
constexpr const char* kPresetSize = "16";

// A Size the stamp can be drawn at: a text of no size shows nothing.
bool SizeShows(const QString& size) { return LeadingInt(size) > 0; }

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

// Entry i of DynamicTextEntries appends codes[i], so the two lists must keep the same order and
// length. An index outside the table, such as -1, gives an empty code.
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

CTextStampDlg::CTextStampDlg(QWidget* parent)
    : StampEditor(QStringLiteral("Text Stamp"), parent) {
  BuildControls();
}

// The fields are made before NewTextGroup lays them out and before ConnectFields wires them, since
// both use the member pointers.
void CTextStampDlg::BuildControls() {
  MakeTextFields();
  MakePlacementFields(true);
  LayOut({NewTextGroup()});
  ConnectFields();
}

void CTextStampDlg::MakeTextFields() {
  text_ = new QLineEdit(this);
  text_->setObjectName(kTextId);
  // The same limit bounds OnDynamicText, which appends a code only when the result still fits.
  text_->setMaxLength(static_cast<int>(kLongTextChars));
  dynamic_text_ = NewList(kDynamicTextId, DynamicTextEntries(), this);
  adobe_font_ = new QRadioButton(QStringLiteral("Adobe Font"), this);
  adobe_font_->setObjectName(kAdobeFontId);
  system_font_ = new QRadioButton(QStringLiteral("System Font"), this);
  system_font_->setObjectName(kSystemFontId);
  standard_fonts_ = NewList(kStandardFontsId, StandardFonts(), this);
  // Starts empty; FillSystemFonts fills it each time InitControls runs.
  system_fonts_ = NewList(kSystemFontsId, {}, this);
  size_ = NewDigitsEdit(kSizeId, this);
  NewSwatch();
  outline_ = new QCheckBox(QStringLiteral("Outline"), this);
  outline_->setObjectName(kOutlineId);
  align_ = NewList(
      kAlignId,
      {QStringLiteral("Left Align"), QStringLiteral("Center Align"), QStringLiteral("Right Align")},
      this);
}

QGroupBox* CTextStampDlg::NewTextGroup() {
  auto* group = new QGroupBox(this);
  auto* grid = new QGridLayout(group);
  const auto label = [this](const char* text) {
    return new QLabel(QString::fromLatin1(text), this);
  };
  grid->addWidget(label("Text"), 0, 0);
  grid->addWidget(text_, 0, 1, 1, 3);
  grid->addWidget(label("Dynamic Text"), 1, 0);
  grid->addWidget(dynamic_text_, 1, 1, 1, 3);
  grid->addWidget(adobe_font_, 2, 0);
  grid->addWidget(standard_fonts_, 2, 1, 1, 3);
  grid->addWidget(system_font_, 3, 0);
  grid->addWidget(system_fonts_, 3, 1, 1, 3);
  grid->addWidget(label("Size"), 4, 0);
  grid->addWidget(size_, 4, 1);
  grid->addWidget(label("Color"), 4, 2);
  grid->addWidget(swatch_, 4, 3);
  grid->addWidget(label("Align"), 5, 0);
  grid->addWidget(align_, 5, 1);
  grid->addWidget(outline_, 5, 3);
  return group;
}

void CTextStampDlg::ConnectFields() {
  connect(adobe_font_, &QRadioButton::clicked, this, &CTextStampDlg::OnAdobeFont);
  connect(system_font_, &QRadioButton::clicked, this, &CTextStampDlg::OnSystemFont);
  connect(dynamic_text_, &QComboBox::activated, this, &CTextStampDlg::OnDynamicText);
  connect(place_.action, &QComboBox::activated, this, &CTextStampDlg::OnActionChange);
  connect(text_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Each edit passes through CutText into record_, so the preview always draws the text the
    // field holds.
    record_.stext = CutText(text).toStdString();
    DrawPreview();
  });
  // The preview draws, and OK stores, the last Size that shows; a field
  // left empty or 0 takes that size back.
  connect(size_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // For example, with kept_size_ "16", typing "24" keeps and stores "24", while clearing the
    // field leaves "16" in record_.sfsize. The kept text is cut to kShortTextChars characters.
    if (SizeShows(text)) kept_size_ = text.left(static_cast<int>(kShortTextChars));
    record_.sfsize = kept_size_.toStdString();
    DrawPreview();
  });
  // When the user leaves the field holding a size that does not show, the kept size is written
  // back into it.
  connect(size_, &QLineEdit::editingFinished, this, &CTextStampDlg::ShowKeptSize);
  FollowPlacement();
  // Font and alignment are not copied into record_; DrawPreview and PutKeys read them straight
  // from these lists, so a change only needs a redraw.
  for (QComboBox* list : {standard_fonts_, system_fonts_, align_}) {
    connect(list, &QComboBox::currentIndexChanged, this, &CTextStampDlg::DrawPreview);
  }
}

void CTextStampDlg::FillSystemFonts() {
  // Clearing first keeps a second InitControls from listing each family twice.
  system_fonts_->clear();
  for (const std::string& family : platform::ListFontFamilies()) {
    system_fonts_->addItem(FromUtf8(family));
  }
  // With no family selected, a stored face that the search does not find stays unselected, and
  // PutKeys then writes the stored syfont unchanged.
  system_fonts_->setCurrentIndex(-1);
}

StampRecord CTextStampDlg::ReadStored(const platform::PrivateProfile& profile, int index) const {
  StampRecordDefaults defaults;
  defaults.sfsize = "16";
  StampRecord stored = ReadStampRecord(profile, index, defaults);
  // This editor reads the text with the width of its field.
  stored.stext = CutText(FromUtf8(stored.stext)).toStdString();
  return stored;
}

void CTextStampDlg::InitControls() {
  // Keeps DrawPreview idle while the fields are set one by one, because each setText fires a
  // handler that would otherwise draw a half-filled stamp.
  ready_ = false;
  kept_size_ = QString::fromLatin1(kPresetSize);
  FillSystemFonts();
  // The texts set below run their change handling, so the record holds
  // what the fields show from here on.
  if (add_) {
    ShowNewStamp();
  } else {
    ShowStoredStamp(StampRecord(record_));
  }
  // A stored size that does not show, such as "0", leaves kept_size_ at the preset "16", and this
  // puts "16" into the field.
  ShowKeptSize();
  ready_ = true;
  DrawPreview();
}

void CTextStampDlg::ShowNewStamp() {
  setWindowTitle(QStringLiteral("Add Text Stamp"));
  name_->setText(QStringLiteral("Text Stamp"));
  text_->setText(QStringLiteral("Stamp"));
  ShowAction(nullptr);
  adobe_font_->setChecked(true);
  OnAdobeFont();
  SelectIndex(standard_fonts_, 0);
  // The first family beginning with "Arial" wins. Failing that, an exact, case-sensitive match of
  // the family that MatchFontFamily gives for "Arial" is tried, and neither gives -1.
  int arial = system_fonts_->findText(QStringLiteral("Arial"), Qt::MatchStartsWith);
  if (arial < 0) {
    arial = system_fonts_->findText(FromUtf8(platform::MatchFontFamily("Arial")),
                                    Qt::MatchFixedString | Qt::MatchCaseSensitive);
  }
  SelectIndex(system_fonts_, arial);
  size_->setText(QStringLiteral("16"));
  swatch_->SetColour(ColourFromValue(255));
  outline_->setChecked(false);
  SelectIndex(align_, 1);
  ShowPlacement(nullptr);
}

void CTextStampDlg::ShowStoredStamp(const StampRecord& stored) {
  setWindowTitle(QStringLiteral("Edit Text Stamp"));
  name_->setText(FromUtf8(stored.sname));
  text_->setText(FromUtf8(stored.stext));
  ShowAction(&stored);
  if (stored.sfont != 0) {
    system_font_->setChecked(true);
    OnSystemFont();
  } else {
    adobe_font_->setChecked(true);
    OnAdobeFont();
  }
  // OnSystemFont sets 1; this keeps whatever non-zero value was stored, so the preview uses the
  // stored one.
  record_.sfont = stored.sfont;
  // The first entry that begins with the stored name, as a list search
  // finds it; an empty name selects nothing.
  const auto find = [](QComboBox* list, const std::string& name) {
    return name.empty() ? -1 : list->findText(FromUtf8(name), Qt::MatchStartsWith);
  };
  SelectIndex(standard_fonts_, find(standard_fonts_, stored.safont));
  SelectIndex(system_fonts_, find(system_fonts_, stored.syfont));
  size_->setText(FromUtf8(stored.sfsize));
  swatch_->SetColour(ColourFromValue(stored.sfcolor));
  outline_->setChecked(stored.soutline != 0);
  SelectIndex(align_, stored.salign);
  ShowPlacement(&stored);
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

void CTextStampDlg::OnActionChange() {
  ShowActionTarget(place_.action->currentIndex(), record_, place_.link);
}

void CTextStampDlg::PutKeys(StampSectionWriter& section) const {
  section.Put("sname", name_->text());
  section.Put("stext", text_->text());
  section.PutAction(place_.action->currentIndex(), place_.link->text());
  // Writes -1 when neither radio button is checked.
  section.PutInt("sfont", adobe_font_->isChecked() ? 0 : system_font_->isChecked() ? 1 : -1);
  // With no entry selected, the stored font stays.
  section.Put("safont", standard_fonts_->currentIndex() >= 0 ? standard_fonts_->currentText()
                                                             : FromUtf8(record_.safont));
  section.Put("syfont", system_fonts_->currentIndex() >= 0 ? system_fonts_->currentText()
                                                           : FromUtf8(record_.syfont));
  // The kept size is written rather than the field's text, so an empty or zero field still stores
  // the last size that shows.
  section.Put("sfsize", kept_size_);
  section.PutInt("sfcolor", ValueFromColour(Colour()));
  section.PutInt("soutline", outline_->isChecked() ? 1 : 0);
  section.PutInt("salign", align_->currentIndex());
}

void CTextStampDlg::DrawPreview() {
  if (!ready_) return;
  // The codes are expanded against the current time at each draw, so the time and date codes show
  // the moment of drawing, and PreviewText returns this result.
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
    // Only the Symbol entry maps its text through the symbol encoding before drawing; every other
    // standard font draws the expanded text as it is.
    preview.text = entry == kSymbolFontEntry ? ThroughSymbolEncoding(preview_text_) : preview_text_;
  }
  preview.colour = Colour();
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
