// Pieces the three stamp editors share: the preview frame, the colour
// swatch, the digits-only edits, the lists of positions and layers, and the
// colour form of the settings file.
#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <optional>

class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGroupBox;
class QLayout;
class QLineEdit;

namespace tv::app {

struct StampRecord;

// The frame that shows an editor's preview image, at the page picture's size.
class PreviewFrame : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewFrame(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  const QImage& Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

// A black-framed box filled with a colour; a click (the button released
// inside) asks for another colour.
class ColourSwatch : public QFrame {
  Q_OBJECT

 public:
  explicit ColourSwatch(QWidget* parent = nullptr);
  void SetColour(const QColor& colour);
  QColor Colour() const { return colour_; }

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor colour_;
};

// Asks for a colour with the colour chooser, starting at black with the
// custom colours shown; nothing when it is cancelled.
std::optional<QColor> ChooseColour(QWidget* parent);

// A settings-file colour (red + 256 green + 65536 blue) and back.
QColor ColourFromValue(std::int32_t value);
std::int32_t ValueFromColour(const QColor& colour);

// An edit that takes up to three digits when typed into. Texts set from a
// stored value are shown as they are (a stored "-5" stays "-5").
QLineEdit* NewDigitsEdit(const char* objectName, QWidget* parent);

// Rotation fields: a value above 360 becomes "360".
// Returns the text to keep after the field changed.
QString ClampRotation(QLineEdit* edit);

// The position list's entries, index 0 top-left to 8 bottom-right.
QStringList PositionEntries();
QStringList LayerEntries();
QStringList ActionEntries();

// After a change of the action list: a link or page to start from, never
// empty, or an emptied and disabled field for "None".
void ShowActionTarget(int action, const StampRecord& record, QLineEdit* link);

// A drop-down list of fixed entries.
QComboBox* NewList(const char* objectName, const QStringList& entries, QWidget* parent);

// Selects the index, or nothing when it is outside the list.
void SelectIndex(QComboBox* list, int index);

// Texts written to the settings file keep at most this many characters.
QString CutText(const QString& text);

// The placement fields of the text and image editors.
struct PlacementFields {
  QComboBox* position;
  QLineEdit* offsetX;
  QLineEdit* offsetY;
  QComboBox* layer;
  QLineEdit* rotate;
  QComboBox* action;
  QLineEdit* link;
};

// The group that holds position, translation, layer, rotation and action.
QGroupBox* NewPlacementGroup(const PlacementFields& fields, QWidget* parent);

// Lays an editor out: the name row and the preview on the left; the groups,
// then OK and Cancel (object names "1" and "2"), on the right. Returns the
// buttons for the caller to connect.
QDialogButtonBox* LayOutEditor(QDialog* dialog, QLayout* nameRow, QWidget* preview,
                               std::initializer_list<QWidget*> groups);

}  // namespace tv::app
