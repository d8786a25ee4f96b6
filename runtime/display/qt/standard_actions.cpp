// Clipboard, window arrangement and printer set-up.
#include "runtime/display/qt/standard_actions.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSpinBox>

#include "runtime/display/qt/secret_clipboard.h"

namespace mivo::qt {

namespace {

// One printer for the whole process, made on first use and never deleted, so the page settings
// chosen in one set-up dialog are still there the next time it opens.
QPrinter& SharedPrinter() {
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);  // lives with the process
  return *printer;
}

}  // namespace

// Close (1) and any number outside 2 to 10 give None, so the caller must handle those itself.
DisplayAction DisplayActionOf(int standardAction) {
  switch (standardAction) {
    case 2: return DisplayAction::PrintSetup;
    case 3: return DisplayAction::Cut;
    case 4: return DisplayAction::Copy;
    case 5: return DisplayAction::Paste;
    case 6: return DisplayAction::Clear;
    case 7: return DisplayAction::Undo;
    case 8: return DisplayAction::Tile;
    case 9: return DisplayAction::Cascade;
    case 10: return DisplayAction::ArrangeIcons;
    default: return DisplayAction::None;
  }
}

// Copy and cut of a line entry go to CopySecretSelection first and fall back to the entry's own
// copy or cut only when it declines. Any of the five edit actions on an entry or plain text gives
// true, whatever the control did with it; other actions give false.
bool EditFocusedControl(DisplayAction action) {
  QWidget* focus = QApplication::focusWidget();
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
    if ((action == DisplayAction::Copy || action == DisplayAction::Cut) &&
        CopySecretSelection(edit, action == DisplayAction::Cut)) {
      return true;
    }
    switch (action) {
      case DisplayAction::Cut: edit->cut(); return true;
      case DisplayAction::Copy: edit->copy(); return true;
      case DisplayAction::Paste: edit->paste(); return true;
      case DisplayAction::Clear: edit->del(); return true;
      case DisplayAction::Undo: edit->undo(); return true;
      default: return false;
    }
  }
  if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
    switch (action) {
      case DisplayAction::Cut: text->cut(); return true;
      case DisplayAction::Copy: text->copy(); return true;
      case DisplayAction::Paste: text->paste(); return true;
      // The cursor returned is a copy, but removing its selection still edits the control's
      // document.
      case DisplayAction::Clear: text->textCursor().removeSelectedText(); return true;
      case DisplayAction::Undo: text->undo(); return true;
      default: return false;
    }
  }
  return false;
}

// Children are taken in creation order and only minimised ones are placed, left to right on the
// viewport's bottom edge. One that would pass the right edge starts again at x 0 on the same row
// and overlaps the first. Example: viewport 300 wide, icons 160 wide: the first goes at 0, the
// second would end at 320, so it also goes at 0.
void ArrangeIcons(QMdiArea* area) {
  if (area == nullptr) return;
  int x = 0;
  for (QMdiSubWindow* child : area->subWindowList(QMdiArea::CreationOrder)) {
    if (!child->isMinimized()) continue;
    const QSize size = child->size();
    if (x > 0 && x + size.width() > area->viewport()->width()) x = 0;
    child->move(x, area->viewport()->height() - size.height());
    x += size.width();
  }
}

void OpenPrinterSetup(QWidget* parent) {
  auto* dialog = new QPageSetupDialog(&SharedPrinter(), parent);
  // The dialog frees itself when closed; the shared printer it edits stays.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Print Setup"));
  // open() returns at once; the dialog is modal only to its parent window.
  dialog->open();
}

}  // namespace mivo::qt
