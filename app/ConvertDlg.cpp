/*
 * Collects PDF files into a list, checks each one as it is added (asking for an open password when
 * one is needed), and stamps them on a worker thread with the stamp records and output settings
 * read from a private profile file. files_ and the list's top-level rows are kept in step by
 * index, so each row's path and password sit at the same position in files_. Start copies files,
 * page texts, stamps and prepared pictures into a BatchRun, and a worker thread runs it. The
 * worker reports back through WindowView, whose calls block until the main thread has run them;
 * FinishRun, run the same way, ends the run. running_ and stop_requested_ are shared between the
 * two threads, and the constructor must build the controls before OnInitDialog, which reads and
 * sets them.
 */
#include "app/ConvertDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "app/AboutDlg.h"
#include "app/AppIcons.h"
#include "app/AppUtils.h"
#include "app/BatchRun.h"
#include "app/Desktop.h"
#include "app/PageRangeParser.h"
#include "app/PasswordDlg.h"
#include "app/SettingsFile.h"
#include "app/StampSheet.h"
#include "app/ThemedIconButton.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"

namespace tv::app {
namespace {

constexpr const char* kCaption = "Tessaly Vellumark";
// Appended to the documents root when the profile has no saved path; it ends in '/', as folders
// picked through Browse do.
constexpr const char* kMyDocFolder = "My Doc/";

// A file name as Qt shows it, and back: the bytes of the name on the disk.
QString DisplayPath(const std::string& path) { return QFile::decodeName(path.c_str()); }
// Paths in files_ and in the profile are held in this local encoding; DisplayPath turns them back
// for showing and for URLs.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The file list tells of a click once it has dealt with it itself, so that
// the selection it reports is the one the click left, as a list view's click
// notifications do.
class FileListView final : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  // Called with the released button only after the base class has handled the release.
  std::function<void(Qt::MouseButton)> on_click;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    const Qt::MouseButton button = event->button();
    // The base handler runs first, so the selection has already changed when on_click reads it.
    QTreeWidget::mouseReleaseEvent(event);
    if (on_click) on_click(button);
  }
};

// Shared by eventFilter and keyPressEvent so that QDialog never accepts or rejects on these keys;
// the window then closes only through its close box.
bool IsEnterOrEscape(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape;
}

// The object name is the id under which the control can be found with findChild.
QPushButton* MakeButton(const QString& text, const char* id, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(id);
  return button;
}

CThemedIconButton* MakeIconButton(const QString& text, const char* id, QWidget* parent) {
  auto* button = new CThemedIconButton(text, parent);
  button->setObjectName(id);
  return button;
}

}  // namespace

// True only when the trimmed text parses as the integer 0: "0" and " 0 " give true, "" and "12"
// give false. Rows added without a working password show "0" in the Pages column, so this marks
// files that could not be opened.
bool CConvertDlg::PagesReadAsZero(const QString& text) {
  bool ok = false;
  return text.trimmed().toInt(&ok) == 0 && ok;
}

// With no check given, the stamp job's own file check is used.
CConvertDlg::CConvertDlg(std::unique_ptr<PdfFileCheck> check, QWidget* parent)
    : QDialog(parent), check_(check ? std::move(check) : MakeStampJobFileCheck()) {
  // A window of its own in the task bar, with a minimise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // Drops are handled by dragEnterEvent and dropEvent, which refuse them during a run or an add.
  setAcceptDrops(true);
  BuildControls();
  // Needs the widgets that BuildControls has just created.
  OnInitDialog();
}

CConvertDlg::~CConvertDlg() {
  // A worker that already ran FinishRun is still joinable, because it is joined only at the next
  // start; then running_ is 0, the wait below ends at once and the join returns. While a run is
  // going, pumping events lets the worker's blocking calls, FinishRun among them, run on this
  // thread; a plain join would wait forever on a worker that is itself waiting for this thread.
  if (!worker_.joinable()) return;
  // The worker finishes its file and ends the run through this window.
  stop_requested_ = 1;
  while (running_ != 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker_.join();
}

void CConvertDlg::BuildControls() {
  add_ = MakeIconButton(QStringLiteral("Add"), kAddId, this);
  add_folder_ = MakeIconButton(QStringLiteral("Add Folder"), kAddFolderId, this);
  remove_ = MakeIconButton(QStringLiteral("Remove"), kRemoveId, this);
  settings_ = MakeIconButton(QStringLiteral("Settings"), kSettingsId, this);
  help_ = MakeIconButton(QString(), kHelpId, this);
  start_ = MakeIconButton(QStringLiteral("Start Stamping"), kStartStopId, this);
  // Both stay disabled until ShowAddedFiles finds rows in the list.
  remove_->setEnabled(false);
  start_->setEnabled(false);

  auto* file_list = new FileListView(this);
  // Left and right releases go to their handlers; other buttons are ignored.
  file_list->on_click = [this](Qt::MouseButton button) {
    if (button == Qt::LeftButton) OnListClick();
    if (button == Qt::RightButton) OnListRClick();
  };
  file_list_ = file_list;
  file_list_->setObjectName(kFileListId);
  file_list_->setRootIsDecorated(false);
  file_list_->setItemsExpandable(false);
  file_list_->setUniformRowHeights(true);
  // Shift- and Ctrl-clicks pick several rows, which SelectedRows returns in row order.
  file_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  file_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  file_list_->setAllColumnsShowFocus(true);
  file_list_->header()->setStretchLastSection(false);

  output_mode_box_ = new QComboBox(this);
  output_mode_box_->setObjectName(kOutputModeId);
  // UpdateData uses the combo index as the mode value, so the order of these items must match
  // kOverwrite, kBackup and kSaveToFolder.
  output_mode_box_->addItems({QStringLiteral("Stamp pdf files and overwrite original files"),
                              QStringLiteral("Stamp pdf files and backup original files (.bak)"),
                              QStringLiteral("Save to following directory")});
  output_folder_edit_ = new QLineEdit(this);
  output_folder_edit_->setObjectName(kOutputFolderId);
  // The folder is changed only through Browse, which also sets output_folder_.
  output_folder_edit_->setReadOnly(true);
  browse_ = MakeButton(QStringLiteral("Browse..."), kBrowseId, this);
  explore_ = MakeButton(QStringLiteral("Explore..."), kExploreId, this);

  progress_bar_ = new QProgressBar(this);
  progress_bar_->setObjectName(kProgressId);
  // Percent values come from the worker through SetProgress.
  progress_bar_->setRange(0, 100);
  progress_bar_->setValue(0);
  // EnableControls shows it only while a run keeps the controls disabled.
  progress_bar_->hide();
  files_count_ = new QLabel(QStringLiteral("Files Count: 0"), this);
  files_count_->setObjectName(kFilesCountId);
  selected_ = new QLabel(QStringLiteral("Selected: 0"), this);
  selected_->setObjectName(kSelectedId);

  auto* buttons = new QHBoxLayout;
  for (QWidget* button : {static_cast<QWidget*>(add_), static_cast<QWidget*>(add_folder_),
                          static_cast<QWidget*>(remove_), static_cast<QWidget*>(settings_)}) {
    buttons->addWidget(button);
  }
  buttons->addStretch();
  buttons->addWidget(help_);

  auto* counts = new QHBoxLayout;
  counts->addWidget(files_count_);
  counts->addSpacing(24);
  counts->addWidget(selected_);
  counts->addStretch();

  auto* output = new QGroupBox(QStringLiteral("Output Mode"), this);
  auto* folder_row = new QHBoxLayout;
  folder_row->addWidget(output_folder_edit_, 1);
  folder_row->addWidget(browse_);
  folder_row->addWidget(explore_);
  auto* output_layout = new QVBoxLayout(output);
  output_layout->addWidget(output_mode_box_);
  output_layout->addLayout(folder_row);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(output, 1);
  bottom->addWidget(start_, 0, Qt::AlignBottom);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(file_list_, 1);
  layout->addLayout(counts);
  layout->addLayout(bottom);
  layout->addWidget(progress_bar_);
  // Wide enough for the list's four columns.
  resize(680, 500);

  connect(add_, &QPushButton::clicked, this, &CConvertDlg::OnAddFiles);
  connect(add_folder_, &QPushButton::clicked, this, &CConvertDlg::OnAddFolder);
  connect(remove_, &QPushButton::clicked, this, &CConvertDlg::OnRemove);
  connect(settings_, &QPushButton::clicked, this, &CConvertDlg::OnSettings);
  connect(start_, &QPushButton::clicked, this, &CConvertDlg::OnStartStop);
  connect(help_, &QPushButton::clicked, this, &CConvertDlg::OnHelpButton);
  connect(browse_, &QPushButton::clicked, this, &CConvertDlg::OnBrowse);
  connect(explore_, &QPushButton::clicked, this, &CConvertDlg::OnExplore);
  // activated is sent only on a user's choice, not by setCurrentIndex, so OnInitDialog calls
  // OnOutputModeChange itself after UpdateData(false).
  connect(output_mode_box_, &QComboBox::activated, this, &CConvertDlg::OnOutputModeChange);

  // Enter and Escape are swallowed before any control sees them; the list's
  // keys reach their handler.
  for (QWidget* child : findChildren<QWidget*>()) {
    // Only children that exist at this point are filtered; widgets created later, such as the
    // context menu, are not.
    child->installEventFilter(this);
    // No button presses itself on Enter as a dialog's default would.
    if (auto* button = qobject_cast<QPushButton*>(child)) button->setAutoDefault(false);
  }
}

void CConvertDlg::OnInitDialog() {
  const QIcon icon(QPixmap::fromImage(LoadIconResource(kIconApplication)));
  setWindowIcon(icon);
  // Must be set before LoadOutputSettings and ReadSettings, which both load this file.
  profile_path_ = AppUtils::GetProfilePath();
  SetButtonIcons();
  setWindowTitle(QString::fromLatin1(kCaption));

  file_list_->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Size"),
                               QStringLiteral("Pages"), QStringLiteral("Status")});
  // Column widths in pixels, in the order of the header labels: File, Size, Pages, Status.
  const int widths[] = {200, 100, 100, 150};
  for (int column = 0; column < 4; ++column) {
    file_list_->setColumnWidth(column, widths[column]);
    // The File column keeps its default left alignment.
    if (column != kColumnFile) {
      file_list_->headerItem()->setTextAlignment(column, Qt::AlignCenter);
    }
  }

  LoadOutputSettings();
  // Moves the loaded mode into the combo; OnOutputModeChange then reads it back and sets the
  // folder controls to match.
  UpdateData(false);
  OnOutputModeChange();
  // CheckBeforeRun makes its private picture folder here.
  temp_folder_ = platform::TemporaryFolder();
  ReadSettings();
  // No row has been chosen by a context menu yet; topLevelItem(-1) gives nullptr, so
  // OnMenuEnterPassword returns.
  menu_row_ = -1;
}

void CConvertDlg::SetButtonIcons() {
  // These buttons draw their icons through the shared theme_; the help button gets a plain icon
  // with no border.
  const std::pair<CThemedIconButton*, int> themed[] = {{add_, kIconAdd},
                                                       {add_folder_, kIconAddFolder},
                                                       {remove_, kIconRemove},
                                                       {settings_, kIconSettings},
                                                       {start_, kIconStart}};
  for (const auto& [button, icon] : themed) {
    button->SetThemeHelper(&theme_);
    button->SetIconId(icon, CIconButton::kAwayNone);
  }
  start_->SetAlign(CIconButton::kAlignAbove);
  help_->SetIconId(kIconHelp, CIconButton::kAwayNone);
  help_->SetDrawBorder(false);
}

// ------------------------------------------------------------ settings file

void CConvertDlg::LoadOutputSettings() {
  // A missing or unreadable profile gives an empty one, so every value below falls back to its
  // default.
  const platform::PrivateProfile profile =
      platform::PrivateProfile::Load(profile_path_).value_or(platform::PrivateProfile());
  output_mode_ = profile.GetInt(kSetSection, "mode", kSaveToFolder);
  // A stored mode outside the known range, 7 for instance, becomes kSaveToFolder.
  if (output_mode_ < kOverwrite || output_mode_ > kSaveToFolder) output_mode_ = kSaveToFolder;
  output_folder_ = profile.GetString(kSetSection, "path", "");
  // The default folder is created at once, so Browse and Explore have a real folder to work from.
  if (output_folder_.empty()) {
    // Only the window's close writes the computed folder to the file.
    output_folder_ = AppUtils::GetDocumentsRoot() + kMyDocFolder;
    AppUtils::CreateDirectories(output_folder_);
  }
  // Only read here, never saved: a password typed while adding files replaces it for the rest of
  // the session only.
  open_password_ = profile.GetString(kSetSection, "password", "", kLongTextChars);
}

void CConvertDlg::SaveOutputSettings() {
  // The combo's current index is taken before the mode is written.
  UpdateData(true);
  std::optional<platform::PrivateProfile> profile = LoadSettingsToChange(profile_path_, this);
  // When no profile comes back to change, nothing is written.
  if (!profile) return;
  profile->SetString(kSetSection, "path", output_folder_);
  profile->SetString(kSetSection, "mode", std::to_string(output_mode_));
  SaveChangedSettings(*profile, profile_path_, this);
}

void CConvertDlg::ReadSettings() {
  const platform::PrivateProfile profile =
      platform::PrivateProfile::Load(profile_path_).value_or(platform::PrivateProfile());
  // Value 5 stands for custom pages, which CheckBeforeRun checks with PageRangeParser.
  page_selection_ = profile.GetInt(kSetSection, "psel", 0);
  custom_pages_ = profile.GetString(kSetSection, "cpages", "1", kLongTextChars);
  LoadStampRecords();
}

void CConvertDlg::LoadStampRecords() {
  const platform::PrivateProfile profile =
      platform::PrivateProfile::Load(profile_path_).value_or(platform::PrivateProfile());
  // The stored count is capped at kMaxStampSections; a count of zero or below reads no section.
  const int count = std::min(profile.GetInt(kSetSection, "stCount", 0), kMaxStampSections);
  stamps_.clear();
  for (int i = 0; i < count; ++i) {
    // Only sections whose scheck is exactly 1 are kept, so an index into stamps_ need not match
    // its section number.
    if (profile.GetInt(StampSectionName(i), "scheck", 0) != 1) continue;
    stamps_.push_back(ReadStampRecord(profile, i));
  }
}

// true copies the combo's index into output_mode_; false shows output_mode_ in the combo.
void CConvertDlg::UpdateData(bool save) {
  if (save) {
    output_mode_ = output_mode_box_->currentIndex();
  } else {
    output_mode_box_->setCurrentIndex(output_mode_);
  }
}

// ------------------------------------------------------------ adding files

std::optional<QString> CConvertDlg::AskPassword(const std::string& path) {
  // Without a parent: the main window is disabled while files are added,
  // and a child window would be disabled with it.
  CPasswordDlg prompt;
  prompt.SetPrompt(DisplayPath(path));
  // Cancel gives nullopt; OK gives the typed text, which may be empty.
  if (prompt.exec() != QDialog::Accepted) return std::nullopt;
  return prompt.Password();
}

FileUse CConvertDlg::RunFileUse() const {
  // Backup and overwrite both stamp the original file, so only save-to-folder works on copies.
  return output_mode_ == kSaveToFolder ? FileUse::kCopied : FileUse::kStampedInPlace;
}

void CConvertDlg::AddPdfFile(const std::string& path) {
  if (!AppUtils::FileExists(path)) return;
  const FileUse use = RunFileUse();
  // Tried first without a password, then with the remembered one, then with one the user types. A
  // typed password replaces open_password_, so later files in the same add try it before prompting
  // again.
  PdfCheckResult result = check_->Check(path, std::nullopt, use);
  if (result.open == PdfFileCheck::kNeedsPassword) {
    result = check_->Check(path, open_password_, use);
    if (result.open == PdfFileCheck::kNeedsPassword) {
      if (const std::optional<QString> typed = AskPassword(path)) {
        open_password_ = typed->toStdString();
        result = check_->Check(path, open_password_, use);
      }
    }
  }
  // Any other result drops the file without a message. A file still asking for a password is kept,
  // with 0 pages, so that its password can be entered later from the context menu.
  if (result.open != PdfFileCheck::kOpened && result.open != PdfFileCheck::kNeedsPassword) return;
  // An opened file reporting no pages is dropped too.
  if (result.open == PdfFileCheck::kOpened && result.pages <= 0) return;

  // Keeps the remembered password as it stands after the check, even for a file that opened
  // without one. For example, remembered "x" fails, "y" is typed and the file opens with 12 pages:
  // the entry holds "y" and the row reads 12 pages, Ready.
  files_.push_back(FileEntry{path, open_password_});
  auto* row = new QTreeWidgetItem(file_list_);
  row->setText(kColumnFile, DisplayPath(path));
  row->setText(kColumnSize, QStringLiteral("%1 KB").arg(AppUtils::GetFileSizeKB(path)));
  const bool opened = result.open == PdfFileCheck::kOpened;
  row->setText(kColumnPages, opened ? QString::number(result.pages) : QStringLiteral("0"));
  row->setText(kColumnStatus,
               opened ? QStringLiteral("Ready") : QStringLiteral("Incorrect password"));
  for (const int column : {kColumnSize, kColumnPages, kColumnStatus}) {
    row->setTextAlignment(column, Qt::AlignCenter);
  }
  // Selects each new row, so the list follows the files as they are added.
  SelectRow(file_list_->topLevelItemCount() - 1);
}

// The selection is cleared even for a row that does not exist, which leaves nothing selected.
void CConvertDlg::SelectRow(int row) {
  QTreeWidgetItem* item = file_list_->topLevelItem(row);
  file_list_->setFocus();
  file_list_->clearSelection();
  if (item == nullptr) return;
  item->setSelected(true);
  file_list_->scrollToItem(item);
}

template <typename Add>
void CConvertDlg::AddingFiles(Add add) {
  // adding_ makes drops and closing refuse themselves while processEvents inside add can still
  // deliver them; the disabled window takes no clicks.
  adding_ = true;
  setEnabled(false);
  add();
  setEnabled(true);
  adding_ = false;
}

void CConvertDlg::ShowAddedFiles() {
  const int rows = file_list_->topLevelItemCount();
  // With an empty list nothing changes; otherwise the first row is selected and Remove and Start
  // are enabled, even when this add brought no new file.
  if (rows == 0) return;
  files_count_->setText(QStringLiteral("Files Count: %1").arg(rows));
  SetSelectedLabel(1);
  SelectRow(0);
  remove_->setEnabled(true);
  start_->setEnabled(true);
}

void CConvertDlg::OnAddFiles() {
  // The last file added in an earlier session sets the dialog's start folder; the home folder is
  // used when there is none.
  const std::string remembered = platform::GetPrivateProfileString(
      kSetSection, "AddFile", LocalPath(QDir::homePath()), profile_path_);
  const QStringList chosen =
      ChooseOpenFiles(this, QString::fromLatin1(kCaption), DisplayPath(remembered),
                      QStringLiteral("PDF Files (*.pdf)"));
  if (chosen.isEmpty()) return;
  AddingFiles([&] {
    for (const QString& path : chosen) {
      AddPdfFile(LocalPath(path));
      // The window repaints between files.
      QApplication::processEvents();
    }
  });
  // Once the window takes input again, so that a message can be answered.
  if (std::optional<platform::PrivateProfile> profile = LoadSettingsToChange(profile_path_, this)) {
    // Only the last chosen path is remembered.
    profile->SetString(kSetSection, "AddFile", LocalPath(chosen.back()));
    SaveChangedSettings(*profile, profile_path_, this);
  }
  ShowAddedFiles();
}

void CConvertDlg::OnAddFolder() {
  const QString folder = ChooseFolder(this, QStringLiteral("Select folder:"));
  if (!folder.isEmpty()) AddFolderFiles(LocalPath(folder));
}

void CConvertDlg::AddFolderFiles(const std::string& folder) {
  std::error_code error;
  // Lists only the folder's own entries; subfolders are not searched.
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  AddingFiles([&] {
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
      // Not entered, and not tried: folders (also through a link).
      if (entries->is_directory(error)) continue;
      AddPdfFile(entries->path().string());
    }
  });
  ShowAddedFiles();
}

void CConvertDlg::OnDropFiles(const QStringList& paths) {
  // Drops during a run or an add are ignored, matching dragEnterEvent's refusal.
  if (running_ != 0 || adding_ || paths.isEmpty()) return;
  AddingFiles([&] {
    for (const QString& path : paths) {
      const QFileInfo info(path);
      if (!info.exists() || info.isDir()) continue;
      AddPdfFile(LocalPath(path));
    }
  });
  ShowAddedFiles();
}

void CConvertDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Without acceptance here, Qt sends no dropEvent.
  if (running_ == 0 && !adding_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CConvertDlg::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Only local files are passed on; other URLs are dropped.
    if (url.isLocalFile()) paths.push_back(url.toLocalFile());
  }
  event->acceptProposedAction();
  OnDropFiles(paths);
}

// ------------------------------------------------------------ the list

int CConvertDlg::SelectedCount() const {
  return static_cast<int>(file_list_->selectedItems().size());
}

std::vector<int> CConvertDlg::SelectedRows() const {
  std::vector<int> rows;
  for (int row = 0; row < file_list_->topLevelItemCount(); ++row) {
    if (file_list_->topLevelItem(row)->isSelected()) rows.push_back(row);
  }
  return rows;
}

void CConvertDlg::SetSelectedLabel(int count) {
  selected_->setText(QStringLiteral("Selected: %1").arg(count));
}

void CConvertDlg::OnRemove() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // Rows go from last to first so that the lower indices still to be removed stay valid; files_
  // loses the same index, so it stays in step with the list. For rows {1,3}, row 3 goes first,
  // then row 1.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    delete file_list_->takeTopLevelItem(*row);
    files_.erase(files_.begin() + *row);
  }
  files_count_->setText(QStringLiteral("Files Count: %1").arg(file_list_->topLevelItemCount()));
  if (file_list_->topLevelItemCount() == 0) {
    remove_->setEnabled(false);
    start_->setEnabled(false);
    SetSelectedLabel(0);
    return;
  }
  // Selects the row just above the first removed one, or row 0: removing {2,4} selects 1, removing
  // {0} selects 0.
  SelectRow(std::max(rows.front() - 1, 0));
  SetSelectedLabel(1);
}

void CConvertDlg::OnMenuClearAll() {
  if (file_list_->topLevelItemCount() == 0) return;
  files_.clear();
  file_list_->clear();
  remove_->setEnabled(false);
  start_->setEnabled(false);
  files_count_->setText(QStringLiteral("Files Count: 0"));
  SetSelectedLabel(0);
}

void CConvertDlg::OnListClick() {
  if (file_list_->topLevelItemCount() == 0) return;
  const int selected = SelectedCount();
  SetSelectedLabel(selected);
  // Remove stays disabled during a run even when rows are selected.
  remove_->setEnabled(selected > 0 && running_ == 0);
}

// The caller owns the menu; each action calls its handler while exec is running.
std::unique_ptr<QMenu> CConvertDlg::BuildContextMenu(int selected) {
  auto menu = std::make_unique<QMenu>(this);
  const auto add = [&](const char* text, const char* id, void (CConvertDlg::*handler)()) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setObjectName(id);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  add("Add File(s)...", kMenuAddFilesId, &CConvertDlg::OnAddFiles);
  add("Add Folder...", kMenuAddFolderId, &CConvertDlg::OnAddFolder);
  menu->addSeparator();
  QAction* remove =
      add("Delete Selected Items            Del", kMenuDeleteId, &CConvertDlg::OnRemove);
  QAction* clear = add("Clear All Items", kMenuClearAllId, &CConvertDlg::OnMenuClearAll);
  menu->addSeparator();
  QAction* password =
      add("Enter Open Password", kMenuEnterPasswordId, &CConvertDlg::OnMenuEnterPassword);
  menu->addSeparator();
  QAction* view = add("View Original File", kMenuViewOriginalId, &CConvertDlg::OnMenuViewOriginal);

  remove->setEnabled(selected >= 1);
  view->setEnabled(selected >= 1);
  password->setEnabled(false);
  // Password entry is offered only for one selected row whose Pages read 0, and menu_row_ records
  // that row for OnMenuEnterPassword. With any other selection, menu_row_ keeps its old value, but
  // the action is disabled.
  if (selected == 1) {
    menu_row_ = SelectedRows().front();
    password->setEnabled(PagesReadAsZero(file_list_->topLevelItem(menu_row_)->text(kColumnPages)));
  }
  clear->setEnabled(file_list_->topLevelItemCount() > 0);
  return menu;
}

void CConvertDlg::OnListRClick() {
  // No menu is shown during a run.
  if (running_ != 0) return;
  const int selected = SelectedCount();
  remove_->setEnabled(selected > 0);
  SetSelectedLabel(selected);
  const std::unique_ptr<QMenu> menu = BuildContextMenu(selected);
  // Blocks until the menu closes, and the chosen action's handler runs before this returns.
  menu->exec(QCursor::pos());
}

void CConvertDlg::OnMenuEnterPassword() {
  QTreeWidgetItem* row = file_list_->topLevelItem(menu_row_);
  if (row == nullptr) return;
  const std::string path = files_[static_cast<std::size_t>(menu_row_)].path;
  const std::optional<QString> typed = AskPassword(path);
  if (!typed) return;
  const std::string password = typed->toStdString();
  // Unlike AddPdfFile, this leaves open_password_ as it was. Only an open with pages updates the
  // entry and the row; otherwise the row keeps 0 and its status.
  const PdfCheckResult result = check_->Check(path, password, RunFileUse());
  if (result.open != PdfFileCheck::kOpened || result.pages <= 0) return;
  files_[static_cast<std::size_t>(menu_row_)].password = password;
  row->setText(kColumnPages, QString::number(result.pages));
  row->setText(kColumnStatus, QStringLiteral("Ready"));
}

void CConvertDlg::OnMenuViewOriginal() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // Only the first selected file is opened, through the desktop's handler for its URL.
  OpenUrl(QUrl::fromLocalFile(DisplayPath(files_[static_cast<std::size_t>(rows.front())].path)));
}

// Returning true consumes the key. Delete and Ctrl+A are taken only while no run is going; other
// keys go on to the list.
bool CConvertDlg::OnListKeyDown(const QKeyEvent& key) {
  if (running_ != 0) return false;
  if (key.key() == Qt::Key_Delete) {
    OnRemove();
    return true;
  }
  if (key.key() == Qt::Key_A && (key.modifiers() & Qt::ControlModifier) != 0) {
    file_list_->selectAll();  // the selection label stays as it was
    return true;
  }
  return false;
}

bool CConvertDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (IsEnterOrEscape(key)) return true;
    // Keys other than Enter and Escape reach the list only through OnListKeyDown.
    if (watched == file_list_) return OnListKeyDown(key);
  }
  return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------ buttons

void CConvertDlg::OnSettings() {
  if (running_ != 0) return;
  // Only an OK brings in what the sheet wrote: after Cancel the window goes
  // on with what it read before, even where an editor changed the file.
  if (RunSettingsSheet(profile_path_)) ReadSettings();
}

void CConvertDlg::OnStartStop() {
  UpdateData(true);
  if (running_ != 0) {
    // A second press only asks the worker to stop; the controls come back when FinishRun runs.
    stop_requested_ = 1;
    return;
  }
  std::vector<std::optional<PreparedPicture>> pictures;
  std::optional<PrivateFolder> folder;
  // Stops with a message when a check fails, leaving no thread started.
  if (!CheckBeforeRun(pictures, folder)) return;

  // What the worker reads, taken now; the window leaves it alone meanwhile.
  BatchSnapshot snapshot;
  snapshot.files = files_;
  for (int i = 0; i < file_list_->topLevelItemCount(); ++i) {
    // Page texts are aligned with snapshot.files by row, so a "0" marks a file that was never
    // opened.
    snapshot.pages_texts.push_back(file_list_->topLevelItem(i)->text(kColumnPages).toStdString());
  }
  snapshot.stamps = stamps_;
  snapshot.pictures = std::move(pictures);
  snapshot.output_mode = output_mode_;
  snapshot.output_folder = output_folder_;
  snapshot.page_selection = page_selection_;
  snapshot.custom_pages = custom_pages_;
  // The factory set in job_factory_ is used when there is one; otherwise jobs come from the
  // engine's stamp job.
  auto run = std::make_unique<BatchRun>(std::move(snapshot),
                                        job_factory_ ? job_factory_ : MakeStampJobFactory(),
                                        stop_requested_, *marker_clock_);
  run->pause = stamping_pause_;

  start_->SetIconId(kIconStop, CIconButton::kAwayNone);
  start_->setText(QStringLiteral("Stop Stamping"));
  running_ = 1;
  EnableControls(false);
  // The previous worker has already run FinishRun, since running_ was 0, so this join returns as
  // soon as that thread has ended.
  if (worker_.joinable()) worker_.join();  // the last run's thread, ended
  // The worker owns the run and the picture folder. Both are released before FinishRun, so the
  // folder is gone by the time the controls are enabled again. FinishRun runs on the main thread
  // while the worker waits.
  worker_ = std::thread([this, run = std::move(run), folder = std::move(folder)]() mutable {
    StampThreadProc(*run);
    run.reset();
    folder.reset();  // the converted pictures go with the run
    QMetaObject::invokeMethod(
        this, [this] { FinishRun(); }, Qt::BlockingQueuedConnection);
  });
}

bool CConvertDlg::CheckBeforeRun(std::vector<std::optional<PreparedPicture>>& pictures,
                                 std::optional<PrivateFolder>& folder) {
  // Custom pages are checked only when that page selection is chosen; the parser's message is
  // shown as it is.
  if (page_selection_ == 5) {
    if (const auto message = PageRangeParser::SyntaxError(custom_pages_)) {
      ShowStopMessage(QString::fromStdString(*message));
      return false;
    }
  }
  // The output folder must be set and writable, but only when saving to a folder.
  if (output_mode_ == kSaveToFolder &&
      (output_folder_.empty() || !platform::IsWritableFolder(output_folder_.c_str()))) {
    ShowStopMessage(QStringLiteral("Please select an output folder..."));
    return false;
  }
  if (const std::optional<std::string> file = FileNotWritableInPlace()) {
    ShowStopMessage(QStringLiteral("'%1' cannot be written. Please remove it or save to a folder.")
                        .arg(DisplayPath(*file)));
    return false;
  }
  // A stamp with stype 1 counts as a picture, and the private folder is made only when at least
  // one exists.
  const bool anyPicture = std::any_of(stamps_.begin(), stamps_.end(),
                                      [](const StampRecord& stamp) { return stamp.stype == 1; });
  if (anyPicture) {
    folder = PrivateFolder::Create(temp_folder_);
    // A true result from PreparePictures is taken as failure, as is a folder that cannot be made;
    // either way the folder is dropped.
    if (!folder || PreparePictures(stamps_, folder->Path(), pictures)) {
      folder.reset();
      ShowStopMessage(QStringLiteral("Please check image path."));
      return false;
    }
  }
  return true;
}

// Gives the first file that opens for reading but not for update when files are stamped in place,
// and nullopt in save-to-folder mode.
std::optional<std::string> CConvertDlg::FileNotWritableInPlace() const {
  if (RunFileUse() != FileUse::kStampedInPlace) return std::nullopt;
  for (int row = 0; row < file_list_->topLevelItemCount(); ++row) {
    // Rows showing 0 pages are passed over.
    if (PagesReadAsZero(file_list_->topLevelItem(row)->text(kColumnPages))) continue;  // skipped
    const std::string& path = files_[static_cast<std::size_t>(row)].path;
    // Opened as the stamp job opens its work file; a file that is gone is
    // left to the run, which reports it failed.
    if (platform::OpenRegularFile(path.c_str(), "rb") != nullptr &&
        platform::OpenRegularFile(path.c_str(), "r+b") == nullptr) {
      return path;
    }
  }
  return std::nullopt;
}

void CConvertDlg::ShowStopMessage(const QString& text) {
  // Modal, parented to the window, with a single OK button.
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kCaption), text, QMessageBox::Ok,
                  this);
  box.exec();
}

namespace {

// The window as the worker sees it: every change waits until the main
// thread has made it.
class WindowView final : public BatchView {
 public:
  // Each call blocks the worker until the main thread has run the callback. The lambdas capture
  // row, text and percent by reference, and these stay valid because the worker waits.
  explicit WindowView(QObject* window, std::function<void(int)> select,
                      std::function<void(int, const char*)> status,
                      std::function<void(int)> progress)
      : window_(window),
        select_(std::move(select)),
        status_(std::move(status)),
        progress_(std::move(progress)) {}
  void SelectRow(int row) override {
    QMetaObject::invokeMethod(
        window_, [&] { select_(row); }, Qt::BlockingQueuedConnection);
  }
  void SetStatus(int row, const char* text) override {
    QMetaObject::invokeMethod(
        window_, [&] { status_(row, text); }, Qt::BlockingQueuedConnection);
  }
  void SetProgress(int percent) override {
    QMetaObject::invokeMethod(
        window_, [&] { progress_(percent); }, Qt::BlockingQueuedConnection);
  }

 private:
  QObject* window_;
  std::function<void(int)> select_;
  std::function<void(int, const char*)> status_;
  std::function<void(int)> progress_;
};

}  // namespace

// Runs on the worker thread; every change to the window goes through the view.
void CConvertDlg::StampThreadProc(BatchRun& run) {
  WindowView view(
      this, [this](int row) { SelectRow(row); },
      [this](int row, const char* text) { SetRowStatus(row, text); },
      [this](int percent) { progress_bar_->setValue(percent); });
  // The label reads 1 during the run, as the run moves the selection row by row.
  QMetaObject::invokeMethod(
      this, [this] { SetSelectedLabel(1); }, Qt::BlockingQueuedConnection);
  // Exceptions from the run are caught so that the thread still reaches FinishRun.
  try {
    run.RunBatch(view);
  } catch (...) {
    // Nothing leaves the worker; the run ends as after a stop.
  }
}

// Runs on the main thread once the run has ended, whether it finished, was stopped, or threw.
// Setting running_ to 0 also ends the destructor's wait.
void CConvertDlg::FinishRun() {
  progress_bar_->setValue(0);
  stop_requested_ = 0;
  running_ = 0;
  start_->SetIconId(kIconStart, CIconButton::kAwayNone);
  start_->setText(QStringLiteral("Start Stamping"));
  EnableControls(true);
  SelectRow(0);
}

void CConvertDlg::SetRowStatus(int row, const char* text) {
  // Rows outside the list are ignored; the text is read as Latin-1.
  if (QTreeWidgetItem* item = file_list_->topLevelItem(row)) {
    item->setText(kColumnStatus, QString::fromLatin1(text));
  }
}

void CConvertDlg::EnableControls(bool enable) {
  // The progress bar shows only while the controls are disabled. start_ is left enabled so that it
  // works as Stop, and the list stays enabled, its handlers checking running_ themselves.
  progress_bar_->setVisible(!enable);
  for (QWidget* control :
       std::initializer_list<QWidget*>{add_, add_folder_, remove_, settings_, output_mode_box_}) {
    control->setEnabled(enable);
  }
  // In the other modes Browse and Explore stay disabled, as OnOutputModeChange left them.
  if (output_mode_ == kSaveToFolder) {
    browse_->setEnabled(enable);
    explore_->setEnabled(enable);
  }
}

void CConvertDlg::OnHelpButton() {
  // During a run this opens the help page instead of the modal About box.
  if (running_ != 0) {
    OpenHelpPage();
    return;
  }
  CAboutDlg about(this);
  about.exec();
}

void CConvertDlg::OnOutputModeChange() {
  // Takes the combo's index first, so the folder controls follow the new choice.
  UpdateData(true);
  if (output_mode_ == kOverwrite || output_mode_ == kBackup) {
    output_folder_edit_->setEnabled(false);
    browse_->setEnabled(false);
    explore_->setEnabled(false);
    // In the in-place modes the edit is emptied, but output_folder_ keeps its value.
    output_folder_edit_->clear();
  } else if (output_mode_ == kSaveToFolder) {
    output_folder_edit_->setEnabled(true);
    browse_->setEnabled(true);
    explore_->setEnabled(true);
    output_folder_edit_->setText(DisplayPath(output_folder_));
  }
}

void CConvertDlg::OnBrowse() {
  UpdateData(true);
  QString folder = ChooseFolder(this, QStringLiteral("Please select an output folder..."));
  if (folder.isEmpty()) return;
  // A trailing slash is added when missing: "/home/a/out" becomes "/home/a/out/".
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  output_folder_edit_->setText(folder);
  output_folder_ = LocalPath(folder);
}

void CConvertDlg::OnExplore() {
  const QString folder = output_folder_edit_->text();
  // Opens the folder shown in the edit; nothing happens when it is empty.
  if (!folder.isEmpty()) OpenUrl(QUrl::fromLocalFile(folder));
}

void CConvertDlg::keyPressEvent(QKeyEvent* event) {
  // Kept from QDialog, which would accept or reject the dialog on these keys.
  if (IsEnterOrEscape(*event)) return;
  QDialog::keyPressEvent(event);
}

void CConvertDlg::reject() {
  // Closing is refused during a run or an add; otherwise the mode and folder are saved first.
  if (running_ != 0 || adding_) return;
  SaveOutputSettings();
  QDialog::reject();
}

}  // namespace tv::app
