/*
 * Builds the widgets and helpers the stamp editor dialogs share, and the StampEditor base that
 * ties them together. LoadStamp resets the record, reads the stored section unless adding, then
 * hands off to the subclass's InitControls. Field signals then keep record_ in step with what is
 * shown and call DrawPreview. On OK, SaveStamp asks MaySave, reloads the settings file, and writes
 * the section through a StampSectionWriter: count and type for a new stamp, then the subclass's
 * keys, then the placement. Colours travel between the file and the swatch as one packed integer.
 */
#include "app/StampEditorParts.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/SettingsFile.h"
#include "app/StampPreview.h"
#include "app/StampRecord.h"
#include "platform/PrivateProfile.h"

namespace tv::app {

// The size is fixed to the page picture's, so the image drawn at (0, 0) fills the frame exactly.
// Until SetImage replaces it, the frame shows the blank white image.
PreviewFrame::PreviewFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("1113"));
  setFixedSize(kPagePictureWidth, kPagePictureHeight);
  image_ = NewPreviewFrame();
}

void PreviewFrame::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void PreviewFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The image is drawn unscaled; a larger image is cut off at the widget's edge.
  painter.drawImage(QPoint(0, 0), image_);
}

ColourSwatch::ColourSwatch(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("1110"));
  setFrameShape(QFrame::Box);
  setFixedSize(54, 20);
  setCursor(Qt::PointingHandCursor);
}

void ColourSwatch::SetColour(const QColor& colour) {
  colour_ = colour;
  update();
}

void ColourSwatch::paintEvent(QPaintEvent* event) {
  {
    // The painter is closed before QFrame draws its box, because only one painter may be active on
    // the widget at a time. The fill goes first so the frame line stays on top of it.
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
  }
  QFrame::paintEvent(event);
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // The base handler runs first. Releasing outside the swatch after dragging off it, or with
  // another button, sends no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Q_EMIT clicked();
  }
}

std::optional<QColor> ChooseColour(QWidget* parent) {
  QColorDialog chooser(QColor(Qt::black), parent);
  chooser.setOption(QColorDialog::DontUseNativeDialog);
  // Any result other than Accepted, such as closing with Escape, counts as cancelled.
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.selectedColor();
}

QColor ColourFromValue(std::int32_t value) {
  // Red is the low byte, green the next and blue the third; the top byte is dropped. So 33023
  // gives red 255, green 128, blue 0, and -1 gives white.
  const auto bits = static_cast<std::uint32_t>(value);
  return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

std::int32_t ValueFromColour(const QColor& colour) {
  // This is the inverse packing, always in 0 to 16777215; alpha is not kept, so red 255 with green
  // 128 gives back 33023.
  return colour.red() + 256 * colour.green() + 65536 * colour.blue();
}

QLineEdit* NewDigitsEdit(const char* objectName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  // The validator, not the length limit, holds typing to three digits:
  // a length limit would also cut a longer stored value when it is shown.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), edit));
  return edit;
}

QString ClampRotation(QLineEdit* edit) {
  // LeadingInt reads only the digits the text starts with, so "400" becomes "360" while "-5" stays
  // as it is. The blocker keeps this setText from firing textChanged again inside the handler that
  // called it.
  if (LeadingInt(edit->text()) > 360) {
    const QSignalBlocker quiet(edit);
    edit->setText(QStringLiteral("360"));
  }
  return edit->text();
}

QStringList PositionEntries() {
  // The order is row by row, so an index's row is index / 3 and its column index % 3, as the
  // preview's placement reads it; for example, 5 is row 1, column 2, centre-right.
  return {QStringLiteral("Top-Left of the page (default)"),
          QStringLiteral("Top-Center of the page"),
          QStringLiteral("Top-Right of the page"),
          QStringLiteral("Center-Left of the page"),
          QStringLiteral("Center of the page"),
          QStringLiteral("Center-Right of the page"),
          QStringLiteral("Bottom-Left of the page"),
          QStringLiteral("Bottom-Center of the page"),
          QStringLiteral("Bottom-Right of the page")};
}

// Index 0 is overlay and 1 underlay; this index is the value PutPlacement stores as soverlay.
QStringList LayerEntries() { return {QStringLiteral("Overlay"), QStringLiteral("Underlay")}; }

QStringList ActionEntries() {
  // Indices 0 to 2 are the sact values that ShowActionTarget, ShowAction and PutAction switch on.
  return {QStringLiteral("None"), QStringLiteral("www link"), QStringLiteral("goto page")};
}

void ShowActionTarget(int action, const StampRecord& record, QLineEdit* link) {
  // Switching the list replaces whatever was typed with the record's stored text for the new
  // action.
  switch (action) {
    case 1:
      link->setEnabled(true);
      link->setText(record.slink.empty() ? QStringLiteral("http://www.")
                                         : QString::fromStdString(record.slink));
      break;
    case 2:
      link->setEnabled(true);
      link->setText(record.stopage.empty() ? QStringLiteral("1")
                                           : QString::fromStdString(record.stopage));
      break;
    default:
      link->setEnabled(false);
      link->clear();
      break;
  }
}

QComboBox* NewList(const char* objectName, const QStringList& entries, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(objectName);
  list->addItems(entries);
  // Starting with no selection means nothing shows until a stored or default index is selected.
  list->setCurrentIndex(-1);
  return list;
}

void SelectIndex(QComboBox* list, int index) {
  // An index out of range, such as 9 or -3, leaves the list blank instead of picking an entry.
  // PutPlacement then writes that blank as -1.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

QString CutText(const QString& text) {
  // Counted in characters, never splitting a surrogate pair.
  if (text.size() <= static_cast<qsizetype>(kLongTextChars)) return text;
  qsizetype end = static_cast<qsizetype>(kLongTextChars);
  // If the last kept unit is the first half of a surrogate pair, the cut moves back by one so the
  // pair is dropped whole; the result is then one unit shorter than the limit.
  if (text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

PlacementFields NewPlacementFields(QWidget* parent, bool withAction) {
  // The fields are parented but not laid out; NewPlacementGroup places them later. Without an
  // action, the action and link pointers stay null.
  PlacementFields fields;
  fields.position = NewList("1101", PositionEntries(), parent);
  fields.offsetX = NewDigitsEdit("1104", parent);
  fields.offsetY = NewDigitsEdit("1105", parent);
  fields.layer = NewList("1106", LayerEntries(), parent);
  fields.rotate = NewDigitsEdit("1103", parent);
  if (withAction) {
    fields.action = NewList("1112", ActionEntries(), parent);
    fields.link = new QLineEdit(parent);
    fields.link->setObjectName("1109");
    // This limit is the same kLongTextChars that CutText applies when the link is written.
    fields.link->setMaxLength(static_cast<int>(kLongTextChars));
    fields.link->setEnabled(false);
  }
  return fields;
}

QGroupBox* NewPlacementGroup(const PlacementFields& fields, QWidget* parent) {
  auto* group = new QGroupBox(parent);
  // The grid has four columns, with labels in 0 and 2 and fields in 1 and 3. The position list
  // spans columns 1 to 3, and the link spans 2 to 3 on the action row. Adding the fields to the
  // grid moves them into the group.
  auto* grid = new QGridLayout(group);
  const auto label = [group](const char* text) {
    return new QLabel(QString::fromLatin1(text), group);
  };
  grid->addWidget(label("Position"), 0, 0);
  grid->addWidget(fields.position, 0, 1, 1, 3);
  grid->addWidget(label("Translate X"), 1, 0);
  grid->addWidget(fields.offsetX, 1, 1);
  grid->addWidget(label("Translate Y"), 1, 2);
  grid->addWidget(fields.offsetY, 1, 3);
  grid->addWidget(label("Layers"), 2, 0);
  grid->addWidget(fields.layer, 2, 1);
  grid->addWidget(label("Rotate"), 2, 2);
  grid->addWidget(fields.rotate, 2, 3);
  if (fields.action != nullptr) {
    grid->addWidget(label("Action"), 3, 0);
    grid->addWidget(fields.action, 3, 1);
    grid->addWidget(fields.link, 3, 2, 1, 2);
  }
  return group;
}

QDialogButtonBox* LayOutEditor(QDialog* dialog, QLayout* nameRow, QWidget* preview,
                               const std::vector<QWidget*>& groups) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");

  // The stretch under the preview keeps it at the top of the left column. On the right, the
  // stretch before the buttons pushes OK and Cancel to the bottom.
  auto* left = new QVBoxLayout;
  left->addLayout(nameRow);
  left->addWidget(preview, 0, Qt::AlignLeft | Qt::AlignTop);
  left->addStretch();
  auto* right = new QVBoxLayout;
  for (QWidget* group : groups) right->addWidget(group);
  right->addStretch();
  right->addWidget(buttons);
  // Built with the dialog as parent, this layout becomes the dialog's own layout. The right column
  // takes the spare width (stretch 1).
  auto* layout = new QHBoxLayout(dialog);
  layout->addLayout(left);
  layout->addLayout(right, 1);
  return buttons;
}

// The writer holds a reference to the profile, so the profile must outlive it. The section name is
// fixed from the index at construction.
StampSectionWriter::StampSectionWriter(platform::PrivateProfile& profile, int index)
    : profile_(profile), section_(StampSectionName(index)) {}

void StampSectionWriter::Put(const char* key, const QString& value) {
  PutWhole(key, CutText(value));
}

void StampSectionWriter::PutInt(const char* key, int value) { Put(key, QString::number(value)); }

// toStdString gives UTF-8, the form FromUtf8 reads back.
void StampSectionWriter::PutWhole(const char* key, const QString& value) {
  profile_.SetString(section_, key, value.toStdString());
}

void StampSectionWriter::PutAction(int action, const QString& link) {
  // Only the key for the chosen action is written, and the other key keeps what the section held.
  // With action 0, neither key is touched.
  PutInt("sact", action);
  if (action == 1) Put("slink", link);
  if (action == 2) Put("stopage", link);
}

void StampSectionWriter::PutPlacement(const PlacementFields& fields) {
  // A blank list is written as -1. Rotation and offsets are written as the typed text, not as
  // parsed numbers.
  PutInt("spos", fields.position->currentIndex());
  PutInt("soverlay", fields.layer->currentIndex());
  Put("srotate", fields.rotate->text());
  Put("soffx", fields.offsetX->text());
  Put("soffy", fields.offsetY->text());
}

StampEditor::StampEditor(const QString& title, QWidget* parent) : QDialog(parent) {
  // Only the name field is made here; subclasses add the rest through MakePlacementFields,
  // NewSwatch and LayOut.
  setWindowTitle(title);
  name_ = new QLineEdit(this);
  name_->setObjectName("1092");
  name_->setMaxLength(static_cast<int>(kLongTextChars));
}

void StampEditor::LoadStamp(int index, bool add, const std::string& profilePath) {
  // The record is reset first so that an editor reused for another stamp carries nothing over.
  record_ = StampRecord();
  index_ = index;
  add_ = add;
  profile_path_ = profilePath;
  if (!add) {
    // When editing, an unreadable file gives an empty profile, and ReadStored reads from it
    // without any message; only a save reports failure.
    const platform::PrivateProfile profile =
        platform::PrivateProfile::Load(profilePath).value_or(platform::PrivateProfile());
    record_ = ReadStored(profile, index);
  }
  InitControls();
}

// This needs MakePlacementFields to have run, since preview_ starts null.
const QImage& StampEditor::PreviewImage() const { return preview_->Image(); }

void StampEditor::OnOK() {
  // A failed save keeps the dialog open with the values entered, so the user can try again or
  // cancel.
  if (SaveStamp()) accept();
}

bool StampEditor::SaveStamp() {
  if (!MaySave()) return false;
  // The file is read again at OK rather than kept from LoadStamp, and only this stamp's section
  // and the count are changed in it.
  std::optional<platform::PrivateProfile> loaded = LoadSettingsToChange(profile_path_, this);
  if (!loaded) return false;  // a file that cannot be read is never rewritten
  StampSectionWriter section(*loaded, index_);
  if (add_) {
    // Adding at index 3, for example, writes stCount 4, then scheck and stype, before the editor's
    // keys and the placement.
    loaded->SetString(kSetSection, "stCount", std::to_string(index_ + 1));
    section.Put("scheck", QStringLiteral("1"));
    section.PutInt("stype", StampType());
  }
  PutKeys(section);
  section.PutPlacement(place_);
  return SaveChangedSettings(*loaded, profile_path_, this);
}

void StampEditor::MakePlacementFields(bool withAction) {
  // FollowPlacement, LayOut and the Show methods use these fields, so this must run before them.
  place_ = NewPlacementFields(this, withAction);
  preview_ = new PreviewFrame(this);
}

ColourSwatch* StampEditor::NewSwatch() {
  // Colour and OnColourClick dereference swatch_, so an editor that never calls this must not call
  // them.
  swatch_ = new ColourSwatch(this);
  connect(swatch_, &ColourSwatch::clicked, this, &StampEditor::OnColourClick);
  return swatch_;
}

// The name row sits above the preview, and the placement group always comes after the caller's
// groups. OK goes through OnOK, which closes only after a successful save; Cancel rejects at once.
void StampEditor::LayOut(std::initializer_list<QWidget*> groups) {
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Name"), this));
  nameRow->addWidget(name_, 1);
  std::vector<QWidget*> all(groups);
  all.push_back(NewPlacementGroup(place_, this));
  auto* buttons = LayOutEditor(this, nameRow, preview_, all);
  connect(buttons, &QDialogButtonBox::accepted, this, &StampEditor::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The layer list is not connected, so a change there redraws nothing and reaches the file only
// through PutPlacement.
void StampEditor::FollowPlacement() {
  Mirror(place_.offsetX, &StampRecord::soffx);
  Mirror(place_.offsetY, &StampRecord::soffy);
  connect(place_.rotate, &QLineEdit::textChanged, this, [this] {
    // The record keeps the clamped text cut to kShortTextChars, so typing "400" stores "360".
    record_.srotate =
        ClampRotation(place_.rotate).left(static_cast<int>(kShortTextChars)).toStdString();
    DrawPreview();
  });
  connect(place_.position, &QComboBox::activated, this, [this](int index) {
    record_.spos = index;
    DrawPreview();
  });
}

void StampEditor::Mirror(QLineEdit* field, std::string StampRecord::*member) {
  // member points at a string field of StampRecord, so one helper serves both offsets. A setText
  // on the field also fires textChanged, so a value shown from storage is copied into the record
  // as well.
  connect(field, &QLineEdit::textChanged, this, [this, member](const QString& text) {
    record_.*member = text.left(static_cast<int>(kShortTextChars)).toStdString();
    DrawPreview();
  });
}

void StampEditor::ShowAction(const StampRecord* stored) {
  // This needs the action fields, so only editors made with withAction may call it. An sact
  // outside 0 to 2 leaves the list blank and the link untouched; for 0 the link stays empty and
  // disabled.
  const int action = stored != nullptr ? stored->sact : 0;
  SelectIndex(place_.action, action);
  if (action == 1 || action == 2) {
    place_.link->setEnabled(true);
    place_.link->setText(FromUtf8(action == 1 ? stored->slink : stored->stopage));
  }
}

void StampEditor::ShowPlacement(const StampRecord* stored) {
  const auto text = [stored](std::string StampRecord::*member) {
    return stored != nullptr ? FromUtf8(stored->*member) : QStringLiteral("0");
  };
  // Programmatic selection sends no activation: the record takes the
  // position here.
  record_.spos = stored != nullptr ? stored->spos : 0;
  SelectIndex(place_.position, record_.spos);
  SelectIndex(place_.layer, stored != nullptr ? stored->soverlay : 0);
  // These setText calls emit textChanged, so once FollowPlacement has connected the fields, the
  // record takes these texts and DrawPreview is called for each.
  place_.rotate->setText(text(&StampRecord::srotate));
  place_.offsetX->setText(text(&StampRecord::soffx));
  place_.offsetY->setText(text(&StampRecord::soffy));
}

QColor StampEditor::Colour() const { return swatch_->Colour(); }

void StampEditor::OnColourClick() {
  if (const std::optional<QColor> chosen = ChooseColour(this)) swatch_->SetColour(*chosen);
  // The preview is drawn again even when the chooser is cancelled.
  DrawPreview();
}

}  // namespace tv::app
