// The model of a compiled window or report description: a structure (window, application
// frame or report) with its font, menus, tool bar, status bar, timer, colours and paper, and
// the tree of its controls and report bands, each with its number, geometry in dialog units
// (report units for reports), texts and kind-specific fields.
//
// LoadStructure finds a structure in the program's resources by module and structure name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

struct ResourceModule;

// The description model keeps its own names apart from the engine's window model
// (window_model.h), which the description builder fills from it.
namespace desc {

// A position or size that the description leaves to the engine's default.
constexpr int32_t kDescNotGiven = INT32_MIN;

enum class StructureKind : uint8_t { Window = 25, Report = 26 };

enum class ControlKind : uint8_t {
  String = 2,
  Image = 3,
  Check = 4,
  Radio = 5,
  Option = 6,
  Combo = 7,
  Entry = 8,
  Button = 9,
  Prompt = 10,
  DropList = 11,
  Group = 13,
  List = 14,
  Spin = 16,
  Text = 17,
  PageHeader = 27,
  PageFooter = 28,
  Form = 29,
  Detail = 31,
  Progress = 35,
  Sheet = 37,
  Tab = 38,
  Panel = 39,
};

bool IsKnownControlKind(uint8_t kind);
bool IsReportBand(ControlKind kind);

// Attribute bits of windows, application frames and reports (first attribute word).
namespace window_attr {
constexpr uint32_t kSystemMenu = 1u << 0;
constexpr uint32_t kGray = 1u << 1;
constexpr uint32_t kResizable = 1u << 2;
constexpr uint32_t kMaximizeBox = 1u << 3;
constexpr uint32_t kMinimizeBox = 1u << 4;
constexpr uint32_t kMdi = 1u << 5;
constexpr uint32_t kModal = 1u << 6;
constexpr uint32_t kCenter = 1u << 7;
constexpr uint32_t kDoubleFrame = 1u << 8;
constexpr uint32_t kNoFrame = 1u << 9;
constexpr uint32_t kMaximized = 1u << 10;
constexpr uint32_t kImm = 1u << 11;
constexpr uint32_t kApplication = 1u << 12;
constexpr uint32_t kHidden = 1u << 13;
constexpr uint32_t kMinimized = 1u << 14;
constexpr uint32_t kTiledWallpaper = 1u << 15;
}  // namespace window_attr

// Second attribute word of a report.
namespace report_attr {
constexpr uint32_t kPreview = 1u << 0;
}

// Attribute bits of controls, bands and menu items (first attribute word).
namespace control_attr {
constexpr uint32_t kVScroll = 1u << 0;
constexpr uint32_t kHScroll = 1u << 1;
constexpr uint32_t kDisabled = 1u << 2;
constexpr uint32_t kHidden = 1u << 3;
constexpr uint32_t kReadOnly = 1u << 4;
constexpr uint32_t kRequired = 1u << 5;  // checked when the window completes (accept all)
constexpr uint32_t kSkip = 1u << 6;
constexpr uint32_t kTransparent = 1u << 7;
constexpr uint32_t kFull = 1u << 8;
constexpr uint32_t kFlat = 1u << 9;
constexpr uint32_t kBoxed = 1u << 10;
constexpr uint32_t kImm = 1u << 11;
constexpr uint32_t kAlignMask = 3u << 12;  // 0 left, 1 right, 2 centre, 3 decimal
constexpr uint32_t kAlignRight = 1u << 12;
constexpr uint32_t kAlignCenter = 2u << 12;
constexpr uint32_t kAlignDecimal = 3u << 12;
constexpr uint32_t kUpper = 1u << 14;
constexpr uint32_t kPassword = 1u << 15;
constexpr uint32_t kPrintAcross = 1u << 16;  // bands: the next band goes to the right
constexpr uint32_t kTogether = 1u << 17;     // bands: never divided over two pages
constexpr uint32_t kPageBefore = 1u << 18;
constexpr uint32_t kPageAfter = 1u << 19;
constexpr uint32_t kAbsolute = 1u << 20;  // bands: printed at their own position
constexpr uint32_t kMultiSelect = 1u << 21;
constexpr uint32_t kDrop = 1u << 22;
constexpr uint32_t kWizard = 1u << 23;  // sheets: no tab row
constexpr uint32_t kSpread = 1u << 24;  // sheets: tabs spread over the width
constexpr uint32_t kLine = 1u << 25;    // panels: drawn as a line
constexpr uint32_t kBox = 1u << 26;     // panels: drawn as a box
constexpr uint32_t kChecked = 1u << 27; // menu items and check boxes
constexpr uint32_t kPageNumber = 1u << 28;  // report strings: show the page number
}  // namespace control_attr

// Standard actions of buttons and menu items, carried out by the engine.
enum class StandardAction : int32_t {
  None = 0,
  Close = 1,
  PrintSetup = 2,
  Cut = 3,
  Copy = 4,
  Paste = 5,
  Clear = 6,
  Undo = 7,
  TileWindow = 8,
  CascadeWindow = 9,
  ArrangeIcons = 10,
  Help = 11,
};

struct FontDesc {
  std::string typeface;
  int32_t size = 0;      // points
  int32_t colour = -1;   // -1 = default
  int32_t weight = -1;   // -1 = default, 400 normal, 700 bold
};

// The value a control shows: a field type code and its size in bytes.
struct ValueTypeDesc {
  uint8_t typeCode = 0;
  uint16_t size = 0;
};

struct ControlDesc {
  ControlKind kind = ControlKind::String;
  uint32_t attributes = 0;
  uint32_t attributes2 = 0;
  int32_t number = 0;
  std::string label;  // with its leading "?" ("?OK"); empty when unlabelled
  int32_t x = kDescNotGiven;
  int32_t y = kDescNotGiven;
  int32_t width = kDescNotGiven;
  int32_t height = kDescNotGiven;
  std::optional<ValueTypeDesc> valueType;
  std::string text;     // text, caption or tab title
  std::string tip;
  std::string picture;  // with its leading "@" ("@s20"); empty = none
  std::string format;   // list, combo and drop list format string
  std::string icon;
  std::string image;
  std::string use;      // the variable the control shows ("DAT:COMPANY")
  std::string from;     // the queue a list, combo or drop list shows
  std::string message;  // status-bar message while the control has the focus
  std::string value;    // radio: the value it stands for
  bool isDefault = false;  // button: pressed by Enter
  std::optional<FontDesc> font;
  int32_t textColour = -1;
  int32_t backgroundColour = -1;
  int32_t rangeLow = 0;
  int32_t rangeHigh = 0;
  int32_t step = 0;
  int32_t key = 0;  // hot key code, 0 = none
  StandardAction standardAction = StandardAction::None;
  std::vector<ControlDesc> children;  // nested in a group, option, sheet, tab or band
};

enum class MenuItemKind : uint8_t { Menu = 1, Item = 2, Separator = 3 };

struct MenuItemDesc {
  MenuItemKind kind = MenuItemKind::Item;
  uint32_t attributes = 0;
  int32_t number = 0;  // -1, -2 ... in declaration order
  std::string label;
  std::string text;
  std::string message;
  int32_t key = 0;
  StandardAction standardAction = StandardAction::None;
  std::vector<MenuItemDesc> children;  // the entries of a menu
};

struct ToolBarDesc {
  int32_t x = kDescNotGiven;
  int32_t y = kDescNotGiven;
  int32_t width = kDescNotGiven;
  int32_t height = kDescNotGiven;
  std::vector<ControlDesc> controls;
};

enum class ReportUnit : int32_t { ThousandthsOfInch = 0, TenthsOfMillimetre = 1, Points = 2 };

struct PaperDesc {
  ReportUnit unit = ReportUnit::ThousandthsOfInch;
  int32_t paperCode = 0;  // 0 = custom size, 1 = letter, 5 = legal, 9 = A4
  int32_t width = 0;      // in the report's unit; 0 = the printer's
  int32_t height = 0;
  bool landscape = false;
};

struct StructureDesc {
  StructureKind kind = StructureKind::Window;
  uint32_t attributes = 0;
  uint32_t attributes2 = 0;
  int32_t x = kDescNotGiven;
  int32_t y = kDescNotGiven;
  int32_t width = kDescNotGiven;
  int32_t height = kDescNotGiven;
  std::string name;  // "P1$QuickWindow"
  std::string title;
  std::optional<FontDesc> font;  // none = system font
  std::string icon;
  std::vector<MenuItemDesc> menuBar;
  std::optional<ToolBarDesc> toolBar;
  std::vector<int32_t> statusZones;  // widths of the status bar's zones, -1 = the rest
  int32_t timer = 0;                 // hundredths of a second, 0 = no timer
  int32_t textColour = -1;
  int32_t backgroundColour = -1;
  std::optional<PaperDesc> paper;  // reports
  std::vector<ControlDesc> controls;

  bool IsApplication() const { return (attributes & window_attr::kApplication) != 0; }
  bool IsReport() const { return kind == StructureKind::Report; }
};

// "mivo$mivo003" -> "MIVO003_RSC", "abreport" -> "ABREPORT_RSC".
std::string DescriptionResourceName(std::string_view moduleName);

// The module name stored at the start of a description resource; false when it has none.
bool DescriptionModuleName(std::span<const unsigned char> resource, std::string* name);

// Parses the structure `structureName` out of a whole description resource (module name and
// body). Returns false, with a reason in `error`, when the structure is absent or the
// description is malformed; never reads outside `resource`.
bool ParseDescription(std::span<const unsigned char> resource, std::string_view structureName,
                      StructureDesc* out, std::string* error = nullptr);

// The names of all structures of a description resource, in chain order.
bool ListDescriptionStructures(std::span<const unsigned char> resource,
                               std::vector<std::string>* names, std::string* error = nullptr);

// A structure found by LoadStructure, with the module it came from (for its icons and
// images) and the module's body (two leading bytes, then the body, so that offsets index it).
struct LoadedStructure {
  const ResourceModule* module = nullptr;
  std::string moduleName;
  std::shared_ptr<const std::vector<unsigned char>> body;
  StructureDesc structure;
};

// Finds the structure in the program's resources: the program's own module first, then the
// further modules. Returns null when no module has it (the open then fails).
std::unique_ptr<LoadedStructure> LoadStructure(std::string_view moduleName,
                                               std::string_view structureName);

}  // namespace desc

using desc::LoadStructure;

}  // namespace mivo
