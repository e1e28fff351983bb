// Answering the modal dialogs and menus the window opens, as a user would:
// a timer looks for the dialog (or menu) that has come up, fills it in and
// presses its buttons. Arm one before the click that opens the dialog.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

#include "app/PasswordDlg.h"

namespace tv::app::testing {

// Types the text key by key, letters outside ASCII too.
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Answers password prompts from a queue: a text is typed and OK pressed,
// nothing presses Cancel. A prompt with the queue empty is cancelled and
// counted as unexpected.
class PasswordAnswers {
 public:
  PasswordAnswers() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  void Type(const QString& password) { answers_.push_back(password); }
  void Cancel() { answers_.push_back(std::nullopt); }
  // Runs just before the prompt is answered (with the prompt up).
  void BeforeAnswer(std::function<void()> action) { before_ = std::move(action); }

  QStringList prompts;  // the prompt texts, in order
  int unexpected = 0;
  bool masked = true;  // every entry hid what was typed

 private:
  void Poll() {
    auto* dialog = qobject_cast<CPasswordDlg*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog == answered_ || !dialog->isVisible()) return;
    answered_ = dialog;
    prompts.push_back(dialog->findChild<QLabel*>(CPasswordDlg::kPromptId)->text());
    auto* entry = dialog->findChild<QLineEdit*>(CPasswordDlg::kPasswordId);
    masked = masked && entry->echoMode() == QLineEdit::Password;
    if (before_) before_();
    if (answers_.empty()) {
      ++unexpected;
      QTest::mouseClick(dialog->findChild<QPushButton*>(CPasswordDlg::kCancelId), Qt::LeftButton);
      return;
    }
    const std::optional<QString> answer = answers_.front();
    answers_.pop_front();
    if (!answer) {
      QTest::mouseClick(dialog->findChild<QPushButton*>(CPasswordDlg::kCancelId), Qt::LeftButton);
      return;
    }
    TypeText(entry, *answer);
    QTest::mouseClick(dialog->findChild<QPushButton*>(CPasswordDlg::kOkId), Qt::LeftButton);
  }

  QTimer timer_;
  std::deque<std::optional<QString>> answers_;
  std::function<void()> before_;
  QPointer<CPasswordDlg> answered_;
};

// Picks one command of the next popup menu with the keyboard (Enter on it),
// after noting which of the menu's commands were enabled.
class MenuPick {
 public:
  explicit MenuPick(QString command) : command_(std::move(command)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  bool shown = false;
  QStringList enabled;  // object names of the enabled commands

 private:
  void Poll() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || shown) return;
    shown = true;
    timer_.stop();
    QAction* pick = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      if (action->isEnabled()) enabled.push_back(action->objectName());
      if (action->objectName() == command_) pick = action;
    }
    if (pick == nullptr || !pick->isEnabled()) {
      menu->close();
      return;
    }
    menu->setActiveAction(pick);
    QTest::keyClick(menu, Qt::Key_Return);
  }

  QString command_;
  QTimer timer_;
};

// Closes the next modal dialog of type Dialog, noting that it came up.
template <typename Dialog>
class CloseNextDialog {
 public:
  CloseNextDialog() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      shown = true;
      timer_.stop();
      dialog->reject();
    });
    timer_.start();
  }

  bool shown = false;

 private:
  QTimer timer_;
};

}  // namespace tv::app::testing
