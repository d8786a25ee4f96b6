// The widget of each control kind, built from its ControlSpec, and how a ControlView (what
// the engine says the control shows) is put on it. Person's actions come out through
// ControlInput; nothing here talks to the engine directly.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "runtime/window/display_backend.h"

namespace mivo::qt {

class DialogUnits;
class ListControl;

struct ControlInput {
  std::function<void(int32_t control, const QString& text)> textEdited;
  std::function<void(int32_t control, int32_t mouseKey)> clicked;
  std::function<void(int32_t control, int32_t row)> rowChosen;
  std::function<void(int32_t control, int32_t code, int32_t position)> scroll;
  std::function<void(int32_t sheet)> tabChanged;
  std::function<void(int32_t list, std::vector<int32_t> widths)> columnsResized;
};

struct ShownControl {
  ControlSpec spec;
  QPointer<QWidget> widget;
  QPointer<ListControl> list;
  ControlView view;
  bool hiddenByTab = false;  // on a tab that is not the sheet's current one
  bool updating = false;     // a ControlView is being applied: signals are not the person's
};

// Creates the control's widget as a child of `parent`, placed by its dialog-unit rectangle.
// `accessibleName` is the name screen readers announce.
void CreateControlWidget(ShownControl& control, const DialogUnits& units, QWidget* parent,
                         const ControlInput& input, const QString& accessibleName);

// Shows what the engine says the control shows.
void ApplyControlView(ShownControl& control, const ControlView& view);

// The text the control shows now (entry contents, caption, the selected row's cells).
QString ShownText(const ShownControl& control);

// Whether the control's kind takes the keyboard focus.
bool TakesFocus(ControlKind kind);

// The caption without "&" mnemonic markers ("&&" stays one "&").
QString WithoutMnemonic(const QString& text);

}  // namespace mivo::qt
