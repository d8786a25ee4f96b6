// From the description model to the engine's WindowSpec.
#include "runtime/window/description_builder.h"

namespace mivo {

namespace {

namespace dc = desc::control_attr;
namespace dw = desc::window_attr;

// Copies only the description bits that have an engine flag; alignment, band, sheet and panel bits
// are not mapped here and reach the engine only through the whole word in descriptionAttributes.
// The default-button flag comes from isDefault, not from an attribute bit.
uint32_t EngineControlAttributes(const desc::ControlDesc& c) {
  uint32_t out = 0;
  if (c.attributes & dc::kDisabled) out |= control_attr::Disabled;
  if (c.attributes & dc::kHidden) out |= control_attr::Hidden;
  if (c.attributes & dc::kRequired) out |= control_attr::Required;
  if (c.attributes & dc::kReadOnly) out |= control_attr::ReadOnly;
  if (c.attributes & dc::kSkip) out |= control_attr::Skip;
  if (c.attributes & dc::kVScroll) out |= control_attr::VScroll;
  if (c.attributes & dc::kHScroll) out |= control_attr::HScroll;
  if (c.attributes & dc::kImm) out |= control_attr::Immediate;
  if (c.isDefault) out |= control_attr::Default;
  return out;
}

// The description's kMinimized becomes the engine's Iconized; unmapped bits such as kCenter or
// kHidden stay only in descriptionAttributes.
uint32_t EngineWindowAttributes(const desc::StructureDesc& s) {
  uint32_t out = 0;
  if (s.attributes & dw::kApplication) out |= window_attr::Application;
  if (s.attributes & dw::kMdi) out |= window_attr::Mdi;
  if (s.attributes & dw::kModal) out |= window_attr::Modal;
  if (s.attributes & dw::kResizable) out |= window_attr::Resizable;
  if (s.attributes & dw::kMaximized) out |= window_attr::Maximized;
  if (s.attributes & dw::kMinimized) out |= window_attr::Iconized;
  if (s.attributes & dw::kImm) out |= window_attr::Immediate;
  return out;
}

// Removes one leading "@": "@s20" gives "s20", and a picture without it passes unchanged.
std::string WithoutAt(const std::string& picture) {
  return !picture.empty() && picture[0] == '@' ? picture.substr(1) : picture;
}

// Flattens the control tree depth first into spec->controls: each control is pushed before its own
// children, and the children carry its number as parent, so a parent always precedes its nested
// controls; top-level controls get parent 0.
void AddControls(const std::vector<desc::ControlDesc>& controls, int32_t parent, WindowSpec* spec) {
  for (const desc::ControlDesc& c : controls) {
    ControlSpec control;
    control.kind = static_cast<ControlKind>(c.kind);
    control.number = c.number;
    control.parent = parent;
    control.attributes = EngineControlAttributes(c);
    control.moreAttributes = c.attributes2;
    control.label = c.label;
    control.rect = Rect{c.x, c.y, c.width, c.height};
    control.text = c.text;
    control.tip = c.tip;
    control.picture = WithoutAt(c.picture);
    control.format = c.format;
    // An image control keeps its picture name in image, so that name goes to icon when no icon is
    // given.
    control.icon = c.icon.empty() ? c.image : c.icon;
    if (c.valueType) control.valueType = ValueType{c.valueType->typeCode, c.valueType->size};
    control.message = c.message;
    control.standardAction = static_cast<int32_t>(c.standardAction);
    control.descriptionAttributes = c.attributes;
    control.rangeLow = c.rangeLow;
    control.rangeHigh = c.rangeHigh;
    spec->controls.push_back(std::move(control));
    AddControls(c.children, c.number, spec);
  }
}

// Flattens the menu tree the same way: each entry precedes its children, which carry the menu's
// number as parent; bar entries get parent 0.
void AddMenu(const std::vector<desc::MenuItemDesc>& items, int32_t parent, WindowSpec* spec) {
  for (const desc::MenuItemDesc& item : items) {
    MenuItemSpec entry;
    entry.number = item.number;
    entry.parent = parent;
    entry.separator = item.kind == desc::MenuItemKind::Separator;
    // A separator carries no text even when the description gives one.
    entry.text = entry.separator ? std::string() : item.text;
    entry.shortcut = item.key;
    entry.disabled = (item.attributes & dc::kDisabled) != 0;
    entry.checked = (item.attributes & dc::kChecked) != 0;
    entry.message = item.message;
    entry.standardAction = static_cast<int32_t>(item.standardAction);
    spec->menu.push_back(std::move(entry));
    AddMenu(item.children, item.number, spec);
  }
}

}  // namespace

WindowSpec BuildWindowSpec(const desc::StructureDesc& s) {
  WindowSpec spec;
  spec.name = s.name;
  spec.attributes = EngineWindowAttributes(s);
  spec.moreAttributes = s.attributes2;
  // Positions and sizes pass unchanged, kDescNotGiven included, and stay in dialog units.
  spec.rect = Rect{s.x, s.y, s.width, s.height};
  spec.title = s.title;
  if (s.font) spec.font = FontSpec{s.font->typeface, s.font->size, s.font->colour, s.font->weight};
  spec.icon = s.icon;
  spec.timer = s.timer;
  spec.statusZones = s.statusZones;
  spec.descriptionAttributes = s.attributes;
  // Tool bar controls are added first and with parent 0, so in the flat list they stand before the
  // window's controls and share their top-level parent.
  if (s.toolBar) AddControls(s.toolBar->controls, 0, &spec);
  AddControls(s.controls, 0, &spec);
  AddMenu(s.menuBar, 0, &spec);
  return spec;
}

}  // namespace mivo
