// Pieces the three stamp editors share: the preview frame, the colour
// swatch, the digits-only edits, the lists of positions and layers, the
// colour form of the settings file, and the editor base that loads a
// stamp's section, writes it on OK and keeps the shared fields.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "app/StampRecord.h"

class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLayout;
class QLineEdit;

namespace tv::platform {
class PrivateProfile;
}  // namespace tv::platform

namespace tv::app {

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

// A stored text, as the settings file holds it (UTF-8), for a field.
QString FromUtf8(const std::string& text);

// The placement fields of the editors; the line editor has no action and
// link (null).
struct PlacementFields {
  QComboBox* position = nullptr;
  QLineEdit* offsetX = nullptr;
  QLineEdit* offsetY = nullptr;
  QComboBox* layer = nullptr;
  QLineEdit* rotate = nullptr;
  QComboBox* action = nullptr;
  QLineEdit* link = nullptr;
};

// Makes the placement fields, in this order: position, translation, layer,
// rotation and, when asked for, action and link (empty and disabled).
PlacementFields NewPlacementFields(QWidget* parent, bool withAction);

// The group that holds position, translation, layer, rotation and, when
// there are fields for it, action.
QGroupBox* NewPlacementGroup(const PlacementFields& fields, QWidget* parent);

// Lays an editor out: the name row and the preview on the left; the groups,
// then OK and Cancel (object names "1" and "2"), on the right. Returns the
// buttons for the caller to connect.
QDialogButtonBox* LayOutEditor(QDialog* dialog, QLayout* nameRow, QWidget* preview,
                               const std::vector<QWidget*>& groups);

// The keys of one stamp's section as OK writes them.
class StampSectionWriter {
 public:
  StampSectionWriter(platform::PrivateProfile& profile, int index);
  // The value cut to the settings' length (CutText).
  void Put(const char* key, const QString& value);
  void PutInt(const char* key, int value);
  // The value whole: a path is never cut.
  void PutWhole(const char* key, const QString& value);
  // The action list's choice, then the link ("slink") or the page
  // ("stopage") the field holds for it.
  void PutAction(int action, const QString& link);
  // What every editor writes last: position, layer, rotation, translation.
  void PutPlacement(const PlacementFields& fields);

 private:
  platform::PrivateProfile& profile_;
  std::string section_;
};

// What the three stamp editors share: the section of the settings file they
// edit and the record of the values shown, the name field, the preview,
// the placement fields, OK that writes the section at once (Cancel writes
// nothing), and the colour swatch of the stamps that have a colour.
class StampEditor : public QDialog {
  Q_OBJECT

 public:
  // Primes the dialog for section `index`: adding (a new section) or
  // editing (the section as stored). Call before showing it.
  void LoadStamp(int index, bool add, const std::string& profilePath);

  // The preview as last drawn.
  const QImage& PreviewImage() const;

  void OnOK();
  // False, with nothing written, when the editor refuses its values (the
  // user told) or the settings file cannot be changed (the user told); OK
  // then leaves the dialog open.
  bool SaveStamp();
  virtual void DrawPreview() = 0;

 protected:
  // Sets the title and makes the name field.
  StampEditor(const QString& title, QWidget* parent);

  // The stored section as this editor reads it.
  virtual StampRecord ReadStored(const platform::PrivateProfile& profile, int index) const = 0;
  // Shows the record (adding: the new stamp's values) and draws.
  virtual void InitControls() = 0;
  // Whether OK may write the values shown; an editor that refuses tells
  // the user why.
  virtual bool MaySave() { return true; }
  // The stamp type a new section is given (0 text, 1 image, 2 line).
  virtual int StampType() const = 0;
  // The editor's keys, before the placement's.
  virtual void PutKeys(StampSectionWriter& section) const = 0;

  // Makes the preview and the placement fields, the last fields made.
  void MakePlacementFields(bool withAction);
  // Makes the colour swatch; a click on it asks for a colour.
  ColourSwatch* NewSwatch();
  // Lays the editor out with its groups and the placement group last, and
  // connects OK and Cancel.
  void LayOut(std::initializer_list<QWidget*> groups);
  // The record follows the placement fields, and the preview is drawn
  // again: translation, rotation (at most 360) and position.
  void FollowPlacement();
  // The record's member follows the field's text (its short length).
  void Mirror(QLineEdit* field, std::string StampRecord::*member);
  // The action and its link as a stored stamp has them; for a new stamp
  // (null) no action.
  void ShowAction(const StampRecord* stored);
  // The placement fields as a stored stamp has them; for a new stamp (null)
  // top left on the first layer, neither rotated nor moved.
  void ShowPlacement(const StampRecord* stored);

  // The swatch's colour, and a click on it: the colour chosen, if any, and
  // the preview drawn again.
  QColor Colour() const;
  void OnColourClick();

  QLineEdit* name_ = nullptr;
  PlacementFields place_;
  PreviewFrame* preview_ = nullptr;
  ColourSwatch* swatch_ = nullptr;

  StampRecord record_;  // the section as read, then the values shown
  int index_ = 0;
  bool add_ = false;
  std::string profile_path_;
  bool ready_ = false;  // nothing is drawn before the controls are filled
};

}  // namespace tv::app
