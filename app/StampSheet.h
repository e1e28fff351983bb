// The settings sheet: the stamp list and the page range, each on a tab, with
// OK and Cancel at the right end. The stamp list page shows every stamp
// section of the settings file as a row with a check box, adds stamps
// through their editors, opens one in its editor and deletes the selected
// ones.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/StampRecord.h"

class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace tv::app {

class CMyPropSheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kTabsId = "tabs";
  static constexpr const char* kOkId = "1";
  static constexpr const char* kCancelId = "2";

  explicit CMyPropSheet(QWidget* parent = nullptr);

  // Adds a tab. `onFirstShow` runs when the page is first shown (Qt builds
  // every tab at once); `onOk` runs at the sheet's OK, only for a page that
  // has been shown (a page never shown writes nothing). A page whose `onOk`
  // gives false (its settings could not be saved) keeps the sheet open.
  void AddPage(QWidget* page, const QString& title, std::function<bool()> onOk,
               std::function<void()> onFirstShow = {});
  QTabWidget* Tabs() const { return tabs_; }

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Page {
    QWidget* widget = nullptr;
    std::function<bool()> onOk;
    std::function<void()> onFirstShow;
    bool shown = false;
  };
  QTabWidget* tabs_ = nullptr;
  std::vector<Page> pages_;
};

class CStdlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kListId = "1076";
  static constexpr const char* kAddTextId = "1077";
  static constexpr const char* kAddImageId = "1078";
  static constexpr const char* kAddLineId = "1079";
  static constexpr const char* kEditId = "1081";
  static constexpr const char* kDeleteId = "1080";

  enum Column { kColumnName = 0, kColumnType = 1, kColumnPosition = 2 };

  // The position column's text of `spos`; empty outside 0..8.
  static QString PositionName(int spos);
  // The type column's text of `stype`; empty outside 0..2.
  static QString TypeWord(int stype);

  explicit CStdlg(QWidget* parent = nullptr);

  // Set before the sheet opens; fills the list.
  void SetProfilePath(const std::string& path);

  void OnAddText();
  void OnAddImage();
  void OnAddLine();
  void OnEdit();
  // Deletes the selected stamps from the list and the file; when the file
  // cannot be changed the user is told and the list shows the file again.
  void OnDelete();
  void OnListClick();
  // The page's part of the sheet's OK; false when it could not be saved.
  bool OnOK();

  QTreeWidget* List() const { return list_; }

 private:
  void FillStampList();
  void UpdateButtons();
  bool SaveStampChecks();
  void LoadAllStamps();
  bool SaveAllStamps();
  // After an editor ended with OK: the row's name and position from the
  // section, and for a new row its type word and a tick.
  void ShowEditedRow(int row, int stype, bool added);
  template <typename Editor>
  bool RunEditor(int index, bool add);
  std::vector<int> SelectedRows() const;

  QTreeWidget* list_ = nullptr;
  QPushButton* add_text_ = nullptr;
  QPushButton* add_image_ = nullptr;
  QPushButton* add_line_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* delete_ = nullptr;
  std::string profile_path_;
  std::vector<StampRecord> stamps_;  // only while Delete runs
};

// The settings sheet with its pages on the settings file, first page shown.
std::unique_ptr<CMyPropSheet> MakeSettingsSheet(const std::string& profilePath,
                                                QWidget* parent = nullptr);

// Runs the settings sheet; true when it ended with OK, every page's settings
// saved (the caller then reads the page range and the enabled stamps again).
bool RunSettingsSheet(const std::string& profilePath, QWidget* parent = nullptr);

}  // namespace tv::app
