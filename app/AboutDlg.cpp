/*
 * Builds the About dialog: the constructor creates the controls, names them, lays them out in a
 * fixed grid, then calls OnInitDialog for texts and link targets. The name and version labels
 * start empty and are filled only there, so OnInitDialog must run after the widgets exist.
 */
#include "app/AboutDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppIcons.h"
#include "app/Desktop.h"
#include "app/HyperLinkStatic.h"

namespace tv::app {

// The three values are build-time macros, returned as QStrings.
QString MakerWebAddress() { return QStringLiteral(TV_MAKER_WEB_ADDRESS); }
QString MakerSupportMail() { return QStringLiteral(TV_MAKER_SUPPORT_MAIL); }
QString MakerNotice() { return QStringLiteral(TV_MAKER_NOTICE); }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About"));

  auto* icon = new QLabel(this);
  icon->setPixmap(QPixmap::fromImage(LoadIconResource(kIconApplication)));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  product_name_ = new QLabel(this);
  product_name_->setObjectName(kProductNameId);
  version_ = new QLabel(this);
  version_->setObjectName(kVersionId);
  auto* notice = new QLabel(MakerNotice(), this);
  // Plain text, so any markup characters in the notice show as typed.
  notice->setTextFormat(Qt::PlainText);
  // The links show the addresses as they are; SetURL gives their targets.
  web_link_ = new CHyperLinkStatic(MakerWebAddress(), this);
  web_link_->setObjectName(kWebLinkId);
  mail_link_ = new CHyperLinkStatic(MakerSupportMail(), this);
  mail_link_->setObjectName(kMailLinkId);
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  help->setObjectName(kHelpButtonId);
  connect(help, &QPushButton::clicked, this, &CAboutDlg::OnHelp);

  auto* texts = new QVBoxLayout;
  texts->addWidget(product_name_);
  texts->addWidget(version_);
  texts->addSpacing(8);
  texts->addWidget(notice);
  texts->addSpacing(8);
  // Aligned, the links keep their fitted size: only the text is clickable.
  texts->addWidget(web_link_, 0, Qt::AlignLeft);
  texts->addWidget(mail_link_, 0, Qt::AlignLeft);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(help);

  // Row 0 holds the icon beside the text column; row 1 spans both columns, with the stretch
  // pushing Help to the right.
  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, Qt::AlignTop);
  layout->addLayout(texts, 0, 1);
  layout->addLayout(buttons, 1, 0, 1, 2);
  layout->setHorizontalSpacing(16);
  // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  OnInitDialog();
}

void CAboutDlg::OnInitDialog() {
  setWindowIcon(QIcon(QPixmap::fromImage(LoadIconResource(kIconApplication))));
  web_link_->SetURL(MakerWebAddress());
  // The mail link shows the bare address but targets it with the "mailto:" scheme added.
  mail_link_->SetURL(QStringLiteral("mailto:") + MakerSupportMail());
  product_name_->setText(QStringLiteral("Tessaly Vellumark"));
  version_->setText(QStringLiteral("Version: 7.0.10"));
}

void CAboutDlg::OnHelp() { OpenHelpPage(); }

}  // namespace tv::app
