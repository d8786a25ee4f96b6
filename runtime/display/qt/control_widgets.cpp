// Widgets of the control kinds.
#include "runtime/display/qt/control_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include "runtime/display/qt/dialog_units.h"
#include "runtime/display/qt/file_image.h"
#include "runtime/display/qt/image_resources.h"
#include "runtime/display/qt/list_control.h"
#include "runtime/display/qt/secret_clipboard.h"
#include "runtime/display/qt/picture_validator.h"
#include "runtime/window/description.h"

namespace mivo::qt {

namespace {

namespace dca = desc::control_attr;

// Kinds the descriptions have beyond the engine's enumeration.
constexpr int kCheck = 4;
constexpr int kRadio = 5;
constexpr int kOption = 6;
constexpr int kCombo = 7;
constexpr int kDropList = 11;

// Turns the enumeration into a plain int, so one switch can mix the engine's kinds with the extra
// kind numbers kCheck, kRadio, kOption, kCombo and kDropList.
constexpr int KindNumber(ControlKind kind) { return static_cast<int>(kind); }

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Only the alignment bits count. Right and decimal both align right, centre centres, and anything
// else aligns left, including no alignment bits at all. Text is always centred vertically.
Qt::Alignment TextAlignment(uint32_t descriptionAttributes) {
  switch (descriptionAttributes & dca::kAlignMask) {
    case dca::kAlignRight:
    case dca::kAlignDecimal: return Qt::AlignRight | Qt::AlignVCenter;
    case dca::kAlignCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// A size for controls whose description leaves it open.
QRect FallbackRect(ControlKind kind, const DialogUnits& units) {
  // Used only for coordinates given as DefaultCoordinate, at position 0,0. For example, a button
  // is 45×14 units; at 1.5 by 1.625 pixels per unit that is lround(67.5)=68 by lround(22.75)=23
  // pixels.
  switch (kind) {
    case ControlKind::Button: return QRect(0, 0, units.ToPixelsX(45), units.ToPixelsY(14));
    case ControlKind::Entry:
    case ControlKind::Spin: return QRect(0, 0, units.ToPixelsX(60), units.ToPixelsY(10));
    default: return QRect(0, 0, units.ToPixelsX(40), units.ToPixelsY(10));
  }
}

// Surrounding spaces are trimmed, and text that does not parse gives 0. For example, " 12 " gives
// 12, while "1.5" and "" both give 0.
int ToInt(const std::string& text) {
  bool ok = false;
  const int value = QString::fromStdString(text).trimmed().toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

// A lone "&" is dropped and "&&" becomes one "&". For example, "Save && &Exit" gives "Save &
// Exit", and a trailing "&" vanishes.
QString WithoutMnemonic(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') out += u'&';
      else continue;
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Kinds not listed here return false, and CreateControlWidget gives their widgets Qt::NoFocus.
bool TakesFocus(ControlKind kind) {
  switch (KindNumber(kind)) {
    case KindNumber(ControlKind::Entry):
    case KindNumber(ControlKind::Button):
    case KindNumber(ControlKind::List):
    case KindNumber(ControlKind::Spin):
    case KindNumber(ControlKind::Text):
    case kCheck:
    case kRadio:
    case kCombo:
    case kDropList: return true;
    default: return false;
  }
}

// Each case builds the kind's widget and wires its signals to `input`, tagged with the control
// number. The shared placement, naming and state setup follows the switch.
void CreateControlWidget(ShownControl& control, const DialogUnits& units, QWidget* parent,
                         const ControlInput& input, const QString& accessibleName) {
  const ControlSpec& spec = control.spec;
  const int32_t number = spec.number;
  // The handlers read self->updating through this pointer. The ShownControl must therefore stay at
  // the same address for as long as its widget exists.
  ShownControl* self = &control;
  QWidget* widget = nullptr;
  switch (KindNumber(spec.kind)) {
    case KindNumber(ControlKind::Button): {
      auto* button = new QPushButton(Text(spec.text), parent);
      // Turned off so a button does not become the default just by taking the focus. Only the
      // Default attribute makes one the default.
      button->setAutoDefault(false);
      button->setDefault((spec.attributes & control_attr::Default) != 0);
      const QPixmap icon = ResourcePixmap(spec.icon);
      if (!icon.isNull()) button->setIcon(QIcon(icon));
      // A click is reported with mouse key 1. Using the button as the context object drops the
      // connection when the button is deleted.
      QObject::connect(button, &QPushButton::clicked, button, [input, number] {
        if (input.clicked) input.clicked(number, 1);
      });
      widget = button;
      break;
    }
    case KindNumber(ControlKind::Entry): {
      auto* edit = new QLineEdit(parent);
      edit->setAlignment(TextAlignment(spec.descriptionAttributes));
      if (spec.descriptionAttributes & dca::kPassword) edit->setEchoMode(QLineEdit::Password);
      edit->setReadOnly((spec.attributes & control_attr::ReadOnly) != 0);
      if (QValidator* validator = PictureValidator::Create(spec.picture, edit)) {
        edit->setValidator(validator);
      }
      const bool upper = (spec.descriptionAttributes & dca::kUpper) != 0;
      // textEdited fires only for the person's edits, not for setText. So the upper-casing below
      // does not call itself again. The cursor position is saved and put back, because setText
      // moves the cursor to the end.
      QObject::connect(edit, &QLineEdit::textEdited, edit, [input, number, edit, upper, self](QString text) {
        if (self->updating) return;
        if (upper && text != text.toUpper()) {
          const int cursor = edit->cursorPosition();
          text = text.toUpper();
          edit->setText(text);
          edit->setCursorPosition(cursor);
        }
        if (input.textEdited) input.textEdited(number, text);
      });
      widget = edit;
      break;
    }
    case KindNumber(ControlKind::Text): {
      auto* edit = new QPlainTextEdit(parent);
      edit->setReadOnly((spec.attributes & control_attr::ReadOnly) != 0);
      edit->setTabChangesFocus(true);
      // textChanged also fires for setPlainText, so the updating flag is what keeps
      // ApplyControlView's own changes from being reported.
      QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [input, number, edit, self] {
        if (!self->updating && input.textEdited) input.textEdited(number, edit->toPlainText());
      });
      widget = edit;
      break;
    }
    case KindNumber(ControlKind::Spin): {
      auto* spin = new QSpinBox(parent);
      // A range of 0..0 means no range: the spin then covers all int32 values. For example, 1..10
      // stays 1..10.
      const bool ranged = spec.rangeLow != 0 || spec.rangeHigh != 0;
      spin->setRange(ranged ? spec.rangeLow : INT32_MIN, ranged ? spec.rangeHigh : INT32_MAX);
      QObject::connect(spin, &QSpinBox::textChanged, spin, [input, number, self](const QString& text) {
        if (!self->updating && input.textEdited) input.textEdited(number, text);
      });
      widget = spin;
      break;
    }
    case KindNumber(ControlKind::Prompt): {
      auto* label = new QLabel(Text(spec.text), parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(TextAlignment(spec.descriptionAttributes));
      widget = label;
      break;
    }
    case KindNumber(ControlKind::String): {
      auto* label = new QLabel(Text(spec.text), parent);
      label->setTextFormat(Qt::PlainText);
      label->setTextInteractionFlags(Qt::NoTextInteraction);
      label->setAlignment(TextAlignment(spec.descriptionAttributes));
      // A string shows "&" as itself.
      label->setText(Text(spec.text));
      widget = label;
      break;
    }
    case KindNumber(ControlKind::Image): {
      // With no resource name, the view's text names a file that FileImage shows. ApplyControlView
      // feeds only FileImage widgets, so a resource picture never changes.
      if (spec.icon.empty()) {
        // No picture of the program's own: the control shows the file its text names.
        widget = new FileImage(parent, units);
        break;
      }
      auto* label = new QLabel(parent);
      const QPixmap picture = ResourcePixmap(spec.icon);
      if (!picture.isNull()) {
        label->setPixmap(picture);
        label->setScaledContents(true);
      } else {
        label->setFrameShape(QFrame::NoFrame);
      }
      widget = label;
      break;
    }
    case KindNumber(ControlKind::List): {
      ListControl::Callbacks callbacks;
      callbacks.rowChosen = [input, number](int32_t row) {
        if (input.rowChosen) input.rowChosen(number, row);
      };
      callbacks.scroll = [input, number](int32_t code, int32_t position) {
        if (input.scroll) input.scroll(number, code, position);
      };
      callbacks.columnsResized = [input, number](std::vector<int32_t> widths) {
        if (input.columnsResized) input.columnsResized(number, std::move(widths));
      };
      auto* list = new ListControl(spec.format, (spec.attributes & control_attr::Immediate) != 0,
                                   units, std::move(callbacks), parent);
      if (!(spec.attributes & control_attr::HScroll)) {
        list->View()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      }
      // Stored so that ApplyControlView and ShownText can reach the list's rows and columns
      // without casting.
      control.list = list;
      widget = list;
      break;
    }
    case KindNumber(ControlKind::Group): {
      auto* group = new QGroupBox(Text(spec.text), parent);
      widget = group;
      break;
    }
    case kOption: {
      auto* group = new QGroupBox(Text(spec.text), parent);
      widget = group;
      break;
    }
    case KindNumber(ControlKind::Sheet): {
      auto* tabs = new QTabWidget(parent);
      // A wizard's pages are switched only through the view's selectedRow, because the person has
      // no tab bar to click.
      if (spec.descriptionAttributes & dca::kWizard) tabs->tabBar()->hide();
      // Only the sheet number is passed; the new index is not.
      QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [input, number](int) {
        if (input.tabChanged) input.tabChanged(number);
      });
      widget = tabs;
      break;
    }
    case KindNumber(ControlKind::Tab): {
      // A page of its sheet; the window adds it to the sheet's tab row.
      widget = new QWidget(parent);
      // Mouse events pass through this page to whatever lies beneath it.
      widget->setAttribute(Qt::WA_TransparentForMouseEvents);
      break;
    }
    case KindNumber(ControlKind::Panel): {
      auto* frame = new QFrame(parent);
      if (spec.descriptionAttributes & dca::kLine) {
        // A height of 0 or DefaultCoordinate draws a horizontal line. Otherwise a width of 0 draws
        // a vertical one, and anything else draws a horizontal one. For example, 0×40 gives VLine,
        // while 100×0 and 100×20 give HLine.
        frame->setFrameShape(spec.rect.height == 0 || spec.rect.height == DefaultCoordinate
                                 ? QFrame::HLine
                                 : (spec.rect.width == 0 ? QFrame::VLine : QFrame::HLine));
        frame->setFrameShadow(QFrame::Sunken);
      } else if (spec.descriptionAttributes & dca::kBoxed) {
        frame->setFrameShape(QFrame::Box);
      } else if (spec.descriptionAttributes & dca::kBox) {
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Plain);
      } else {
        frame->setFrameShape(QFrame::NoFrame);
        // A panel without a frame paints its palette background.
        frame->setAutoFillBackground(true);
      }
      widget = frame;
      break;
    }
    case KindNumber(ControlKind::Progress): {
      auto* bar = new QProgressBar(parent);
      const bool ranged = spec.rangeLow != 0 || spec.rangeHigh != 0;
      // With no range set, the bar runs 0..100 and starts empty.
      bar->setRange(ranged ? spec.rangeLow : 0, ranged ? spec.rangeHigh : 100);
      bar->setValue(bar->minimum());
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
    case kCheck: {
      auto* box = new QCheckBox(Text(spec.text), parent);
      QObject::connect(box, &QCheckBox::clicked, box, [input, number, self](bool checked) {
        if (self->updating) return;
        // The new value "1" or "0" is sent before the click, so the value has already arrived when
        // the click is handled.
        if (input.textEdited) input.textEdited(number, checked ? QStringLiteral("1") : QStringLiteral("0"));
        if (input.clicked) input.clicked(number, 1);
      });
      widget = box;
      break;
    }
    case kRadio: {
      auto* radio = new QRadioButton(Text(spec.text), parent);
      radio->setAutoExclusive(false);  // the option's value is the engine's
      QObject::connect(radio, &QRadioButton::clicked, radio, [input, number, self] {
        if (self->updating) return;
        // A radio always reports "1". Unchecking the other radios is left to the views that
        // follow.
        if (input.textEdited) input.textEdited(number, QStringLiteral("1"));
        if (input.clicked) input.clicked(number, 1);
      });
      widget = radio;
      break;
    }
    case kCombo:
    case kDropList: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(KindNumber(spec.kind) == kCombo);
      QObject::connect(combo, &QComboBox::activated, combo, [input, number, self](int index) {
        // Qt's index starts at 0 and rows start at 1. For example, the third item, index 2, is
        // sent as row 3.
        if (!self->updating && input.rowChosen) input.rowChosen(number, index + 1);
      });
      widget = combo;
      break;
    }
    default: {
      // Report bands and unknown kinds show nothing on a window.
      widget = new QWidget(parent);
      widget->hide();
      break;
    }
  }
  control.widget = widget;
  // The label names the widget. Without one, control 12 is named "control12".
  widget->setObjectName(QString::fromStdString(spec.label.empty() ? "control" + std::to_string(number)
                                                                  : spec.label));
  widget->setProperty("mivoControl", number);
  widget->setGeometry(units.ToPixels(spec.rect, FallbackRect(spec.kind, units)));
  if (!spec.tip.empty()) widget->setToolTip(Text(spec.tip));
  widget->setAccessibleName(accessibleName);
  // Enabled and visible come from the spec here. Every ApplyControlView call replaces them with
  // the view's values.
  if (!TakesFocus(spec.kind)) widget->setFocusPolicy(Qt::NoFocus);
  widget->setEnabled(!(spec.attributes & control_attr::Disabled));
  widget->setVisible(!(spec.attributes & control_attr::Hidden));
}

void ApplyControlView(ShownControl& control, const ControlView& view) {
  // The view is stored even when the widget has already been deleted (the QPointer is null).
  control.view = view;
  QWidget* widget = control.widget;
  if (widget == nullptr) return;
  // While this is true, the signal handlers set up in CreateControlWidget report nothing. It is
  // cleared at the end of the function.
  control.updating = true;
  if (!view.tip.empty()) widget->setToolTip(Text(view.tip));
  const QString text = Text(view.text);
  switch (KindNumber(control.spec.kind)) {
    case KindNumber(ControlKind::Button):
      static_cast<QPushButton*>(widget)->setText(text);
      break;
    case KindNumber(ControlKind::Entry): {
      auto* edit = static_cast<QLineEdit*>(widget);
      const bool designedPassword = (control.spec.descriptionAttributes & dca::kPassword) != 0;
      // The entry is masked when either the view conceals it or its description marks it as a
      // password.
      edit->setEchoMode(view.concealed || designedPassword ? QLineEdit::Password : QLineEdit::Normal);
      SetSecretEntry(edit, view.secret);
      // Text is replaced only when it differs, so an unchanged view keeps the person's cursor.
      // With focus, the cursor is clamped: a cursor at 8 in a new 5-character text goes to 5.
      if (edit->text() != text) {
        const int cursor = edit->cursorPosition();
        edit->setText(text);
        if (edit->hasFocus()) edit->setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
      }
      break;
    }
    case KindNumber(ControlKind::Text): {
      auto* edit = static_cast<QPlainTextEdit*>(widget);
      // Comparing first avoids setPlainText resetting the cursor and the undo history when nothing
      // changed.
      if (edit->toPlainText() != text) edit->setPlainText(text);
      break;
    }
    case KindNumber(ControlKind::Spin): {
      auto* spin = static_cast<QSpinBox*>(widget);
      // QSpinBox clamps the value to its range, and unparsable text gives 0.
      spin->setValue(ToInt(view.text));
      break;
    }
    case KindNumber(ControlKind::Prompt):
    case KindNumber(ControlKind::String):
      static_cast<QLabel*>(widget)->setText(text);
      break;
    case KindNumber(ControlKind::Group):
    case kOption:
      static_cast<QGroupBox*>(widget)->setTitle(text);
      break;
    case KindNumber(ControlKind::List):
      if (control.list != nullptr) {
        // Empty widths leave the columns alone. Equal widths are not set again, so a width the
        // person dragged and the engine echoed back is not re-applied.
        if (!view.columnWidths.empty() && view.columnWidths != control.list->ColumnWidths()) {
          control.list->SetColumnWidths(view.columnWidths);
        }
        control.list->SetConcealedColumns(view.concealedColumns);
        control.list->SetRows(view.rows, view.selectedRow);
        control.list->SetThumb(view.thumb);
        control.list->SetScrollBarShown(view.scrollBar);
      }
      break;
    case KindNumber(ControlKind::Progress):
      static_cast<QProgressBar*>(widget)->setValue(ToInt(view.text));
      break;
    case KindNumber(ControlKind::Image):
      if (auto* image = dynamic_cast<FileImage*>(widget)) {
        image->Show(text, view.contentWidth, view.contentHeight);
      }
      break;
    case KindNumber(ControlKind::Panel):
      // A negative colour means none. Bytes are read as 0xBBGGRR; for example, 0x0000FF gives red
      // 255 and the name "#ff0000". With both colours negative, any earlier style sheet stays in
      // place.
      if (view.fillColour >= 0 || view.borderColour >= 0) {
        // Colours as 0xBBGGRR.
        auto css = [](int32_t colour) {
          return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF).name();
        };
        QString style = QStringLiteral("QFrame{");
        if (view.fillColour >= 0) style += QStringLiteral("background-color:%1;").arg(css(view.fillColour));
        if (view.borderColour >= 0) style += QStringLiteral("border:1px solid %1;").arg(css(view.borderColour));
        widget->setStyleSheet(style + QStringLiteral("}"));
      }
      break;
    case KindNumber(ControlKind::Sheet): {
      auto* tabs = static_cast<QTabWidget*>(widget);
      // The view's selectedRow starts at 1. Values outside 1..count leave the current tab
      // unchanged.
      if (view.selectedRow >= 1 && view.selectedRow <= tabs->count()) tabs->setCurrentIndex(view.selectedRow - 1);
      break;
    }
    case kCheck:
      static_cast<QCheckBox*>(widget)->setChecked(ToInt(view.text) != 0);
      break;
    case kRadio:
      static_cast<QRadioButton*>(widget)->setChecked(ToInt(view.text) != 0);
      break;
    case kCombo:
    case kDropList: {
      auto* combo = static_cast<QComboBox*>(widget);
      QStringList items;
      // Only each row's first cell, up to the first tab, becomes an item. For example, "Red\t1"
      // gives "Red"; a row without a tab is taken whole.
      for (const std::string& row : view.rows) items << Text(row.substr(0, row.find('\t')));
      QStringList current;
      for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
      // The items are rebuilt only when they differ, so an unchanged list keeps its current item
      // and popup state.
      if (current != items) {
        combo->clear();
        combo->addItems(items);
      }
      if (view.selectedRow >= 1) {
        combo->setCurrentIndex(view.selectedRow - 1);
      } else if (!combo->isEditable()) {
        combo->setCurrentIndex(-1);  // a value that is none of the rows
      }
      // An empty view text does not clear the person's typing in an editable combo.
      if (combo->isEditable() && combo->currentText() != text && !text.isEmpty()) combo->setEditText(text);
      break;
    }
    default:
      break;
  }
  widget->setEnabled(view.enabled);
  // A control on a tab that is not current stays hidden even if the view shows it.
  widget->setVisible(view.visible && !control.hiddenByTab);
  control.updating = false;
}

// Kinds not handled below, such as Image, Sheet, Tab and Panel, give an empty string, as does a
// deleted widget.
QString ShownText(const ShownControl& control) {
  QWidget* widget = control.widget;
  if (widget == nullptr) return {};
  switch (KindNumber(control.spec.kind)) {
    case KindNumber(ControlKind::Button): return static_cast<QPushButton*>(widget)->text();
    case KindNumber(ControlKind::Entry): return static_cast<QLineEdit*>(widget)->text();
    case KindNumber(ControlKind::Text): return static_cast<QPlainTextEdit*>(widget)->toPlainText();
    case KindNumber(ControlKind::Spin): return static_cast<QSpinBox*>(widget)->text();
    case KindNumber(ControlKind::Prompt):
    case KindNumber(ControlKind::String): return static_cast<QLabel*>(widget)->text();
    case KindNumber(ControlKind::Group):
    case kOption: return static_cast<QGroupBox*>(widget)->title();
    case KindNumber(ControlKind::Progress):
      return QString::number(static_cast<QProgressBar*>(widget)->value());
    case KindNumber(ControlKind::List): {
      if (control.list == nullptr) return {};
      // Rows count from 1 and 0 means none. For example, row 2 gives the cells of index 1 joined
      // by tabs, such as "A\tB".
      const int row = control.list->SelectedRow();
      if (row == 0) return {};
      QStringList cells;
      for (int c = 0; c < control.list->ColumnCount(); ++c) cells << control.list->CellText(row - 1, c);
      return cells.join(u'\t');
    }
    case kCheck: return static_cast<QCheckBox*>(widget)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    case kRadio: return static_cast<QRadioButton*>(widget)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    case kCombo:
    case kDropList: return static_cast<QComboBox*>(widget)->currentText();
    default: return {};
  }
}

}  // namespace mivo::qt
