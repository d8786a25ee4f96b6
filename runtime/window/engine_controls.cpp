// The window engine: controls made at run time (an editor laid over a list cell), a list's
// scroll bar and column widths, an image's drawn size, a box's colours, the status bar.
#include "runtime/window/engine_internal.h"

namespace mivo {

// The new number is one above the highest existing number, or 1 for a window without controls:
// controls 1, 2 and 7 give 8. A freed number is reused only when no higher one remains. The
// backend is told only while the window is alive.
int WindowEngine::CreateControl(ControlSpec spec) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return 0;
  int number = 1;
  for (const auto& [existing, c] : w->controls) number = std::max(number, existing + 1);
  spec.number = number;
  ControlState c;
  c.spec = spec;
  c.text = spec.text;
  c.enabled = (spec.attributes & control_attr::Disabled) == 0;
  c.visible = (spec.attributes & control_attr::Hidden) == 0;
  // created marks the control as one DestroyControl may remove.
  c.completionMarked = false;  // not part of the designed form's completion check
  c.created = true;
  ControlState& placed = w->controls[number] = std::move(c);
  if (w->alive) impl_->backend.AddControl(w->handle, spec, impl_->View(placed));
  return number;
}

// Only controls made by CreateControl are removed; designed controls and unknown numbers are left
// as they are.
void WindowEngine::DestroyControl(int control) {
  WindowState* w = impl_->CallerTop();
  ControlState* c = impl_->FindControl(w, control);
  if (c == nullptr || !c->created) return;
  const int32_t parent = c->spec.parent;
  // The control is erased before the search below, so it cannot be chosen as the next focus.
  w->controls.erase(control);
  if (w->alive) impl_->backend.RemoveControl(w->handle, control);
  auto focusable = [&](int number) {
    ControlState* other = impl_->FindControl(w, number);
    return other != nullptr && other->enabled && other->visible && IsFocusable(other->spec.kind);
  };
  // If the removed control held either focus or was being selected, both focuses move to its
  // parent when that can take focus. Otherwise they move to the first positive-numbered control
  // met in w->controls that is enabled, visible and focusable, or to 0 when there is none.
  if (w->focus == control || w->inputFocus == control || w->selecting == control) {
    int next = 0;
    if (parent != 0 && focusable(parent)) next = parent;
    for (const auto& [number, other] : w->controls) {
      if (next == 0 && number > 0 && focusable(number)) next = number;
    }
    w->focus = next;
    w->inputFocus = next;
    if (w->selecting == control) w->selecting = 0;
    if (w->alive && next != 0) impl_->backend.SetFocus(w->handle, next);
  }
}

// Like each setter below, this redraws through Show only when the value really changes, so
// repeating a value sends nothing to the display.
void WindowEngine::ShowScrollBar(int control, bool shown) {
  if (ControlState* c = impl_->CallerControl(control); c != nullptr && c->scrollBar != shown) {
    c->scrollBar = shown;
    impl_->Show(impl_->CallerTop(), *c);
  }
}

bool WindowEngine::ScrollBarShown(int control) const {
  ControlState* c = impl_->CallerControl(control);
  return c != nullptr && c->scrollBar;
}

void WindowEngine::SetColumnWidths(int control, std::vector<int32_t> widths) {
  if (ControlState* c = impl_->CallerControl(control); c != nullptr && c->columnWidths != widths) {
    c->columnWidths = std::move(widths);
    impl_->Show(impl_->CallerTop(), *c);
  }
}

std::vector<int32_t> WindowEngine::ColumnWidths(int control) const {
  ControlState* c = impl_->CallerControl(control);
  // An unknown control and a list still on its designed widths both give an empty vector.
  return c == nullptr ? std::vector<int32_t>{} : c->columnWidths;
}

void WindowEngine::SetContentSize(int control, int32_t width, int32_t height) {
  ControlState* c = impl_->CallerControl(control);
  if (c == nullptr || (c->contentWidth == width && c->contentHeight == height)) return;
  c->contentWidth = width;
  c->contentHeight = height;
  impl_->Show(impl_->CallerTop(), *c);
}

void WindowEngine::SetBoxColours(int control, int32_t fill, int32_t border) {
  ControlState* c = impl_->CallerControl(control);
  if (c == nullptr || (c->fillColour == fill && c->borderColour == border)) return;
  c->fillColour = fill;
  c->borderColour = border;
  impl_->Show(impl_->CallerTop(), *c);
}

void WindowEngine::SetStatusText(int zone, const std::string& text) {
  WindowState* w = impl_->CallerTop();
  // Zones start at 1, and lower zones are ignored. An unchanged text is not resent. The text is
  // stored even while the window is not alive, so StatusText reads it back.
  if (w == nullptr || zone < 1) return;
  auto it = w->statusTexts.find(zone);
  if (it != w->statusTexts.end() && it->second == text) return;
  w->statusTexts[zone] = text;
  if (w->alive) impl_->backend.SetStatusText(w->handle, zone, text);
}

std::string WindowEngine::StatusText(int zone) const {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return {};
  auto it = w->statusTexts.find(zone);
  // Empty for a zone never set, and also without a top window.
  return it == w->statusTexts.end() ? std::string() : it->second;
}

}  // namespace mivo
