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

#include "app/StampPreview.h"
#include "app/StampRecord.h"

namespace tv::app {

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
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
  }
  QFrame::paintEvent(event);
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Q_EMIT clicked();
  }
}

std::optional<QColor> ChooseColour(QWidget* parent) {
  QColorDialog chooser(QColor(Qt::black), parent);
  chooser.setOption(QColorDialog::DontUseNativeDialog);
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.selectedColor();
}

QColor ColourFromValue(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

std::int32_t ValueFromColour(const QColor& colour) {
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
  if (LeadingInt(edit->text()) > 360) {
    const QSignalBlocker quiet(edit);
    edit->setText(QStringLiteral("360"));
  }
  return edit->text();
}

QStringList PositionEntries() {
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

QStringList LayerEntries() { return {QStringLiteral("Overlay"), QStringLiteral("Underlay")}; }

QStringList ActionEntries() {
  return {QStringLiteral("None"), QStringLiteral("www link"), QStringLiteral("goto page")};
}

void ShowActionTarget(int action, const StampRecord& record, QLineEdit* link) {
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
  list->setCurrentIndex(-1);
  return list;
}

void SelectIndex(QComboBox* list, int index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

QString CutText(const QString& text) {
  // Counted in characters, never splitting a surrogate pair.
  if (text.size() <= static_cast<qsizetype>(kLongTextChars)) return text;
  qsizetype end = static_cast<qsizetype>(kLongTextChars);
  if (text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

QGroupBox* NewPlacementGroup(const PlacementFields& fields, QWidget* parent) {
  auto* group = new QGroupBox(parent);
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
  grid->addWidget(label("Action"), 3, 0);
  grid->addWidget(fields.action, 3, 1);
  grid->addWidget(fields.link, 3, 2, 1, 2);
  return group;
}

QDialogButtonBox* LayOutEditor(QDialog* dialog, QLayout* nameRow, QWidget* preview,
                               std::initializer_list<QWidget*> groups) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");

  auto* left = new QVBoxLayout;
  left->addLayout(nameRow);
  left->addWidget(preview, 0, Qt::AlignLeft | Qt::AlignTop);
  left->addStretch();
  auto* right = new QVBoxLayout;
  for (QWidget* group : groups) right->addWidget(group);
  right->addStretch();
  right->addWidget(buttons);
  auto* layout = new QHBoxLayout(dialog);
  layout->addLayout(left);
  layout->addLayout(right, 1);
  return buttons;
}

}  // namespace tv::app
