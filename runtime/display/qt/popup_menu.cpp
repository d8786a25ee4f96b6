// The popup menu of the runtime's popup text.
#include "runtime/display/qt/popup_menu.h"

#include <QAction>
#include <QMenu>

#include <vector>

#include "runtime/display/qt/image_resources.h"

namespace mivo::qt {

namespace {

// Reads the popup text in one pass. `at` is the read position shared by nested Fill calls, and
// `next` is the number for the next choosable entry, so numbering runs on through submenus in text
// order. `text` is a reference, so the string must outlive the parser.
struct Parser {
  const std::string& text;
  size_t at = 0;
  int32_t next = 1;

  // One entry's text up to "|", "{" or "}".
  std::string Entry() {
    std::string entry;
    while (at < text.size() && text[at] != '|' && text[at] != '{' && text[at] != '}') {
      entry += text[at++];
    }
    return entry;
  }

  void AddEntry(QMenu* menu, std::string entry) {
    if (entry == "-") {
      menu->addSeparator();
      return;
    }
    bool disabled = false;
    int check = 0;  // 1 checked, 2 a check mark that is off
    // The prefixes may come in any order and combination: "~+Save" is disabled and checked with
    // the text "Save". When both "+" and "-" appear, the last one wins.
    while (!entry.empty() && (entry[0] == '~' || entry[0] == '+' || entry[0] == '-')) {
      if (entry[0] == '~') disabled = true;
      if (entry[0] == '+') check = 1;
      if (entry[0] == '-') check = 2;
      entry.erase(0, 1);
    }
    std::string icon;
    // An icon name in brackets comes right after the prefixes; without a closing "]" the bracket
    // stays part of the text.
    if (!entry.empty() && entry[0] == '[') {
      const size_t end = entry.find(']');
      if (end != std::string::npos) {
        icon = entry.substr(1, end - 1);
        entry.erase(0, end + 1);
      }
    }
    QAction* action = menu->addAction(QString::fromStdString(entry));
    // Only actions take a number: separators and submenu titles never use up one.
    action->setData(next++);
    action->setEnabled(!disabled);
    if (check != 0) {
      action->setCheckable(true);
      action->setChecked(check == 1);
    }
    if (!icon.empty()) {
      const QPixmap picture = ResourcePixmap(icon);
      if (!picture.isNull()) action->setIcon(QIcon(picture));
    }
  }

  // Entries until the end of the text or of the submenu being read.
  void Fill(QMenu* menu) {
    while (at < text.size()) {
      // A "}" ends the submenu being read; at the top level it ends the whole reading, so any text
      // after it is not read.
      if (text[at] == '}') {
        ++at;
        return;
      }
      if (text[at] == '|') {
        ++at;
        continue;
      }
      if (text[at] == '{') {
        ++at;
        std::string title = Entry();
        bool disabled = false;
        // Only "~" counts for a submenu title; "+" and "-" are removed but have no effect.
        while (!title.empty() && (title[0] == '~' || title[0] == '+' || title[0] == '-')) {
          disabled = disabled || title[0] == '~';
          title.erase(0, 1);
        }
        QMenu* sub = menu->addMenu(QString::fromStdString(title));
        sub->setEnabled(!disabled);
        // The nested Fill consumes the text up to and including this submenu's "}".
        Fill(sub);
        continue;
      }
      AddEntry(menu, Entry());
    }
  }
};

}  // namespace

void BuildPopupMenu(QMenu* menu, const std::string& text) {
  Parser parser{text};
  parser.Fill(menu);
}

int32_t RunPopupMenu(QWidget* parent, const std::string& text, QPoint global) {
  QMenu menu(parent);
  BuildPopupMenu(&menu, text);
  QAction* chosen = menu.exec(global);
  // exec returns null when the menu is closed without a choice, which gives 0.
  if (chosen == nullptr || !chosen->data().isValid()) return 0;
  return chosen->data().toInt();
}

}  // namespace mivo::qt
