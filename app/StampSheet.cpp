/*
 * A tabbed settings dialog and its stamp-list page. CMyPropSheet keeps each added page with an OK
 * check and a first-show hook; on OK it runs the check of every page that has been shown and stays
 * open at the first failure. CStdlg fills a checkable three-column list, with one row per section
 * "st<i>" up to the file's count. Add and Edit run a fresh editor dialog and, when it is accepted,
 * reread that row's name and position from the file. Delete reads every stamp into `stamps_`,
 * drops the selected ones and rewrites the sections in order. The page's OK writes only the row
 * count and each row's tick.
 */
#include "app/StampSheet.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ImageStampDlg.h"
#include "app/LineStampDlg.h"
#include "app/PageRangePage.h"
#include "app/SettingsFile.h"
#include "app/TextStampDlg.h"
#include "platform/PrivateProfile.h"

namespace tv::app {

namespace {

// The list reports a click once it has dealt with it, so that the selection
// seen is the one the click left.
class StampListView final : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  // Called after the base class has handled a left or right button release; other buttons are not
  // reported.
  std::function<void()> on_click;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    const Qt::MouseButton button = event->button();
    QTreeWidget::mouseReleaseEvent(event);
    if (on_click && (button == Qt::LeftButton || button == Qt::RightButton)) on_click();
  }
};

QPushButton* MakeButton(const char* text, const char* id, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(id);
  // Keeps these buttons from becoming the dialog's default button when they take focus.
  button->setAutoDefault(false);
  return button;
}

platform::PrivateProfile LoadProfile(const std::string& path) {
  // A file that fails to load acts as an empty profile, so every key reads as absent and each
  // reader takes its fallback.
  return platform::PrivateProfile::Load(path).value_or(platform::PrivateProfile());
}

int StampCount(const platform::PrivateProfile& profile, int fallback) {
  // Only the top is capped: stCount 5000 gives 1000, while a negative count passes through and
  // makes the callers' loops run zero times.
  return std::min(profile.GetInt(kSetSection, "stCount", fallback), kMaxStampSections);
}

// The name shown for a newly added row whose section holds no `sname`.
const char* DefaultName(int stype) {
  switch (stype) {
    case 1:
      return "Image Stamp";
    case 2:
      return "Line Stamp";
    default:
      return "Text Stamp";
  }
}

}  // namespace

// ---------------------------------------------------------------------------

CMyPropSheet::CMyPropSheet(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Settings"));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(kTabsId);
  // OK and Cancel at the right end; no Apply, no Help.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(kOkId);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(kCancelId);
  // Routes OK to the overridden accept, so the page checks run before the dialog closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &CMyPropSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CMyPropSheet::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
}

void CMyPropSheet::AddPage(QWidget* page, const QString& title, std::function<bool()> onOk,
                           std::function<void()> onFirstShow) {
  // `shown` starts false; a page that was never made visible has its OK check skipped.
  pages_.push_back(Page{page, std::move(onOk), std::move(onFirstShow), false});
  // The page is filtered so its Show events reach eventFilter below.
  page->installEventFilter(this);
  tabs_->addTab(page, title);
}

bool CMyPropSheet::eventFilter(QObject* watched, QEvent* event) {
  // A page is shown again each time its tab becomes current, but the hook runs only on the first
  // show. The event is then passed on, not consumed.
  if (event->type() == QEvent::Show) {
    for (Page& page : pages_) {
      if (page.widget != watched || page.shown) continue;
      page.shown = true;
      if (page.onFirstShow) page.onFirstShow();
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Checks run in the order the pages were added, and no page after the first failure is checked.
void CMyPropSheet::accept() {
  for (const Page& page : pages_) {
    // The user was told; the sheet stays for another OK or a Cancel.
    if (page.shown && page.onOk && !page.onOk()) return;
  }
  QDialog::accept();
}

// ---------------------------------------------------------------------------

QString CStdlg::PositionName(int spos) {
  // Row-major 3-by-3 grid, so spos 5 gives "Center-Right"; anything outside 0-8 gives empty text.
  static const char* const names[] = {"Top-Left",    "Top-Center",    "Top-Right",
                                      "Center-Left", "Center",        "Center-Right",
                                      "Bottom-Left", "Bottom-Center", "Bottom-Right"};
  if (spos < 0 || spos > 8) return {};
  return QString::fromLatin1(names[spos]);
}

// An unknown type gives empty text, which OnEdit matches to no editor.
QString CStdlg::TypeWord(int stype) {
  switch (stype) {
    case 0:
      return QStringLiteral("Text");
    case 1:
      return QStringLiteral("Image");
    case 2:
      return QStringLiteral("Line");
    default:
      return {};
  }
}

CStdlg::CStdlg(QWidget* parent) : QWidget(parent) {
  // The subclass is needed so that clicks reach OnListClick and update the buttons.
  auto* list = new StampListView(this);
  list->on_click = [this] { OnListClick(); };
  list_ = list;
  list_->setObjectName(kListId);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  // Several rows can be selected for Delete; Edit acts on one.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAllColumnsShowFocus(true);
  list_->setHeaderLabels(
      {QStringLiteral("Stamp Name"), QStringLiteral("Stamp Type"), QStringLiteral("Position")});
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(kColumnName, 120);
  list_->setColumnWidth(kColumnType, 80);
  list_->setColumnWidth(kColumnPosition, 80);
  list_->setMinimumWidth(320);  // the three columns whole
  list_->headerItem()->setTextAlignment(kColumnType, Qt::AlignCenter);
  list_->headerItem()->setTextAlignment(kColumnPosition, Qt::AlignCenter);

  add_text_ = MakeButton("Add Text", kAddTextId, this);
  add_image_ = MakeButton("Add Image", kAddImageId, this);
  add_line_ = MakeButton("Add Line", kAddLineId, this);
  edit_ = MakeButton("Edit", kEditId, this);
  delete_ = MakeButton("Delete", kDeleteId, this);
  connect(add_text_, &QPushButton::clicked, this, &CStdlg::OnAddText);
  connect(add_image_, &QPushButton::clicked, this, &CStdlg::OnAddImage);
  connect(add_line_, &QPushButton::clicked, this, &CStdlg::OnAddLine);
  connect(edit_, &QPushButton::clicked, this, &CStdlg::OnEdit);
  connect(delete_, &QPushButton::clicked, this, &CStdlg::OnDelete);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {add_text_, add_image_, add_line_, edit_, delete_}) {
    buttons->addWidget(button);
  }
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
}

// Every other method reads `profile_path_`, so this must be called before the page is used. It
// rebuilds the list and selects the first row, if there is one.
void CStdlg::SetProfilePath(const std::string& path) {
  profile_path_ = path;
  list_->clear();
  FillStampList();
  list_->setFocus();
  if (list_->topLevelItemCount() > 0) {
    list_->setCurrentItem(list_->topLevelItem(0));
    list_->topLevelItem(0)->setSelected(true);
  }
  UpdateButtons();
}

namespace {

QTreeWidgetItem* InsertRow(QTreeWidget* list, int row, const QString& name, const QString& type,
                           const QString& position, bool ticked) {
  auto* item = new QTreeWidgetItem;
  // Each row carries a tick box in the name column, and SaveStampChecks writes it back as "1" or
  // "0".
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setText(CStdlg::kColumnName, name);
  item->setText(CStdlg::kColumnType, type);
  item->setText(CStdlg::kColumnPosition, position);
  item->setTextAlignment(CStdlg::kColumnType, Qt::AlignCenter);
  item->setTextAlignment(CStdlg::kColumnPosition, Qt::AlignCenter);
  item->setCheckState(CStdlg::kColumnName, ticked ? Qt::Checked : Qt::Unchecked);
  list->insertTopLevelItem(row, item);
  return item;
}

}  // namespace

// Row i stands for section "st<i>". With a fallback of -1, a missing count adds no rows. A row is
// ticked only when its "sCheck" value is exactly 1.
void CStdlg::FillStampList() {
  const platform::PrivateProfile profile = LoadProfile(profile_path_);
  const int count = StampCount(profile, -1);
  for (int i = 0; i < count; ++i) {
    const std::string section = StampSectionName(i);
    InsertRow(
        list_, i,
        QString::fromStdString(profile.GetString(section, "sname", "Text Stamp", kLongTextChars)),
        TypeWord(profile.GetInt(section, "stype", 0)),
        PositionName(profile.GetInt(section, "spos", 0)),
        profile.GetInt(section, "sCheck", 0) == 1);
  }
}

// A new editor is built for each run. The result is true only when the user accepts it.
template <typename Editor>
bool CStdlg::RunEditor(int index, bool add) {
  Editor editor;
  editor.LoadStamp(index, add, profile_path_);
  return editor.exec() == QDialog::Accepted;
}

// After an add, a ticked row is inserted at `row`. After an edit, only the name and position
// columns change and the type column is kept.
void CStdlg::ShowEditedRow(int row, int stype, bool added) {
  const platform::PrivateProfile profile = LoadProfile(profile_path_);
  const std::string section = StampSectionName(row);
  const QString name = QString::fromStdString(
      profile.GetString(section, "sname", DefaultName(stype), kLongTextChars));
  const QString position = PositionName(profile.GetInt(section, "spos", 0));
  if (added) {
    InsertRow(list_, row, name, TypeWord(stype), position, true);
    return;
  }
  QTreeWidgetItem* item = list_->topLevelItem(row);
  item->setText(kColumnName, name);
  item->setText(kColumnPosition, position);
}

void CStdlg::OnAddText() {
  // The new stamp takes the next section after the last row: with 3 rows it becomes "st3".
  const int index = list_->topLevelItemCount();
  if (RunEditor<CTextStampDlg>(index, true)) ShowEditedRow(index, 0, true);
}

void CStdlg::OnAddImage() {
  const int index = list_->topLevelItemCount();
  if (RunEditor<CImageStampDlg>(index, true)) ShowEditedRow(index, 1, true);
}

void CStdlg::OnAddLine() {
  const int index = list_->topLevelItemCount();
  if (RunEditor<CLineStampDlg>(index, true)) ShowEditedRow(index, 2, true);
}

// Rows come in ascending order; OnDelete relies on this to walk them backwards.
std::vector<int> CStdlg::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(i);
  }
  return rows;
}

// Only the first selected row is edited. Its editor is chosen from the type column's text,
// compared without case, and a row with any other text opens nothing.
void CStdlg::OnEdit() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const int index = rows.front();
  const QString type = list_->topLevelItem(index)->text(kColumnType);
  bool done = false;
  int stype = 0;
  if (type.compare(QStringLiteral("text"), Qt::CaseInsensitive) == 0) {
    done = RunEditor<CTextStampDlg>(index, false);
  } else if (type.compare(QStringLiteral("image"), Qt::CaseInsensitive) == 0) {
    stype = 1;
    done = RunEditor<CImageStampDlg>(index, false);
  } else if (type.compare(QStringLiteral("line"), Qt::CaseInsensitive) == 0) {
    stype = 2;
    done = RunEditor<CLineStampDlg>(index, false);
  }
  if (done) ShowEditedRow(index, stype, false);
}

// Records are reread from the file, so `stamps_` lines up with the rows. Removing from the highest
// row down keeps the lower indexes valid. Deleting rows 1 and 3 of 5 leaves old 0, 2 and 4 as
// st0-st2. A row with no matching record only loses its list item.
void CStdlg::OnDelete() {
  LoadAllStamps();
  const std::vector<int> rows = SelectedRows();
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    delete list_->takeTopLevelItem(*row);
    if (*row < static_cast<int>(stamps_.size())) stamps_.erase(stamps_.begin() + *row);
  }
  const bool saved = SaveAllStamps();
  stamps_.clear();
  if (saved) return;
  // The list shows what the file holds.
  list_->clear();
  FillStampList();
  UpdateButtons();
}

// These defaults differ from the batch run's: an absent size reads "16" and an absent image size
// reads "0". The tick is read from "sCheck".
void CStdlg::LoadAllStamps() {
  stamps_.clear();
  const platform::PrivateProfile profile = LoadProfile(profile_path_);
  const int count = StampCount(profile, 0);
  StampRecordDefaults defaults;
  defaults.sfsize = "16";
  defaults.simgw = "0";
  defaults.simgh = "0";
  for (int i = 0; i < count; ++i) {
    StampRecord record = ReadStampRecord(profile, i, defaults);
    record.scheck = profile.GetInt(StampSectionName(i), "sCheck", 0);
    stamps_.push_back(std::move(record));
  }
}

// The count and every key of each kept record are written as text, so sections keep their order
// and are renumbered. Nothing here removes the sections past the new count; the readers shown stop
// at stCount.
bool CStdlg::SaveAllStamps() {
  std::optional<platform::PrivateProfile> loaded = LoadSettingsToChange(profile_path_, this);
  if (!loaded) return false;  // a file that cannot be read is never rewritten
  platform::PrivateProfile& profile = *loaded;
  profile.SetString(kSetSection, "stCount", std::to_string(stamps_.size()));
  for (std::size_t i = 0; i < stamps_.size(); ++i) {
    const StampRecord& r = stamps_[i];
    const std::string section = StampSectionName(static_cast<int>(i));
    const auto text = [&](const char* key, const std::string& value) {
      profile.SetString(section, key, value);
    };
    const auto number = [&](const char* key, std::int32_t value) {
      profile.SetString(section, key, std::to_string(value));
    };
    number("stype", r.stype);
    text("sname", r.sname);
    text("stext", r.stext);
    number("sact", r.sact);
    text("slink", r.slink);
    text("stopage", r.stopage);
    number("sfont", r.sfont);
    text("safont", r.safont);
    text("syfont", r.syfont);
    text("sfsize", r.sfsize);
    number("sfcolor", r.sfcolor);
    number("soutline", r.soutline);
    number("salign", r.salign);
    text("simgw", r.simgw);
    text("simgh", r.simgh);
    number("sicus", r.sicus);
    text("slzoom", r.slzoom);
    number("slcolor", r.slcolor);
    text("slw", r.slw);
    number("slwoh", r.slwoh);
    number("spos", r.spos);
    text("srotate", r.srotate);
    text("soffx", r.soffx);
    text("soffy", r.soffy);
    number("soverlay", r.soverlay);
    // The tick is written under "scheck", with a lower-case c.
    number("scheck", r.scheck);
  }
  return SaveChangedSettings(profile, profile_path_, this);
}

// Delete needs at least one selected row and Edit exactly one. Focus goes back to the list so keys
// keep acting on it.
void CStdlg::UpdateButtons() {
  const std::size_t selected = SelectedRows().size();
  delete_->setEnabled(selected >= 1);
  edit_->setEnabled(selected == 1);
  list_->setFocus();
}

void CStdlg::OnListClick() { UpdateButtons(); }

bool CStdlg::OnOK() { return SaveStampChecks(); }

// Writes only stCount, taken from the row count, and each row's tick as "1" or "0". A false
// result, from failing to load or save, keeps the sheet open.
bool CStdlg::SaveStampChecks() {
  std::optional<platform::PrivateProfile> loaded = LoadSettingsToChange(profile_path_, this);
  if (!loaded) return false;
  platform::PrivateProfile& profile = *loaded;
  const int rows = list_->topLevelItemCount();
  profile.SetString(kSetSection, "stCount", std::to_string(rows));
  for (int i = 0; i < rows; ++i) {
    const bool ticked = list_->topLevelItem(i)->checkState(kColumnName) == Qt::Checked;
    profile.SetString(StampSectionName(i), "scheck", ticked ? "1" : "0");
  }
  return SaveChangedSettings(profile, profile_path_, this);
}

// ---------------------------------------------------------------------------

std::unique_ptr<CMyPropSheet> MakeSettingsSheet(const std::string& profilePath, QWidget* parent) {
  // The list page is filled at once by SetProfilePath, so it needs no first-show hook. The
  // page-range page runs OnInitDialog on its first show.
  auto sheet = std::make_unique<CMyPropSheet>(parent);
  auto* stamps = new CStdlg;
  sheet->AddPage(stamps, QStringLiteral("Stamp List"), [stamps] { return stamps->OnOK(); });
  stamps->SetProfilePath(profilePath);
  auto* pages = new CComdlg;
  pages->SetProfilePath(profilePath);
  sheet->AddPage(
      pages, QString::fromLatin1(CComdlg::kCaption), [pages] { return pages->OnOK(); },
      [pages] { pages->OnInitDialog(); });
  sheet->Tabs()->setCurrentIndex(0);
  return sheet;
}

bool RunSettingsSheet(const std::string& profilePath, QWidget* parent) {
  // The sheet and the pages it holds as children are destroyed when this returns.
  return MakeSettingsSheet(profilePath, parent)->exec() == QDialog::Accepted;
}

}  // namespace tv::app
