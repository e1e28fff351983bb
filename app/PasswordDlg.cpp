/*
 * Builds the password dialog and hands back what was typed. The constructor lays out the widgets
 * on a grid: the icon down the left, the prompt across the top, the masked entry, and the
 * OK/Cancel row. SetPrompt fills in the file path. OK goes through OnOK, which copies the entry
 * text before accepting. Cancel rejects straight away and leaves the stored password as it was.
 */
#include "app/PasswordDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "app/AppIcons.h"

namespace tv::app {

CPasswordDlg::CPasswordDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Password"));

  auto* icon = new QLabel(this);
  icon->setPixmap(QPixmap::fromImage(LoadIconResource(kIconPassword)));
  prompt_ = new QLabel(this);
  prompt_->setObjectName(kPromptId);
  prompt_->setTextFormat(Qt::PlainText);  // a file name is never markup
  prompt_->setWordWrap(true);
  prompt_->setMinimumWidth(320);
  // Keeps room for at least two lines of the wrapped prompt, which SetPrompt fills in only after
  // construction.
  prompt_->setMinimumHeight(2 * prompt_->fontMetrics().lineSpacing());
  auto* label = new QLabel(QStringLiteral("Enter Password:"), this);
  entry_ = new QLineEdit(this);
  entry_->setObjectName(kPasswordId);
  entry_->setEchoMode(QLineEdit::Password);
  entry_->setMaxLength(kMaxPasswordLength);
  label->setBuddy(entry_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(kOkId);
  ok->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(kCancelId);
  // Only OK copies the entry into password_, because it goes through OnOK; Cancel goes straight to
  // reject().
  connect(buttons, &QDialogButtonBox::accepted, this, &CPasswordDlg::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QGridLayout(this);
  // The icon spans rows 0–1 of column 0 and the prompt spans columns 1–2. The buttons span all
  // three columns of row 2, and only column 2 stretches, so the entry takes any extra width.
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(prompt_, 0, 1, 1, 2);
  layout->addWidget(label, 1, 1);
  layout->addWidget(entry_, 1, 2);
  layout->addWidget(buttons, 2, 0, 1, 3);
  layout->setColumnStretch(2, 1);
  layout->setHorizontalSpacing(12);
  entry_->setFocus();
}

void CPasswordDlg::SetPrompt(const QString& filePath) {
  prompt_->setText(
      QStringLiteral("'%1' is protected. Please enter a Document Open Password").arg(filePath));
}

void CPasswordDlg::OnOK() {
  // Copied before accept() so that Password() already holds the text when exec() returns Accepted.
  password_ = entry_->text();
  accept();
}

}  // namespace tv::app
