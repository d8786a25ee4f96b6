// Copying secrets: marked for clipboard managers, cleared after a while.
#include "runtime/display/qt/secret_clipboard.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace mivo::qt {
namespace {

// The dynamic property that marks a line edit as a secret entry.
constexpr const char* kSecretProperty = "mivoSecret";

bool IsOurSecret(const QMimeData* data, const QString& text) {
  // The clipboard is cleared only while it still holds the marked data with the same text, so
  // anything copied since is left alone.
  return data != nullptr && data->hasFormat(kPasswordManagerHint) && data->text() == text;
}

// Catches the copy and cut keys and the context menu of secret entries.
class SecretEntryFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit == nullptr || !IsSecretEntry(edit)) return false;
    // ShortcutOverride arrives before KeyPress. Accepting it makes Qt deliver the key to the entry
    // instead of firing a menu shortcut, and the KeyPress that follows does the copy.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool copy = key->matches(QKeySequence::Copy);
      const bool cut = key->matches(QKeySequence::Cut);
      if (!copy && !cut) return false;
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();  // the entry handles it, not a menu shortcut
        return true;
      }
      CopySecretSelection(edit, cut);
      return true;
    }
    if (event->type() == QEvent::ContextMenu) {
      auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      // The entry's standard menu is rebuilt; only its copy and cut actions are rewired to the
      // secret copy, and the other actions work as usual.
      QMenu* menu = edit->createStandardContextMenu();
      // popup does not block, so the menu deletes itself when it closes.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name != "edit-copy" && name != "edit-cut") continue;
        const bool cut = name == "edit-cut";
        // Removing the action's own connections keeps the ordinary copy from running as well.
        action->disconnect();
        // The entry may be gone by the time the action fires, so it is held through a QPointer.
        QPointer<QLineEdit> target(edit);
        QObject::connect(action, &QAction::triggered, edit, [target, cut] {
          if (target != nullptr) CopySecretSelection(target, cut);
        });
      }
      menu->popup(menuEvent->globalPos());
      // Returning true keeps the entry from opening its own unmodified menu.
      return true;
    }
    return false;
  }
};

SecretEntryFilter* Filter() {
  // One filter serves every secret entry. It is created on first use and parented to the
  // application, so it goes with it.
  static SecretEntryFilter* filter = new SecretEntryFilter(QGuiApplication::instance());
  return filter;
}

}  // namespace

void CopySecretText(const QString& text, int clearAfterMilliseconds) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto* data = new QMimeData;
  data->setText(text);
  data->setData(kPasswordManagerHint, QByteArray(kSecretHintValue));
  clipboard->setMimeData(data, QClipboard::Clipboard);
  // The timer lambda captures the copied text, so when it fires it can check that the clipboard
  // still holds this copy.
  QTimer::singleShot(clearAfterMilliseconds, QGuiApplication::instance(), [text] {
    QClipboard* board = QGuiApplication::clipboard();
    if (IsOurSecret(board->mimeData(QClipboard::Clipboard), text)) board->clear(QClipboard::Clipboard);
  });
}

void SetSecretEntry(QLineEdit* edit, bool secret) {
  // Nothing changes when the state is already the requested one, so the filter is never installed
  // twice.
  if (edit == nullptr || IsSecretEntry(edit) == secret) return;
  edit->setProperty(kSecretProperty, secret);
  if (secret) {
    edit->installEventFilter(Filter());
  } else {
    edit->removeEventFilter(Filter());
  }
}

bool IsSecretEntry(const QLineEdit* edit) {
  return edit != nullptr && edit->property(kSecretProperty).toBool();
}

bool CopySecretSelection(QLineEdit* edit, bool cut) {
  if (!IsSecretEntry(edit)) return false;
  const QString selected = edit->selectedText();
  // An empty selection copies nothing but still counts as handled.
  if (selected.isEmpty()) return true;
  // The copy uses CopySecretText's default clearing delay.
  CopySecretText(selected);
  // Cut removes the selection only from an editable entry; a read-only one just copies.
  if (cut && !edit->isReadOnly()) edit->del();
  return true;
}

}  // namespace mivo::qt
