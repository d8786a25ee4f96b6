// Byte layout of a compiled description resource, shared by the loader and the description
// builder. A resource is the module name (NUL-terminated) followed by the body; offsets
// count from two bytes before the body, so offset 2 is the body's first byte and 0 is none.
// Integers are little-endian, 32-bit signed unless noted, unaligned.
#pragma once

#include <cstdint>

namespace mivo::desc_layout {

constexpr char kResourceType[] = "DABDUMP";
constexpr uint16_t kLanguage = 1033;
constexpr uint32_t kBodyBase = 2;        // offset of the body's first byte
constexpr uint32_t kFirstStructure = 2;  // where the offset of the first structure lies

// Structure record.
constexpr uint32_t kStructKind = 0;  // 1 byte
constexpr uint32_t kStructNext = 1;
constexpr uint32_t kStructAttributes = 5;
constexpr uint32_t kStructAttributes2 = 9;
constexpr uint32_t kStructX = 13;  // then y, width, height
constexpr uint32_t kStructFirstControl = 29;
constexpr uint32_t kStructName = 33;
constexpr uint32_t kStructFont = 37;
constexpr uint32_t kStructTitle = 41;
constexpr uint32_t kStructIcon = 45;        // offset of the icon's name
constexpr uint32_t kStructMenuBar = 49;     // offset of the first menu record
constexpr uint32_t kStructToolBar = 53;     // offset of the tool bar record
constexpr uint32_t kStructStatusBar = 57;   // offset of the status bar record
constexpr uint32_t kStructTimer = 61;       // hundredths of a second
constexpr uint32_t kStructTextColour = 65;  // -1 default
constexpr uint32_t kStructBackColour = 69;  // -1 default
constexpr uint32_t kStructPaper = 73;       // offset of the paper record (reports)
constexpr uint32_t kStructSize = 77;

// Font record.
constexpr uint32_t kFontFace = 0;
constexpr uint32_t kFontSize = 4;
constexpr uint32_t kFontColour = 8;
constexpr uint32_t kFontWeight = 12;
constexpr uint32_t kFontRecordSize = 16;  // the typeface name follows

// Control record, common part.
constexpr uint32_t kControlKind = 0;  // 1 byte
constexpr uint32_t kControlNext = 1;
constexpr uint32_t kControlAttributes = 5;
constexpr uint32_t kControlAttributes2 = 9;
constexpr uint32_t kControlNumber = 13;
constexpr uint32_t kControlLabel = 17;

// Positions of a kind's own fields; 0 = the kind has no such slot. `rect` holds x, y, width,
// height in a row. Values without a slot of their own go to the extension list.
struct ControlLayout {
  uint8_t kind;
  uint8_t valueType;  // offset of the value-type record
  uint8_t rect;
  uint8_t format;     // offset of the format string
  uint8_t text;       // offset of the text or caption
  uint8_t tip;
  uint8_t picture;    // offset of the picture, stored without its "@"
  uint8_t icon;
  uint8_t image;
  uint8_t isDefault;  // 4 bytes, 1 for the default button
  uint8_t children;   // offset of the first nested control (or tab)
  uint8_t extension;  // offset of the extension list
  uint8_t size;       // the record's size
};

// kind, valueType, rect, format, text, tip, picture, icon, image, isDefault, children,
// extension, size
constexpr ControlLayout kControlLayouts[] = {
    {2, 0, 21, 0, 41, 0, 0, 0, 0, 0, 0, 37, 45},     // string
    {3, 0, 21, 0, 0, 0, 0, 0, 37, 0, 0, 41, 45},     // image
    {4, 0, 21, 0, 41, 0, 0, 0, 0, 0, 0, 37, 45},     // check box
    {5, 0, 21, 0, 41, 0, 0, 0, 0, 0, 0, 37, 45},     // radio button
    {6, 0, 21, 0, 69, 0, 0, 0, 0, 0, 73, 37, 77},    // option group
    {7, 21, 29, 25, 0, 45, 0, 0, 0, 0, 0, 49, 53},   // combo box
    {8, 21, 25, 0, 0, 41, 73, 0, 0, 0, 0, 45, 77},   // entry
    {9, 0, 21, 0, 69, 37, 0, 73, 0, 89, 0, 41, 93},  // button
    {10, 0, 21, 0, 41, 0, 0, 0, 0, 0, 0, 37, 45},    // prompt
    {11, 21, 29, 25, 0, 45, 0, 0, 0, 0, 0, 49, 53},  // drop list
    {13, 0, 21, 0, 69, 0, 0, 0, 0, 0, 73, 37, 77},   // group
    {14, 21, 29, 25, 0, 45, 0, 0, 0, 0, 0, 49, 53},  // list box
    {16, 21, 25, 0, 0, 41, 73, 0, 0, 0, 0, 45, 77},  // spin box
    {17, 21, 25, 0, 0, 0, 0, 0, 0, 0, 0, 41, 45},    // text
    {27, 0, 21, 0, 0, 0, 0, 0, 0, 0, 37, 41, 45},    // page header band
    {28, 0, 21, 0, 0, 0, 0, 0, 0, 0, 37, 41, 45},    // page footer band
    {29, 0, 21, 0, 0, 0, 0, 0, 0, 0, 37, 41, 45},    // page form band
    {31, 0, 21, 0, 0, 0, 0, 0, 0, 0, 37, 41, 45},    // detail band
    {35, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0, 37, 41},     // progress bar
    {37, 21, 25, 0, 0, 0, 0, 0, 0, 0, 77, 41, 81},   // sheet
    {38, 0, 0, 0, 21, 0, 0, 0, 0, 0, 25, 29, 33},    // tab
    {39, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0, 37, 41},     // panel, box or line
};

inline const ControlLayout* FindControlLayout(uint8_t kind) {
  for (const ControlLayout& layout : kControlLayouts) {
    if (layout.kind == kind) return &layout;
  }
  return nullptr;
}

// Value-type record: type code (1 byte), size (16-bit).
constexpr uint32_t kValueTypeSize = 3;

// Extension list: entries of a 1-byte tag and a 4-byte value, ended by tag 0. String values
// are offsets of NUL-terminated texts.
enum ExtensionTag : uint8_t {
  kExtEnd = 0,
  kExtUse = 1,          // text
  kExtMessage = 2,      // text
  kExtFont = 3,         // offset of a font record
  kExtTextColour = 4,
  kExtBackColour = 5,
  kExtPicture = 6,      // text, without "@"
  kExtTip = 7,          // text
  kExtText = 8,         // text
  kExtIcon = 9,         // text
  kExtFrom = 10,        // text
  kExtValue = 11,       // text
  kExtRangeLow = 12,
  kExtRangeHigh = 13,
  kExtStep = 14,
  kExtKey = 15,
  kExtStandardAction = 16,
  kExtFormat = 17,      // text
  kExtImage = 18,       // text
};
constexpr uint32_t kExtensionEntrySize = 5;

inline bool IsTextExtension(uint8_t tag) {
  switch (tag) {
    case kExtUse: case kExtMessage: case kExtPicture: case kExtTip: case kExtText:
    case kExtIcon: case kExtFrom: case kExtValue: case kExtFormat: case kExtImage:
      return true;
    default:
      return false;
  }
}

// Menu record (one per menu, item or separator; the entries of a menu form a chain).
constexpr uint32_t kMenuKind = 0;  // 1 byte: 1 menu, 2 item, 3 separator
constexpr uint32_t kMenuNext = 1;
constexpr uint32_t kMenuAttributes = 5;
constexpr uint32_t kMenuNumber = 9;
constexpr uint32_t kMenuLabel = 13;
constexpr uint32_t kMenuText = 17;
constexpr uint32_t kMenuMessage = 21;
constexpr uint32_t kMenuChildren = 25;
constexpr uint32_t kMenuKey = 29;
constexpr uint32_t kMenuStandardAction = 33;
constexpr uint32_t kMenuRecordSize = 37;

// Tool bar record: x, y, width, height, offset of the first control.
constexpr uint32_t kToolBarRect = 0;
constexpr uint32_t kToolBarFirstControl = 16;
constexpr uint32_t kToolBarRecordSize = 20;

// Status bar record: number of zones, then each zone's width (-1 = the rest).
constexpr uint32_t kStatusBarCount = 0;
constexpr uint32_t kStatusBarWidths = 4;
constexpr int32_t kStatusBarMaxZones = 32;

// Paper record of a report.
constexpr uint32_t kPaperUnit = 0;
constexpr uint32_t kPaperCode = 4;
constexpr uint32_t kPaperWidth = 8;
constexpr uint32_t kPaperHeight = 12;
constexpr uint32_t kPaperLandscape = 16;
constexpr uint32_t kPaperRecordSize = 20;

// Nesting deeper than this is refused as malformed.
constexpr int kMaxNesting = 32;

}  // namespace mivo::desc_layout
