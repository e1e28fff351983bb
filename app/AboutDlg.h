// The About dialog: the product's name and version, links to the maker's
// web page and support mail address, and a Help button that opens the local
// help page. The main window's help button opens it while no run is going.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace tv::app {

class CHyperLinkStatic;

// The maker's addresses and notice line, set when the application is built.
QString MakerWebAddress();
QString MakerSupportMail();  // the bare mail address
QString MakerNotice();

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  // Controls are found by these object names.
  static constexpr const char* kProductNameId = "1052";
  static constexpr const char* kVersionId = "1053";
  static constexpr const char* kWebLinkId = "1054";
  static constexpr const char* kMailLinkId = "1055";
  static constexpr const char* kHelpButtonId = "1005";

  explicit CAboutDlg(QWidget* parent = nullptr);

  CHyperLinkStatic& WebLink() const { return *web_link_; }
  CHyperLinkStatic& MailLink() const { return *mail_link_; }

  // The Help button: opens "help.html" beside the executable.
  void OnHelp();

 private:
  void OnInitDialog();

  CHyperLinkStatic* web_link_ = nullptr;
  CHyperLinkStatic* mail_link_ = nullptr;
  QLabel* product_name_ = nullptr;
  QLabel* version_ = nullptr;
};

}  // namespace tv::app
