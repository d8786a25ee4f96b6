// Serialises structure models into the description resource layout.
#include "runtime/window/description_writer.h"

#include <algorithm>
#include <map>
#include <string>

#include "runtime/window/description_layout.h"

namespace mivo::desc {

namespace L = desc_layout;

namespace {

// BodyWriter builds the body in one growing buffer, and every stored offset is a position in that
// buffer. The buffer starts non-empty, so Reserve never returns 0, and 0 can safely mean "none" in
// any offset field.
class BodyWriter {
 public:
  BodyWriter() : buffer_(L::kBodyBase + 4, 0) {}  // two leading bytes, the first-structure slot

  std::vector<unsigned char>& buffer() { return buffer_; }

  // Appends a zero-filled block at the end and returns its start. Resizing may reallocate, so no
  // iterator or reference into buffer_ may be held across a call.
  uint32_t Reserve(uint32_t size) {
    uint32_t offset = static_cast<uint32_t>(buffer_.size());
    buffer_.resize(buffer_.size() + size, 0);
    return offset;
  }

  void Byte(uint32_t at, uint8_t value) { buffer_[at] = value; }
  // Writes little-endian, low byte first, so 0x1234 becomes 34 12.
  void Short(uint32_t at, uint16_t value) {
    buffer_[at] = static_cast<unsigned char>(value);
    buffer_[at + 1] = static_cast<unsigned char>(value >> 8);
  }
  // Writes little-endian two's complement, so -1 becomes FF FF FF FF.
  void Int(uint32_t at, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) buffer_[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  void Offset(uint32_t at, uint32_t offset) { Int(at, static_cast<int32_t>(offset)); }

  // A NUL-terminated text, shared between equal texts; the empty text is "none" (0).
  uint32_t Text(const std::string& text) {
    if (text.empty()) return 0;
    auto found = texts_.find(text);
    if (found != texts_.end()) return found->second;
    // The extra reserved byte is already zero and becomes the terminator.
    uint32_t offset = Reserve(static_cast<uint32_t>(text.size()) + 1);
    std::copy(text.begin(), text.end(), buffer_.begin() + offset);
    // The map is keyed by content, so a later equal text returns this same offset. For example,
    // two controls labelled "OK" point at one copy.
    texts_.emplace(text, offset);
    return offset;
  }

  uint32_t Font(const std::optional<FontDesc>& font) {
    if (!font) return 0;
    // Fonts are not shared: each call appends its own record. The typeface and its zero terminator
    // follow the record directly, and the face field points just past the record.
    uint32_t offset = Reserve(L::kFontRecordSize + static_cast<uint32_t>(font->typeface.size()) + 1);
    Offset(offset + L::kFontFace, offset + L::kFontRecordSize);
    Int(offset + L::kFontSize, font->size);
    Int(offset + L::kFontColour, font->colour);
    Int(offset + L::kFontWeight, font->weight);
    std::copy(font->typeface.begin(), font->typeface.end(), buffer_.begin() + offset + L::kFontRecordSize);
    return offset;
  }

  // Four ints at 4-byte steps fill 16 bytes: x, y, width, height.
  void Rect(uint32_t at, int32_t x, int32_t y, int32_t w, int32_t h) {
    Int(at, x);
    Int(at + 4, y);
    Int(at + 8, w);
    Int(at + 12, h);
  }

 private:
  std::vector<unsigned char> buffer_;
  std::map<std::string, uint32_t> texts_;
};

// Removes one leading '@' only, so "@logo" becomes "logo" and "@@x" becomes "@x".
std::string WithoutAt(const std::string& picture) {
  return !picture.empty() && picture[0] == '@' ? picture.substr(1) : picture;
}

uint32_t WriteControlChain(BodyWriter& w, const std::vector<ControlDesc>& controls);

// Returns 0 when the kind has no layout, and WriteControlChain then skips the control. A layout
// slot of 0 means the kind has no such field. Texts with a slot go into the record; the rest are
// gathered as tagged extension entries.
uint32_t WriteControl(BodyWriter& w, const ControlDesc& c) {
  const L::ControlLayout* layout = L::FindControlLayout(static_cast<uint8_t>(c.kind));
  if (!layout) return 0;
  uint32_t at = w.Reserve(layout->size);
  w.Byte(at + L::kControlKind, static_cast<uint8_t>(c.kind));
  w.Int(at + L::kControlAttributes, static_cast<int32_t>(c.attributes));
  w.Int(at + L::kControlAttributes2, static_cast<int32_t>(c.attributes2));
  w.Int(at + L::kControlNumber, c.number);
  w.Offset(at + L::kControlLabel, w.Text(c.label));

  std::vector<std::pair<uint8_t, int32_t>> extension;
  // With a slot, the offset is written even for an empty text, which stores 0. Without a slot, an
  // empty text adds no entry.
  auto text = [&](uint8_t slot, uint8_t tag, const std::string& value) {
    if (slot) {
      w.Offset(at + slot, w.Text(value));
    } else if (!value.empty()) {
      extension.emplace_back(tag, static_cast<int32_t>(w.Text(value)));
    }
  };
  // A value equal to its "none" sentinel is left out. For example, a textColour of -1 adds no
  // entry.
  auto number = [&](uint8_t tag, int32_t value, int32_t none) {
    if (value != none) extension.emplace_back(tag, value);
  };

  // The value-type record needs both a layout slot and a control value type. It holds a 1-byte
  // code, then a 2-byte size at +1.
  if (layout->valueType && c.valueType) {
    uint32_t vt = w.Reserve(L::kValueTypeSize);
    w.Byte(vt, c.valueType->typeCode);
    w.Short(vt + 1, c.valueType->size);
    w.Offset(at + layout->valueType, vt);
  }
  if (layout->rect) w.Rect(at + layout->rect, c.x, c.y, c.width, c.height);
  text(layout->format, L::kExtFormat, c.format);
  text(layout->text, L::kExtText, c.text);
  text(layout->tip, L::kExtTip, c.tip);
  text(layout->picture, L::kExtPicture, WithoutAt(c.picture));
  text(layout->icon, L::kExtIcon, c.icon);
  text(layout->image, L::kExtImage, c.image);
  if (layout->isDefault) w.Int(at + layout->isDefault, c.isDefault ? 1 : 0);
  // Kinds have no fixed slot for these four texts, so they can only appear as extension entries.
  text(0, L::kExtUse, c.use);
  text(0, L::kExtFrom, c.from);
  text(0, L::kExtMessage, c.message);
  text(0, L::kExtValue, c.value);
  if (c.font) extension.emplace_back(L::kExtFont, static_cast<int32_t>(w.Font(c.font)));
  number(L::kExtTextColour, c.textColour, -1);
  number(L::kExtBackColour, c.backgroundColour, -1);
  number(L::kExtRangeLow, c.rangeLow, 0);
  number(L::kExtRangeHigh, c.rangeHigh, 0);
  number(L::kExtStep, c.step, 0);
  number(L::kExtKey, c.key, 0);
  number(L::kExtStandardAction, static_cast<int32_t>(c.standardAction), 0);

  // The list is written only when the kind has an extension slot. Each entry holds a tag byte with
  // its int at +1, and a kExtEnd byte ends the list. For example, 3 entries reserve 3 ×
  // kExtensionEntrySize + 1 bytes.
  if (!extension.empty() && layout->extension) {
    uint32_t list = w.Reserve(static_cast<uint32_t>(extension.size()) * L::kExtensionEntrySize + 1);
    uint32_t entry = list;
    for (const auto& [tag, value] : extension) {
      w.Byte(entry, tag);
      w.Int(entry + 1, value);
      entry += L::kExtensionEntrySize;
    }
    w.Byte(entry, L::kExtEnd);
    w.Offset(at + layout->extension, list);
  }
  // Children are written after the parent record, recursively. The parent stores the offset of the
  // first child.
  if (layout->children) w.Offset(at + layout->children, WriteControlChain(w, c.children));
  return at;
}

// Each written control is linked through the kControlNext field of the one before it. The last
// one's next stays 0 from the zero fill. Returns 0 for an empty list or when every control is
// skipped.
uint32_t WriteControlChain(BodyWriter& w, const std::vector<ControlDesc>& controls) {
  uint32_t first = 0;
  uint32_t previous = 0;
  for (const ControlDesc& control : controls) {
    uint32_t at = WriteControl(w, control);
    if (at == 0) continue;
    if (previous) {
      w.Offset(previous + L::kControlNext, at);
    } else {
      first = at;
    }
    previous = at;
  }
  return first;
}

// Submenus are written before the item is linked, depth first. An item without children stores 0
// because WriteMenuChain returns 0 for an empty list.
uint32_t WriteMenuChain(BodyWriter& w, const std::vector<MenuItemDesc>& items) {
  uint32_t first = 0;
  uint32_t previous = 0;
  for (const MenuItemDesc& item : items) {
    uint32_t at = w.Reserve(L::kMenuRecordSize);
    w.Byte(at + L::kMenuKind, static_cast<uint8_t>(item.kind));
    w.Int(at + L::kMenuAttributes, static_cast<int32_t>(item.attributes));
    w.Int(at + L::kMenuNumber, item.number);
    w.Offset(at + L::kMenuLabel, w.Text(item.label));
    w.Offset(at + L::kMenuText, w.Text(item.text));
    w.Offset(at + L::kMenuMessage, w.Text(item.message));
    w.Int(at + L::kMenuKey, item.key);
    w.Int(at + L::kMenuStandardAction, static_cast<int32_t>(item.standardAction));
    w.Offset(at + L::kMenuChildren, WriteMenuChain(w, item.children));
    if (previous) {
      w.Offset(previous + L::kMenuNext, at);
    } else {
      first = at;
    }
    previous = at;
  }
  return first;
}

// The structure record is reserved first, and every sub-record is appended after it. An absent
// toolbar, status bar or paper leaves its field at 0.
uint32_t WriteStructure(BodyWriter& w, const StructureDesc& s) {
  uint32_t at = w.Reserve(L::kStructSize);
  w.Byte(at + L::kStructKind, static_cast<uint8_t>(s.kind));
  w.Int(at + L::kStructAttributes, static_cast<int32_t>(s.attributes));
  w.Int(at + L::kStructAttributes2, static_cast<int32_t>(s.attributes2));
  w.Rect(at + L::kStructX, s.x, s.y, s.width, s.height);
  w.Offset(at + L::kStructName, w.Text(s.name));
  w.Offset(at + L::kStructFont, w.Font(s.font));
  w.Offset(at + L::kStructTitle, w.Text(s.title));
  w.Offset(at + L::kStructIcon, w.Text(s.icon));
  w.Int(at + L::kStructTimer, s.timer);
  w.Int(at + L::kStructTextColour, s.textColour);
  w.Int(at + L::kStructBackColour, s.backgroundColour);
  w.Offset(at + L::kStructMenuBar, WriteMenuChain(w, s.menuBar));
  if (s.toolBar) {
    uint32_t bar = w.Reserve(L::kToolBarRecordSize);
    w.Rect(bar + L::kToolBarRect, s.toolBar->x, s.toolBar->y, s.toolBar->width, s.toolBar->height);
    w.Offset(bar + L::kToolBarFirstControl, WriteControlChain(w, s.toolBar->controls));
    w.Offset(at + L::kStructToolBar, bar);
  }
  if (!s.statusZones.empty()) {
    uint32_t count = static_cast<uint32_t>(s.statusZones.size());
    // The record holds a count, then one int per zone from kStatusBarWidths. For example, 3 zones
    // reserve kStatusBarWidths + 12 bytes.
    uint32_t bar = w.Reserve(L::kStatusBarWidths + 4 * count);
    w.Int(bar + L::kStatusBarCount, static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) w.Int(bar + L::kStatusBarWidths + 4 * i, s.statusZones[i]);
    w.Offset(at + L::kStructStatusBar, bar);
  }
  if (s.paper) {
    uint32_t paper = w.Reserve(L::kPaperRecordSize);
    w.Int(paper + L::kPaperUnit, static_cast<int32_t>(s.paper->unit));
    w.Int(paper + L::kPaperCode, s.paper->paperCode);
    w.Int(paper + L::kPaperWidth, s.paper->width);
    w.Int(paper + L::kPaperHeight, s.paper->height);
    w.Int(paper + L::kPaperLandscape, s.paper->landscape ? 1 : 0);
    w.Offset(at + L::kStructPaper, paper);
  }
  w.Offset(at + L::kStructFirstControl, WriteControlChain(w, s.controls));
  return at;
}

}  // namespace

// The first structure's offset goes into the kFirstStructure slot, and each later one into the
// previous structure's kStructNext field.
std::vector<unsigned char> WriteDescription(std::string_view moduleName,
                                            const std::vector<StructureDesc>& structures) {
  BodyWriter w;
  uint32_t previous = 0;
  for (const StructureDesc& structure : structures) {
    uint32_t at = WriteStructure(w, structure);
    w.Offset(previous ? previous + L::kStructNext : L::kFirstStructure, at);
    previous = at;
  }
  std::vector<unsigned char> resource(moduleName.begin(), moduleName.end());
  resource.push_back(0);
  // The first kBodyBase bytes are dropped, but stored offsets still count from the buffer start. A
  // stored offset X therefore names body byte X − kBodyBase.
  resource.insert(resource.end(), w.buffer().begin() + L::kBodyBase, w.buffer().end());
  return resource;
}

}  // namespace mivo::desc
