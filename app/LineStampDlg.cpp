/*
 * Builds the line stamp editor on the shared stamp editor: fields for the length basis, length
 * scale, line width and colour, then the shared placement fields. InitControls fills them from
 * record_ or from defaults when adding, PutKeys writes them to the stamp's section, and
 * DrawPreview paints the line. The basis buttons update record_ before repainting, and ready_
 * keeps the preview unpainted while fields are being filled.
 */
#include "app/LineStampDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/StampEditorParts.h"
#include "app/StampPreview.h"
#include "platform/PrivateProfile.h"

namespace tv::app {

// Fifteen scales in percent, as text; a stored value not among them is appended when shown.
const QStringList& CLineStampDlg::ScaleEntries() {
  static const QStringList entries = {
      QStringLiteral("10"),  QStringLiteral("20"),  QStringLiteral("30"),  QStringLiteral("40"),
      QStringLiteral("50"),  QStringLiteral("60"),  QStringLiteral("70"),  QStringLiteral("80"),
      QStringLiteral("90"),  QStringLiteral("100"), QStringLiteral("120"), QStringLiteral("150"),
      QStringLiteral("200"), QStringLiteral("250"), QStringLiteral("300")};
  return entries;
}

CLineStampDlg::CLineStampDlg(QWidget* parent)
    : StampEditor(QStringLiteral("Line Stamp"), parent) {
  BuildControls();
}

// The fields must exist before the group lays them out and before ConnectFields wires them.
void CLineStampDlg::BuildControls() {
  MakeLineFields();
  MakePlacementFields(false);
  LayOut({NewLineGroup()});
  ConnectFields();
}

void CLineStampDlg::MakeLineFields() {
  page_width_ = new QRadioButton(QStringLiteral("Page Width"), this);
  page_width_->setObjectName(kPageWidthId);
  page_height_ = new QRadioButton(QStringLiteral("Page Height"), this);
  page_height_->setObjectName(kPageHeightId);
  scale_ = NewList(kScaleId, ScaleEntries(), this);
  scale_->setEditable(true);
  // A typed scale is not added to the list; only InitControls adds entries.
  scale_->setInsertPolicy(QComboBox::NoInsert);
  width_ = new QLineEdit(this);
  width_->setObjectName(kWidthId);
  NewSwatch();
}

QGroupBox* CLineStampDlg::NewLineGroup() {
  auto* group = new QGroupBox(this);
  auto* grid = new QGridLayout(group);
  const auto label = [this](const char* text) {
    return new QLabel(QString::fromLatin1(text), this);
  };
  grid->addWidget(label("Line Length = "), 0, 0);
  grid->addWidget(page_width_, 0, 1);
  grid->addWidget(page_height_, 0, 2, 1, 2);
  grid->addWidget(label("Length Scale (%)"), 1, 0);
  grid->addWidget(scale_, 1, 1);
  grid->addWidget(label("Line Width"), 2, 0);
  grid->addWidget(width_, 2, 1);
  grid->addWidget(label("Color"), 2, 2);
  grid->addWidget(swatch_, 2, 3);
  return group;
}

void CLineStampDlg::ConnectFields() {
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
  Mirror(width_, &StampRecord::slw);
  FollowPlacement();
}

StampRecord CLineStampDlg::ReadStored(const platform::PrivateProfile& profile, int index) const {
  StampRecordDefaults defaults;
  // A section missing these keys reads as a line stamp named "Line Stamp"; sCheck is read apart,
  // defaulting to 1.
  defaults.stype = 2;
  defaults.sname = "Line Stamp";
  StampRecord stored = ReadStampRecord(profile, index, defaults);
  stored.scheck = profile.GetInt(StampSectionName(index), "sCheck", 1);
  return stored;
}

void CLineStampDlg::InitControls() {
  // While ready_ is false any repaint the fields trigger returns at once; one repaint follows at
  // the end.
  ready_ = false;
  // A copy, because ShowBasis writes record_.slwoh while stored values are still being read.
  const StampRecord stored = record_;
  const bool add = add_;
  setWindowTitle(add ? QStringLiteral("Add Line Stamp") : QStringLiteral("Edit Line Stamp"));
  name_->setText(add ? QStringLiteral("Line Stamp") : FromUtf8(stored.sname));
  const QString scale = add ? QStringLiteral("100") : FromUtf8(stored.slzoom);
  // Only an exact, case-sensitive match counts: a stored "125" is not an entry, so it is appended
  // and chosen at index 15.
  int entry = scale_->findText(scale, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (entry < 0) {
    scale_->addItem(scale);
    entry = scale_->count() - 1;
  }
  scale_->setCurrentIndex(entry);
  width_->setText(add ? QStringLiteral("1") : FromUtf8(stored.slw));
  swatch_->SetColour(ColourFromValue(add ? 0 : stored.slcolor));
  ShowBasis(add ? 0 : stored.slwoh);
  ShowPlacement(add ? nullptr : &stored);
  ready_ = true;
  DrawPreview();
}

void CLineStampDlg::ShowBasis(int basis) {
  record_.slwoh = basis;
  page_width_->setChecked(basis == 0);
  page_height_->setChecked(basis == 1);
  if (basis != 0 && basis != 1) {
    // No basis: neither button is set.
    page_width_->setAutoExclusive(false);
    page_width_->setChecked(false);
    page_width_->setAutoExclusive(true);
  }
}

void CLineStampDlg::PutKeys(StampSectionWriter& section) const {
  section.Put("sname", name_->text());
  section.Put("slzoom", scale_->currentText());
  section.PutInt("slcolor", ValueFromColour(Colour()));
  section.Put("slw", width_->text());
  // A checked button decides the basis; with neither checked the value kept by ShowBasis is
  // written unchanged, so a stored 5 stays 5.
  section.PutInt("slwoh",
                 page_width_->isChecked() ? 0 : page_height_->isChecked() ? 1 : record_.slwoh);
}

void CLineStampDlg::DrawPreview() {
  if (!ready_) return;
  LinePreview preview;
  preview.colour = Colour();
  // Width, basis and placement come from record_; the scale comes straight from the list's current
  // text.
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
