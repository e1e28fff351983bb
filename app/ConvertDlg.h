// The main window: the list of PDF files to stamp, the output mode and
// folder, and the buttons that add and remove files, open the settings,
// start and stop a batch and open the About dialog. Every file that enters
// the list is validated first: opened (with the open password tried, or
// asked for), counted and closed.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/BatchStampJob.h"
#include "app/PdfFileCheck.h"
#include "app/StampRecord.h"
#include "app/ThemeHelper.h"
#include "platform/Clock.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace tv::app {

class BatchRun;
class CThemedIconButton;
class PrivateFolder;
struct PreparedPicture;

// One row of the file list.
struct FileEntry {
  std::string path;      // the full path, also the "File" column
  std::string password;  // the open password to try when the file is stamped
};

class CConvertDlg : public QDialog {
  Q_OBJECT

 public:
  // Controls and menu commands are found by these object names.
  static constexpr const char* kAddId = "1000";
  static constexpr const char* kAddFolderId = "1001";
  static constexpr const char* kRemoveId = "1002";
  static constexpr const char* kSettingsId = "1003";
  static constexpr const char* kFileListId = "1004";
  static constexpr const char* kHelpId = "1005";
  static constexpr const char* kOutputFolderId = "1008";
  static constexpr const char* kProgressId = "1009";
  static constexpr const char* kStartStopId = "1010";
  static constexpr const char* kBrowseId = "1011";
  static constexpr const char* kExploreId = "1012";
  static constexpr const char* kOutputModeId = "1040";
  static constexpr const char* kFilesCountId = "1047";
  static constexpr const char* kSelectedId = "1048";
  static constexpr const char* kMenuAddFilesId = "32771";
  static constexpr const char* kMenuAddFolderId = "32772";
  static constexpr const char* kMenuDeleteId = "32773";
  static constexpr const char* kMenuClearAllId = "32774";
  static constexpr const char* kMenuViewOriginalId = "32775";
  static constexpr const char* kMenuEnterPasswordId = "32776";

  // The file list's columns.
  enum Column { kColumnFile = 0, kColumnSize = 1, kColumnPages = 2, kColumnStatus = 3 };

  // Output modes: overwrite the input; back it up as "<input>.bak", then
  // overwrite it; save a copy into the output folder.
  enum OutputMode { kOverwrite = 0, kBackup = 1, kSaveToFolder = 2 };

  // Whether a row's "Pages" text reads as the number 0: the row of a file
  // whose password was not found, which a run skips.
  static bool PagesReadAsZero(const QString& text);

  // The check validates added files; null takes the stamp job's.
  explicit CConvertDlg(std::unique_ptr<PdfFileCheck> check = nullptr, QWidget* parent = nullptr);
  ~CConvertDlg() override;

  // Where a run's stamp jobs come from (the engine's by default), the clock
  // of the marker patch, and the wait between the third and the fourth
  // status text. Set before a run.
  void SetStampJobFactory(BatchStampJobFactory factory) { job_factory_ = std::move(factory); }
  void SetMarkerClock(const platform::Clock& clock) { marker_clock_ = &clock; }
  void SetStampingPause(std::chrono::milliseconds pause) { stamping_pause_ = pause; }

  // Disables the controls for a run (false) and enables them after it.
  void EnableControls(bool enable);

  // Validates the file and appends a row for it; a file that cannot be
  // stamped in the chosen output mode is not added, and nothing is shown.
  void AddPdfFile(const std::string& path);
  // Selects only that row (without moving the focus row) and scrolls to it.
  void SelectRow(int row);
  // Tries every entry of the folder that is not a folder; sub-folders are
  // not entered.
  void AddFolderFiles(const std::string& folder);

  // Handlers of the buttons, the list and the context menu.
  void OnAddFiles();
  void OnAddFolder();
  void OnRemove();
  void OnSettings();
  void OnStartStop();
  void OnHelpButton();
  void OnBrowse();
  void OnExplore();
  void OnOutputModeChange();
  void OnListClick();
  void OnListRClick();
  void OnMenuClearAll();
  void OnMenuViewOriginal();
  void OnMenuEnterPassword();
  void OnDropFiles(const QStringList& paths);

  // The settings file: output settings at start and close, the page range
  // and the enabled stamps at start and after the settings sheet's OK.
  void LoadOutputSettings();
  void SaveOutputSettings();
  void ReadSettings();
  void LoadStampRecords();
  // Moves the output mode between the combo box and `output_mode_`.
  void UpdateData(bool save);

  const std::string& ProfilePath() const { return profile_path_; }
  const std::vector<FileEntry>& Files() const { return files_; }
  const std::vector<StampRecord>& Stamps() const { return stamps_; }
  int OutputModeValue() const { return output_mode_; }
  const std::string& OutputFolder() const { return output_folder_; }
  int PageSelection() const { return page_selection_; }
  const std::string& CustomPages() const { return custom_pages_; }
  const std::string& TempFolder() const { return temp_folder_; }
  bool IsRunning() const { return running_ != 0; }

 protected:
  // Enter and Escape never reach a control or close the window; the file
  // list's clicks and keys go to their handlers.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The close box: ignored during a run and while files are being added;
  // otherwise the output settings are saved and the window ends.
  void reject() override;

 private:
  void OnInitDialog();
  void SetButtonIcons();
  void BuildControls();
  // The context menu with each command enabled as the selection allows.
  std::unique_ptr<QMenu> BuildContextMenu(int selected);
  bool OnListKeyDown(const QKeyEvent& key);
  // Runs `add` with the window disabled and the close box refused.
  template <typename Add>
  void AddingFiles(Add add);
  // After files were added: the counts, row 0 selected, Remove and Start on.
  void ShowAddedFiles();
  std::optional<QString> AskPassword(const std::string& path);
  int SelectedCount() const;
  std::vector<int> SelectedRows() const;
  void SetSelectedLabel(int count);
  // How the run of the chosen output mode treats the listed files.
  FileUse RunFileUse() const;
  // The refusals before a run; true when it may start.
  bool CheckBeforeRun(std::vector<std::optional<PreparedPicture>>& pictures,
                      std::optional<PrivateFolder>& folder);
  // In a mode that stamps the files in place: the first listed file that
  // this user can read but not write (added while a copy was to be
  // stamped). Such a file stops the run before it starts.
  std::optional<std::string> FileNotWritableInPlace() const;
  void ShowStopMessage(const QString& text);
  // The worker thread: the run, then its end in the window.
  void StampThreadProc(BatchRun& run);
  // The end of a run, on the main thread.
  void FinishRun();
  void SetRowStatus(int row, const char* text);

  std::unique_ptr<PdfFileCheck> check_;
  BatchStampJobFactory job_factory_;
  const platform::Clock* marker_clock_ = &platform::SystemClock();
  std::chrono::milliseconds stamping_pause_{200};
  std::thread worker_;
  QProgressBar* progress_bar_ = nullptr;
  QTreeWidget* file_list_ = nullptr;
  QComboBox* output_mode_box_ = nullptr;
  QLineEdit* output_folder_edit_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* explore_ = nullptr;
  QLabel* files_count_ = nullptr;
  QLabel* selected_ = nullptr;
  ThemeHelper theme_;  // before the buttons, which borrow it while painting
  CThemedIconButton* add_ = nullptr;
  CThemedIconButton* add_folder_ = nullptr;
  CThemedIconButton* remove_ = nullptr;
  CThemedIconButton* settings_ = nullptr;
  CThemedIconButton* start_ = nullptr;
  CThemedIconButton* help_ = nullptr;

  std::string profile_path_;
  // Shared with a batch run's worker, which reads the members below while
  // running_ is 1; the window leaves them alone meanwhile.
  std::atomic<int> running_{0};
  std::atomic<int> stop_requested_{0};
  int output_mode_ = -1;
  std::string output_folder_;  // ends in "/"
  std::vector<StampRecord> stamps_;
  std::vector<FileEntry> files_;
  std::string temp_folder_;  // ends in "/"
  int page_selection_ = 0;
  std::string custom_pages_;

  // Tried first on every protected file; lives as long as the program.
  std::string open_password_;
  int menu_row_ = -1;
  bool adding_ = false;
};

}  // namespace tv::app
