// Describing the shown windows as text.
#include "runtime/display/qt/screen_dump.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <QTreeWidget>

#include <algorithm>

#include "runtime/display/qt/file_image.h"
#include "runtime/display/qt/list_control.h"

namespace mivo::qt {
namespace {

// The widget whose title the person sees for `widget`: its MDI sub-window or its window.
QWidget* TitledWindow(QWidget* widget) {
  // Walks up the parent chain and stops at the first MDI sub-window or top-level window; the
  // result is null only if neither is found.
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (qobject_cast<QMdiSubWindow*>(w) != nullptr || w->isWindow()) return w;
  }
  return nullptr;
}

// Tabs and newlines would break the tab-separated line format, so a newline is written as the two
// characters "\n".
QString OneLine(QString text) {
  text.replace('\t', ' ');
  text.replace('\n', "\\n");
  return text;
}

void DescribeControl(QWidget* widget, int number, QTextStream& out) {
  QString kind = "other", text;
  // A list is written as a control line with empty text, followed by one "row" line per row
  // numbered from 1; the selected row is compared in the same 1-based numbering.
  if (auto* list = dynamic_cast<ListControl*>(widget)) {
    out << "control\t" << number << "\tlist\t" << (widget->isEnabled() ? "enabled" : "disabled")
        << "\t" << (widget->isVisible() ? "shown" : "hidden") << "\t\n";
    const int rows = list->View()->topLevelItemCount();
    const int selected = list->SelectedRow();
    for (int r = 0; r < rows; ++r) {
      QStringList cells;
      for (int c = 0; c < list->ColumnCount(); ++c) cells << OneLine(list->CellText(r, c));
      out << "row\t" << number << "\t" << (r + 1) << "\t"
          << (r + 1 == selected ? "selected" : "-") << "\t" << cells.join('|') << "\n";
    }
    return;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    kind = "entry";
    // Any echo mode other than Normal hides the entry's contents in the description.
    text = edit->echoMode() == QLineEdit::Normal ? edit->text() : QString("<concealed>");
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    kind = "button";
    text = button->text();
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    kind = "label";
    text = label->text();
  } else if (auto* image = dynamic_cast<FileImage*>(widget)) {
    // The file shown and the size it is drawn at, in pixels.
    kind = "image";
    const QSize drawn = image->DrawnSize();
    text = QStringLiteral("%1 %2x%3").arg(image->File()).arg(drawn.width()).arg(drawn.height());
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    kind = "text";
    // Only the first 80 characters of a text control are described.
    text = plain->toPlainText().left(80);
  }
  out << "control\t" << number << "\t" << kind << "\t"
      << (widget->isEnabled() ? "enabled" : "disabled") << "\t"
      << (widget->isVisibleTo(widget->window()) ? "shown" : "hidden") << "\t" << OneLine(text)
      << "\n";
}

}  // namespace

QString DescribeScreen() {
  QString result;
  QTextStream out(&result);
  // Group the controls by the window they lie in, windows in creation order.
  QList<QWidget*> windows;
  QMultiHash<QWidget*, QWidget*> controls;
  // Every shown window, also one without controls of its own (the frame).
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // Top-level widgets that are themselves numbered controls, and menus, are not windows of the
    // description.
    if (top->isVisible() && !top->property("mivoControl").isValid() &&
        qobject_cast<QMenu*>(top) == nullptr) {
      windows << top;
    }
  }
  for (QWidget* widget : QApplication::allWidgets()) {
    const QVariant number = widget->property("mivoControl");
    if (!number.isValid()) continue;
    QWidget* window = TitledWindow(widget);
    if (window == nullptr || !window->isVisible()) continue;
    // Windows reached only through their controls, such as MDI sub-windows, which are not
    // top-level, are appended after the top-level ones.
    if (!windows.contains(window)) windows << window;
    controls.insert(window, widget);
  }
  for (QWidget* window : windows) {
    out << "window\t" << OneLine(window->windowTitle()) << "\n";
    // The status bar's zones after the first (the first shows messages).
    for (QLabel* zone : window->findChildren<QLabel*>(QRegularExpression("^statusZone\\d+$"))) {
      if (zone->property("mivoControl").isValid()) continue;
      out << "status\t" << zone->objectName().mid(10) << "\t" << OneLine(zone->text()) << "\n";
    }
    QList<QWidget*> own = controls.values(window);
    // The hash returns a window's controls in no fixed order, so they are sorted by control
    // number.
    std::sort(own.begin(), own.end(), [](QWidget* a, QWidget* b) {
      return a->property("mivoControl").toInt() < b->property("mivoControl").toInt();
    });
    for (QWidget* widget : own) DescribeControl(widget, widget->property("mivoControl").toInt(), out);
  }
  return result;
}

bool WriteScreenDescription(const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  file.write(DescribeScreen().toUtf8());
  // commit moves the finished file into place and is false if any write failed.
  return file.commit();
}

int SaveWindowPictures(const QString& folder) {
  int saved = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->property("mivoControl").isValid()) continue;
    QString name = window->windowTitle().trimmed();
    // The title is trimmed first, then every run of other characters becomes a single "-": "Mivo
    // Companies" is saved as "Mivo-Companies.png".
    name.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
    if (name.isEmpty()) name = "untitled";
    // grab renders the window's widget into a pixmap, which is saved as PNG.
    if (window->grab().save(folder + "/" + name + ".png")) ++saved;
  }
  return saved;
}

}  // namespace mivo::qt
