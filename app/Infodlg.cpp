/*
 * Builds the document information page and moves its switch and six texts between the controls and
 * the "Set" section of a settings file. SetProfilePath fills the controls and gives the path that
 * OnOK later writes to; OnUseInfo enables the six rows only while the switch is on.
 */
#include "app/Infodlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/SettingsFile.h"
#include "app/StampRecord.h"
#include "platform/PrivateProfile.h"

namespace tv::app {

CInfodlg::CInfodlg(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Information"));
  group_ = new QGroupBox(this);
  use_info_ = new QCheckBox(QStringLiteral("Information"), this);
  use_info_->setObjectName(kUseInfoId);
  // Each label edits the key of its own name.
  struct Spec {
    const char* key;
    const char* label;
    const char* labelId;
    const char* editId;
  };
  // Each entry holds a row's key, label text and the object names of its label and edit, in
  // display order; rows_ has one slot per entry.
  static constexpr Spec specs[] = {
      {"title", "Title:", "1055", kTitleId},       {"subject", "Subject:", "1056", kSubjectId},
      {"author", "Author:", "1057", kAuthorId},    {"keywords", "Keywords:", "1058", kKeywordsId},
      {"creator", "Creator:", "1059", kCreatorId}, {"producer", "Producer:", "1060", kProducerId}};
  auto* grid = new QGridLayout(group_);
  grid->addWidget(use_info_, 0, 0, 1, 2);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto* label = new QLabel(QString::fromLatin1(specs[i].label), group_);
    label->setObjectName(specs[i].labelId);
    auto* edit = new QLineEdit(group_);
    edit->setObjectName(specs[i].editId);
    edit->setMaxLength(static_cast<int>(kLongTextChars));
    label->setBuddy(edit);
    grid->addWidget(label, static_cast<int>(i) + 1, 0);
    grid->addWidget(edit, static_cast<int>(i) + 1, 1);
    rows_[i] = Row{specs[i].key, label, edit};
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group_);
  layout->addStretch();
  connect(use_info_, &QCheckBox::clicked, this, &CInfodlg::OnUseInfo);
}

void CInfodlg::SetProfilePath(const std::string& path) {
  profile_path_ = path;
  const platform::PrivateProfile profile =
      platform::PrivateProfile::Load(path).value_or(platform::PrivateProfile());
  for (const Row& row : rows_) {
    row.edit->setText(
        QString::fromStdString(profile.GetString(kSetSection, row.key, "", kLongTextChars)));
  }
  use_info_->setChecked(profile.GetInt(kSetSection, "useinfo", 0) != 0);
  // Setting the switch in code does not emit clicked, so the rows' enabled state is brought in
  // line here.
  OnUseInfo();
}

void CInfodlg::OnUseInfo() {
  const bool on = use_info_->isChecked();
  for (const Row& row : rows_) {
    row.label->setEnabled(on);
    row.edit->setEnabled(on);
  }
}

bool CInfodlg::OnOK() {
  std::optional<platform::PrivateProfile> loaded = LoadSettingsToChange(profile_path_, this);
  if (!loaded) return false;
  platform::PrivateProfile& profile = *loaded;
  profile.SetString(kSetSection, "useinfo", use_info_->isChecked() ? "1" : "0");
  // Keys are written in this fixed order, not the display order (author comes before subject); the
  // inner loop finds each key's row by comparing text.
  static constexpr const char* order[] = {"title",    "author",  "subject",
                                          "keywords", "creator", "producer"};
  for (const char* key : order) {
    for (const Row& row : rows_) {
      if (std::string_view(row.key) == key) {
        profile.SetString(kSetSection, key, row.edit->text().toStdString());
      }
    }
  }
  return SaveChangedSettings(profile, profile_path_, this);
}

}  // namespace tv::app
