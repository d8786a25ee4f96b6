// The model of a window as the description loader builds it and the engine opens it.
//
// A WindowSpec is plain data: the structure's attributes, rectangle, title, font, its controls
// (flat, in control-number order; a nested control names its group, sheet or tab as parent),
// its menu items (negative numbers) and its timer. Positions and sizes are in dialog units;
// DefaultCoordinate (0x80000000) means "not given, the engine's default applies".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivo {

constexpr int32_t DefaultCoordinate = INT32_MIN;  // 0x80000000 in the descriptions

struct Rect {
  int32_t x = DefaultCoordinate;
  int32_t y = DefaultCoordinate;
  int32_t width = DefaultCoordinate;
  int32_t height = DefaultCoordinate;
};

struct FontSpec {
  std::string typeface;  // empty = system font
  int32_t points = 0;
  int32_t color = -1;    // -1 = default
  int32_t weight = -1;   // -1 = default; 400 = normal, 700 = bold
};

// The value a control shows: a field type code and its size in bytes (0/0 = none).
struct ValueType {
  uint8_t typeCode = 0;
  uint16_t size = 0;
};

// Control kinds, numbered as in the compiled descriptions.
enum class ControlKind : uint8_t {
  String = 2,
  Image = 3,
  Check = 4,
  Combo = 7,       // a drop list whose text can also be typed
  Entry = 8,
  Button = 9,
  Prompt = 10,
  DropList = 11,   // a value chosen from the rows of a list that drops down
  Group = 13,
  List = 14,
  Spin = 16,
  Text = 17,
  ReportHeader = 27,
  ReportFooter = 28,
  ReportDetail = 31,
  Progress = 35,
  Sheet = 37,
  Tab = 38,
  Panel = 39,
};

// Attribute bits of a control (first attribute word).
namespace control_attr {
constexpr uint32_t Disabled = 1u << 0;
constexpr uint32_t Hidden = 1u << 1;
constexpr uint32_t Required = 1u << 2;     // completion check fails while the value is blank
constexpr uint32_t ReadOnly = 1u << 3;
constexpr uint32_t Skip = 1u << 4;         // Tab does not stop on it
constexpr uint32_t VScroll = 1u << 5;
constexpr uint32_t HScroll = 1u << 6;
constexpr uint32_t Default = 1u << 7;      // default button (Enter presses it)
constexpr uint32_t Immediate = 1u << 11;   // IMM: a list posts its own navigation events
}  // namespace control_attr

// Attribute bits of a window (first attribute word).
namespace window_attr {
constexpr uint32_t Application = 1u << 0;  // the MDI application frame
constexpr uint32_t Mdi = 1u << 1;          // an MDI child of the frame
constexpr uint32_t Modal = 1u << 2;
constexpr uint32_t Resizable = 1u << 3;
constexpr uint32_t Maximized = 1u << 4;
constexpr uint32_t Iconized = 1u << 5;     // opened minimised
constexpr uint32_t Immediate = 1u << 11;   // 2048: post Sized right behind OpenWindow
}  // namespace window_attr

struct ControlSpec {
  ControlKind kind = ControlKind::String;
  int32_t number = 0;          // 1, 2, 3 ... in declaration order
  int32_t parent = 0;          // the group, sheet or tab it is nested in; 0 = the window
  uint32_t attributes = 0;     // control_attr bits
  uint32_t moreAttributes = 0;
  std::string label;           // "?OK", "?BROWSE:1"; empty for unlabelled controls
  Rect rect;
  std::string text;            // caption, prompt or string text
  std::string tip;
  std::string picture;         // without the leading "@": "s255", "n5"
  std::string format;          // list format string
  std::string icon;
  ValueType valueType;
  // What the display needs beyond the engine's own state.
  std::string message;              // status-bar text while the control has the focus
  int32_t standardAction = 0;       // desc::StandardAction carried out by the display
  uint32_t descriptionAttributes = 0;  // the description's attribute word (alignment, style)
  int32_t rangeLow = 0;             // progress and spin range
  int32_t rangeHigh = 0;
};

struct MenuItemSpec {
  int32_t number = 0;          // negative: -1, -2 ...
  int32_t parent = 0;          // the menu it belongs to (0 = the menu bar)
  std::string text;            // "&File"; empty for a separator
  int32_t shortcut = 0;        // a key code, 0 = none
  bool separator = false;
  bool disabled = false;
  bool checked = false;
  std::string message;         // status-bar text while the item is under the mouse
  int32_t standardAction = 0;  // desc::StandardAction carried out by the display
};

struct WindowSpec {
  std::string name;            // "P1$WINDOW"
  uint32_t attributes = 0;     // window_attr bits
  uint32_t moreAttributes = 0;
  Rect rect;
  std::string title;
  FontSpec font;
  std::string icon;
  int32_t timer = 0;           // hundredths of a second; 0 = no timer
  std::vector<ControlSpec> controls;
  std::vector<MenuItemSpec> menu;
  std::vector<int32_t> statusZones;    // widths of the status bar's zones, -1 = the rest
  uint32_t descriptionAttributes = 0;  // the description's attribute word (frame, centre)
};

}  // namespace mivo
