#include "app/PageRangePage.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

#include "app/SettingsFile.h"
#include "app/StampRecord.h"
#include "platform/PrivateProfile.h"

namespace tv::app {

namespace {

// Dialog units of the page's template, in pixels of the default dialog font
// (one horizontal unit is about 1.75 pixels, one vertical unit 1.625).
QRect DialogUnits(int x, int y, int w, int h) {
  auto px = [](int units) { return units * 7 / 4; };
  auto py = [](int units) { return units * 13 / 8; };
  return QRect(px(x), py(y), px(w), py(h));
}

// The text cut to `maxChars` characters, never in the middle of one.
QString CutToChars(const QString& text, std::size_t maxChars) {
  const QList<uint> codePoints = text.toUcs4();
  if (static_cast<std::size_t>(codePoints.size()) <= maxChars) return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                           static_cast<qsizetype>(maxChars));
}

struct Choice {
  const char* id;
  const char* text;
  int x, y, w;
};

// In `psel` order.
constexpr std::array<Choice, 6> kChoices{{
    {CComdlg::kAllPagesId, "All Pages", 20, 45, 45},
    {CComdlg::kFirstPageId, "First Page", 80, 45, 48},
    {CComdlg::kLastPageId, "Last Page", 150, 45, 47},
    {CComdlg::kEvenPagesId, "Even Pages", 80, 60, 53},
    {CComdlg::kOddPagesId, "Odd Pages", 150, 60, 51},
    {CComdlg::kCustomPagesId, "Custom Pages (e.g. 1,3,8-10,15-)", 20, 75, 125},
}};

}  // namespace

CComdlg::CComdlg(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("148"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setFixedSize(DialogUnits(0, 0, 277, 139).size());

  auto* frame = new QGroupBox(QString::fromLatin1(kCaption), this);
  frame->setGeometry(DialogUnits(5, 5, 265, 125));

  choices_ = new QButtonGroup(this);
  choices_->setExclusive(true);
  for (std::size_t i = 0; i < kChoices.size(); ++i) {
    const Choice& choice = kChoices[i];
    auto* button = new QRadioButton(QString::fromLatin1(choice.text), this);
    button->setObjectName(QString::fromLatin1(choice.id));
    button->setGeometry(DialogUnits(choice.x, choice.y, choice.w, 10));
    choices_->addButton(button, static_cast<int>(i));
    buttons_[i] = button;
    if (i == kCustomPages) {
      connect(button, &QRadioButton::clicked, this, &CComdlg::OnCustomPages);
    } else {
      connect(button, &QRadioButton::clicked, this, &CComdlg::OnPageChoice);
    }
  }

  custom_text_ = new QLineEdit(this);
  custom_text_->setObjectName(QString::fromLatin1(kCustomTextId));
  custom_text_->setGeometry(DialogUnits(20, 85, 235, 12));
  custom_text_->installEventFilter(this);
}

bool CComdlg::OnInitDialog() {
  const platform::PrivateProfile profile =
      platform::PrivateProfile::Load(profile_path_).value_or(platform::PrivateProfile());
  page_choice_ = profile.GetInt(kSetSection, "psel", 0);
  custom_text_->setText(
      QString::fromStdString(profile.GetString(kSetSection, "cpages", "1", kLongTextChars)));
  if (page_choice_ >= kAllPages && page_choice_ <= kOddPages) {
    custom_text_->setEnabled(false);
  } else if (page_choice_ == kCustomPages) {
    custom_text_->setEnabled(true);
  }
  UpdateData(false);
  return true;
}

bool CComdlg::OnOK() {
  UpdateData(true);
  std::optional<platform::PrivateProfile> profile = LoadSettingsToChange(profile_path_, this);
  if (!profile) return false;  // a file we cannot read whole is never rewritten
  profile->SetString(kSetSection, "psel", std::to_string(page_choice_));
  profile->SetString(kSetSection, "cpages", CustomText().toStdString());
  return SaveChangedSettings(*profile, profile_path_, this);
}

void CComdlg::UpdateData(bool save) {
  if (save) {
    page_choice_ = choices_->checkedId();  // -1 when none is set
    return;
  }
  if (page_choice_ >= 0 && page_choice_ < static_cast<int>(buttons_.size())) {
    buttons_[static_cast<std::size_t>(page_choice_)]->setChecked(true);
    return;
  }
  // No button for the value: clear the group (an exclusive group keeps one
  // button set, so it lets go for a moment).
  choices_->setExclusive(false);
  for (QRadioButton* button : buttons_) button->setChecked(false);
  choices_->setExclusive(true);
}

QString CComdlg::CustomText() const { return CutToChars(custom_text_->text(), kLongTextChars); }

void CComdlg::OnPageChoice() { custom_text_->setEnabled(false); }

void CComdlg::OnCustomPages() { custom_text_->setEnabled(true); }

bool CComdlg::IsAllowedCustomKey(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers.testFlag(Qt::ShiftModifier)) return false;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return true;  // main block and keypad
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Minus:
    case Qt::Key_Comma:
    case Qt::Key_Semicolon:
      return true;
    default:
      return false;
  }
}

bool CComdlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == custom_text_ &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!IsAllowedCustomKey(key->key(), key->modifiers())) {
      // A shortcut override that is accepted keeps the key from window
      // shortcuts; the key press that follows is then swallowed here.
      if (event->type() == QEvent::ShortcutOverride) event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tv::app
