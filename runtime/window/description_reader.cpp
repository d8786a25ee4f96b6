// The description loader: resource naming, the bounds-checked parse of a description's body
// into the structure model, and the search through the program's modules.
#include <cstring>
#include <set>

#include "runtime/window/description.h"
#include "runtime/window/description_layout.h"
#include "runtime/window/resource_table.h"

namespace mivo::desc {

namespace L = desc_layout;

bool IsKnownControlKind(uint8_t kind) { return L::FindControlLayout(kind) != nullptr; }

bool IsReportBand(ControlKind kind) {
  return kind == ControlKind::PageHeader || kind == ControlKind::PageFooter ||
         kind == ControlKind::Form || kind == ControlKind::Detail;
}

// Drops everything up to and including the first '$', upper-cases ASCII letters only, and appends
// "_RSC": "mivo$mivo003" gives "MIVO003_RSC". A name without '$' is used whole, and an empty name
// gives "_RSC".
std::string DescriptionResourceName(std::string_view moduleName) {
  size_t dollar = moduleName.find('$');
  std::string_view base = dollar == std::string_view::npos ? moduleName : moduleName.substr(dollar + 1);
  std::string name;
  name.reserve(base.size() + 4);
  for (char c : base) name.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  name += "_RSC";
  return name;
}

namespace {

// Reads records out of the laid-out body (two leading bytes, then the body). Every read is
// checked against the buffer; the first failure is remembered and all later reads yield 0.
class BodyReader {
 public:
  // The buffer is the one built by SplitResource, with two leading bytes, so offsets stored in the
  // description index it directly.
  explicit BodyReader(std::span<const unsigned char> buffer) : buffer_(buffer) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Only the first reason is kept, so the error names the read that first went wrong rather than a
  // later one.
  void Fail(const std::string& reason) {
    if (error_.empty()) error_ = reason;
  }

  // A record of `size` bytes at `offset` lies inside the body.
  bool Record(uint32_t offset, uint32_t size, const char* what) {
    // Rejects offsets 0 and 1 and checks the size by subtraction, so offset plus size is never
    // computed and cannot overflow: in a 100-byte buffer, offset 90 with size 16 fails because 100
    // - 90 = 10 is less than 16.
    if (offset < L::kBodyBase || offset > buffer_.size() || buffer_.size() - offset < size) {
      Fail(std::string(what) + " at offset " + std::to_string(offset) + " lies outside the body");
      return false;
    }
    return true;
  }

  uint8_t Byte(uint32_t at) {
    // Once the reader has failed, every read yields 0, so a caller can read a whole record and
    // test failed() once at the end.
    if (failed() || at >= buffer_.size()) {
      Fail("read beyond the body");
      return 0;
    }
    return buffer_[at];
  }

  int32_t Int(uint32_t at) {
    if (failed() || at > buffer_.size() || buffer_.size() - at < 4) {
      Fail("read beyond the body");
      return 0;
    }
    // Assembles the four bytes little-endian without alignment, so any byte offset may be read.
    uint32_t v = uint32_t(buffer_[at]) | uint32_t(buffer_[at + 1]) << 8 |
                 uint32_t(buffer_[at + 2]) << 16 | uint32_t(buffer_[at + 3]) << 24;
    return static_cast<int32_t>(v);
  }

  uint16_t Short(uint32_t at) {
    if (failed() || at > buffer_.size() || buffer_.size() - at < 2) {
      Fail("read beyond the body");
      return 0;
    }
    return static_cast<uint16_t>(buffer_[at] | buffer_[at + 1] << 8);
  }

  // The NUL-terminated text whose offset lies at `at`; offset 0 gives an empty text.
  std::string TextAt(uint32_t at) { return Text(static_cast<uint32_t>(Int(at))); }

  // Offset 0 gives an empty text without failing; otherwise the text runs to the first NUL, which
  // must lie inside the buffer.
  std::string Text(uint32_t offset) {
    if (failed() || offset == 0) return {};
    if (offset < L::kBodyBase || offset >= buffer_.size()) {
      Fail("text offset " + std::to_string(offset) + " lies outside the body");
      return {};
    }
    const void* nul = std::memchr(buffer_.data() + offset, 0, buffer_.size() - offset);
    if (!nul) {
      Fail("text at offset " + std::to_string(offset) + " is not terminated");
      return {};
    }
    return std::string(reinterpret_cast<const char*>(buffer_.data() + offset),
                       static_cast<const unsigned char*>(nul) - (buffer_.data() + offset));
  }

  // Guards chains against loops: every record may be visited once.
  bool Visit(uint32_t offset) {
    // One set serves the whole walk, so a chain that loops back, or two chains sharing a record,
    // fails the second time the record is reached.
    if (!visited_.insert(offset).second) {
      Fail("record at offset " + std::to_string(offset) + " is reached twice");
      return false;
    }
    return true;
  }

 private:
  std::span<const unsigned char> buffer_;
  std::string error_;
  std::set<uint32_t> visited_;
};

// Offset 0 means the default font and yields no value; a record outside the body also yields none,
// but leaves the reader failed.
std::optional<FontDesc> ReadFont(BodyReader& r, uint32_t offset) {
  if (offset == 0) return std::nullopt;
  if (!r.Record(offset, L::kFontRecordSize, "font record")) return std::nullopt;
  FontDesc font;
  font.typeface = r.TextAt(offset + L::kFontFace);
  font.size = r.Int(offset + L::kFontSize);
  font.colour = r.Int(offset + L::kFontColour);
  font.weight = r.Int(offset + L::kFontWeight);
  return font;
}

void ReadRect(BodyReader& r, uint32_t at, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  *x = r.Int(at);
  *y = r.Int(at + 4);
  *w = r.Int(at + 8);
  *h = r.Int(at + 12);
}

// Entries lie one after another, 5 bytes each, until tag 0. The end tag needs only its one byte,
// so the bounds are checked in two steps. After 65 entries without an end tag the list is refused.
void ReadExtension(BodyReader& r, uint32_t offset, ControlDesc* control) {
  for (int guard = 0; offset != 0 && !r.failed(); ++guard) {
    if (guard > 64) {
      r.Fail("extension list is not ended");
      return;
    }
    if (!r.Record(offset, 1, "extension list")) return;
    uint8_t tag = r.Byte(offset);
    if (tag == L::kExtEnd) return;
    if (!r.Record(offset, L::kExtensionEntrySize, "extension entry")) return;
    int32_t value = r.Int(offset + 1);
    // Only text tags treat the value as a text offset; a text offset of 0 gives an empty text.
    std::string text = L::IsTextExtension(tag) ? r.Text(static_cast<uint32_t>(value)) : std::string();
    switch (tag) {
      case L::kExtUse: control->use = text; break;
      case L::kExtMessage: control->message = text; break;
      case L::kExtFont: control->font = ReadFont(r, static_cast<uint32_t>(value)); break;
      case L::kExtTextColour: control->textColour = value; break;
      case L::kExtBackColour: control->backgroundColour = value; break;
      case L::kExtPicture: control->picture = "@" + text; break;
      case L::kExtTip: control->tip = text; break;
      case L::kExtText: control->text = text; break;
      case L::kExtIcon: control->icon = text; break;
      case L::kExtFrom: control->from = text; break;
      case L::kExtValue: control->value = text; break;
      case L::kExtRangeLow: control->rangeLow = value; break;
      case L::kExtRangeHigh: control->rangeHigh = value; break;
      case L::kExtStep: control->step = value; break;
      case L::kExtKey: control->key = value; break;
      case L::kExtStandardAction: control->standardAction = static_cast<StandardAction>(value); break;
      case L::kExtFormat: control->format = text; break;
      case L::kExtImage: control->image = text; break;
      // Skipping works for any tag because every entry has the same 5-byte size.
      default: break;  // a later builder's addition: skipped
    }
    offset += L::kExtensionEntrySize;
  }
}

bool ReadControlChain(BodyReader& r, uint32_t offset, int depth, std::vector<ControlDesc>* out);

bool ReadControl(BodyReader& r, uint32_t offset, int depth, ControlDesc* control,
                 uint32_t* next) {
  // Checks only the common part first, 21 bytes up to the label's slot, so the kind can be read
  // before its own size is known. The record is marked visited at once, so a loop through next or
  // children links is caught.
  if (!r.Record(offset, L::kControlLabel + 4, "control record") || !r.Visit(offset)) return false;
  uint8_t kind = r.Byte(offset + L::kControlKind);
  const L::ControlLayout* layout = L::FindControlLayout(kind);
  if (!layout) {
    r.Fail("unknown control kind " + std::to_string(kind) + " at offset " + std::to_string(offset));
    return false;
  }
  // Then the kind's full size from the layout table, for example 93 bytes for a button.
  if (!r.Record(offset, layout->size, "control record")) return false;
  control->kind = static_cast<ControlKind>(kind);
  *next = static_cast<uint32_t>(r.Int(offset + L::kControlNext));
  control->attributes = static_cast<uint32_t>(r.Int(offset + L::kControlAttributes));
  control->attributes2 = static_cast<uint32_t>(r.Int(offset + L::kControlAttributes2));
  control->number = r.Int(offset + L::kControlNumber);
  control->label = r.TextAt(offset + L::kControlLabel);
  if (layout->valueType) {
    // A value-type slot holding 0 leaves valueType empty; any other offset must point at a whole
    // 3-byte record.
    if (uint32_t vt = static_cast<uint32_t>(r.Int(offset + layout->valueType))) {
      if (!r.Record(vt, L::kValueTypeSize, "value-type record")) return false;
      control->valueType = ValueTypeDesc{r.Byte(vt), r.Short(vt + 1)};
    }
  }
  if (layout->rect) ReadRect(r, offset + layout->rect, &control->x, &control->y, &control->width, &control->height);
  if (layout->format) control->format = r.TextAt(offset + layout->format);
  if (layout->text) control->text = r.TextAt(offset + layout->text);
  if (layout->tip) control->tip = r.TextAt(offset + layout->tip);
  if (layout->picture) {
    std::string picture = r.TextAt(offset + layout->picture);
    // An empty picture stays empty instead of becoming a lone "@".
    if (!picture.empty()) control->picture = "@" + picture;
  }
  if (layout->icon) control->icon = r.TextAt(offset + layout->icon);
  if (layout->image) control->image = r.TextAt(offset + layout->image);
  // Only the value 1 marks the default button; any other nonzero value does not.
  if (layout->isDefault) control->isDefault = r.Int(offset + layout->isDefault) == 1;
  // The extension list is read after the fixed slots, so an entry such as kExtText overrides the
  // value a slot gave.
  if (layout->extension) ReadExtension(r, static_cast<uint32_t>(r.Int(offset + layout->extension)), control);
  if (layout->children) {
    uint32_t first = static_cast<uint32_t>(r.Int(offset + layout->children));
    // A failure inside the children fails this control and, through the callers, the whole
    // structure.
    if (!ReadControlChain(r, first, depth + 1, &control->children)) return false;
  }
  return !r.failed();
}

bool ReadControlChain(BodyReader& r, uint32_t offset, int depth, std::vector<ControlDesc>* out) {
  // Depth is checked only when there is a chain to read, so an empty children link at too great a
  // depth does not fail. Controls keep their chain order.
  if (offset != 0 && depth > L::kMaxNesting) {
    r.Fail("controls are nested too deeply");
    return false;
  }
  while (offset != 0) {
    ControlDesc control;
    uint32_t next = 0;
    if (!ReadControl(r, offset, depth, &control, &next)) return false;
    out->push_back(std::move(control));
    offset = next;
  }
  return true;
}

bool ReadMenuChain(BodyReader& r, uint32_t offset, int depth, std::vector<MenuItemDesc>* out) {
  if (offset != 0 && depth > L::kMaxNesting) {
    r.Fail("menus are nested too deeply");
    return false;
  }
  while (offset != 0) {
    if (!r.Record(offset, L::kMenuRecordSize, "menu record") || !r.Visit(offset)) return false;
    MenuItemDesc item;
    uint8_t kind = r.Byte(offset + L::kMenuKind);
    // Only kinds 1 to 3 (menu, item, separator) are accepted.
    if (kind < 1 || kind > 3) {
      r.Fail("unknown menu entry kind " + std::to_string(kind));
      return false;
    }
    item.kind = static_cast<MenuItemKind>(kind);
    item.attributes = static_cast<uint32_t>(r.Int(offset + L::kMenuAttributes));
    item.number = r.Int(offset + L::kMenuNumber);
    item.label = r.TextAt(offset + L::kMenuLabel);
    item.text = r.TextAt(offset + L::kMenuText);
    item.message = r.TextAt(offset + L::kMenuMessage);
    item.key = r.Int(offset + L::kMenuKey);
    item.standardAction = static_cast<StandardAction>(r.Int(offset + L::kMenuStandardAction));
    uint32_t children = static_cast<uint32_t>(r.Int(offset + L::kMenuChildren));
    if (!ReadMenuChain(r, children, depth + 1, &item.children)) return false;
    uint32_t next = static_cast<uint32_t>(r.Int(offset + L::kMenuNext));
    // The next link is read after the children, and the failure test comes before the push, so an
    // item read only in part is never added.
    if (r.failed()) return false;
    out->push_back(std::move(item));
    offset = next;
  }
  return true;
}

bool ReadStructure(BodyReader& r, uint32_t offset, StructureDesc* s) {
  // The structure record's bounds are not checked here; WalkStructures checks kStructSize before
  // handing over the offset.
  uint8_t kind = r.Byte(offset + L::kStructKind);
  if (kind != static_cast<uint8_t>(StructureKind::Window) &&
      kind != static_cast<uint8_t>(StructureKind::Report)) {
    r.Fail("unknown structure kind " + std::to_string(kind));
    return false;
  }
  s->kind = static_cast<StructureKind>(kind);
  s->attributes = static_cast<uint32_t>(r.Int(offset + L::kStructAttributes));
  s->attributes2 = static_cast<uint32_t>(r.Int(offset + L::kStructAttributes2));
  ReadRect(r, offset + L::kStructX, &s->x, &s->y, &s->width, &s->height);
  s->name = r.TextAt(offset + L::kStructName);
  s->font = ReadFont(r, static_cast<uint32_t>(r.Int(offset + L::kStructFont)));
  s->title = r.TextAt(offset + L::kStructTitle);
  s->icon = r.TextAt(offset + L::kStructIcon);
  s->timer = r.Int(offset + L::kStructTimer);
  s->textColour = r.Int(offset + L::kStructTextColour);
  s->backgroundColour = r.Int(offset + L::kStructBackColour);

  if (!ReadMenuChain(r, static_cast<uint32_t>(r.Int(offset + L::kStructMenuBar)), 0, &s->menuBar)) return false;

  if (uint32_t bar = static_cast<uint32_t>(r.Int(offset + L::kStructToolBar))) {
    if (!r.Record(bar, L::kToolBarRecordSize, "tool bar record")) return false;
    ToolBarDesc toolBar;
    ReadRect(r, bar + L::kToolBarRect, &toolBar.x, &toolBar.y, &toolBar.width, &toolBar.height);
    // Tool bar controls start at depth 1, so they may nest one level less deeply than the window's
    // own controls, which start at 0.
    if (!ReadControlChain(r, static_cast<uint32_t>(r.Int(bar + L::kToolBarFirstControl)), 1, &toolBar.controls)) return false;
    s->toolBar = std::move(toolBar);
  }

  if (uint32_t status = static_cast<uint32_t>(r.Int(offset + L::kStructStatusBar))) {
    if (!r.Record(status, L::kStatusBarWidths, "status bar record")) return false;
    int32_t count = r.Int(status + L::kStatusBarCount);
    // Limiting count to 0 to 32 before the second bounds check keeps 4 * count small; each width
    // is then read without further checks.
    if (count < 0 || count > L::kStatusBarMaxZones ||
        !r.Record(status, L::kStatusBarWidths + 4 * static_cast<uint32_t>(count), "status bar record")) {
      r.Fail("status bar record is malformed");
      return false;
    }
    for (int32_t i = 0; i < count; ++i) s->statusZones.push_back(r.Int(status + L::kStatusBarWidths + 4 * i));
  }

  if (uint32_t paper = static_cast<uint32_t>(r.Int(offset + L::kStructPaper))) {
    if (!r.Record(paper, L::kPaperRecordSize, "paper record")) return false;
    PaperDesc p;
    p.unit = static_cast<ReportUnit>(r.Int(paper + L::kPaperUnit));
    p.paperCode = r.Int(paper + L::kPaperCode);
    p.width = r.Int(paper + L::kPaperWidth);
    p.height = r.Int(paper + L::kPaperHeight);
    // Any nonzero value means landscape.
    p.landscape = r.Int(paper + L::kPaperLandscape) != 0;
    s->paper = p;
  }

  return ReadControlChain(r, static_cast<uint32_t>(r.Int(offset + L::kStructFirstControl)), 0, &s->controls) &&
         !r.failed();
}

// Splits a resource into its module name and the laid-out body buffer.
bool SplitResource(std::span<const unsigned char> resource, std::string* moduleName,
                   std::vector<unsigned char>* buffer, std::string* error) {
  // The module name runs to the first NUL; a resource without one is refused.
  const void* nul = std::memchr(resource.data(), 0, resource.size());
  if (!nul) {
    if (error) *error = "the module name is not terminated";
    return false;
  }
  size_t nameLength = static_cast<const unsigned char*>(nul) - resource.data();
  if (moduleName) moduleName->assign(reinterpret_cast<const char*>(resource.data()), nameLength);
  if (buffer) {
    // Two zero bytes go before the body, so a stored offset of 2 lands on the body's first byte
    // and offsets 0 and 1 never reach body data.
    buffer->assign(L::kBodyBase, 0);
    buffer->insert(buffer->end(), resource.begin() + static_cast<std::ptrdiff_t>(nameLength + 1), resource.end());
  }
  return true;
}

// Walks the structure chain of a laid-out buffer; `visit` answers true to stop.
template <typename Visit>
bool WalkStructures(BodyReader& r, Visit visit) {
  // The first structure's offset is the body's first four bytes, at offset 2 of the buffer.
  uint32_t offset = static_cast<uint32_t>(r.Int(L::kFirstStructure));
  while (offset != 0 && !r.failed()) {
    if (!r.Record(offset, L::kStructSize, "structure record") || !r.Visit(offset)) return false;
    if (visit(offset)) return true;
    offset = static_cast<uint32_t>(r.Int(offset + L::kStructNext));
  }
  // True when the chain ends at offset 0 or the visitor stops it; false when a record is out of
  // bounds, reached twice or unreadable.
  return !r.failed();
}

bool FindAndParse(std::span<const unsigned char> buffer, std::string_view structureName,
                  StructureDesc* out, std::string* error) {
  BodyReader r(buffer);
  bool found = false;
  // Only the first structure whose name matches is parsed; later ones with the same name are never
  // reached. found is set even when parsing fails, because failed() is tested before it.
  WalkStructures(r, [&](uint32_t offset) {
    if (!SameResourceName(r.TextAt(offset + L::kStructName), structureName)) return false;
    StructureDesc parsed;
    // out is written only after a successful parse, so a malformed structure leaves it unchanged.
    if (ReadStructure(r, offset, &parsed) && out) *out = std::move(parsed);
    found = true;
    return true;
  });
  if (r.failed()) {
    if (error) *error = r.error();
    return false;
  }
  if (!found) {
    if (error) *error = "no structure named " + std::string(structureName);
    return false;
  }
  return true;
}

}  // namespace

// Reads only the name; the body is not copied.
bool DescriptionModuleName(std::span<const unsigned char> resource, std::string* name) {
  return SplitResource(resource, name, nullptr, nullptr);
}

bool ParseDescription(std::span<const unsigned char> resource, std::string_view structureName,
                      StructureDesc* out, std::string* error) {
  std::vector<unsigned char> buffer;
  if (!SplitResource(resource, nullptr, &buffer, error)) return false;
  return FindAndParse(buffer, structureName, out, error);
}

bool ListDescriptionStructures(std::span<const unsigned char> resource,
                               std::vector<std::string>* names, std::string* error) {
  std::vector<unsigned char> buffer;
  if (!SplitResource(resource, nullptr, &buffer, error)) return false;
  BodyReader r(buffer);
  // The visitor never stops the walk, so every name is collected; if a later record is bad, the
  // names already pushed stay in names and the result is false.
  WalkStructures(r, [&](uint32_t offset) {
    names->push_back(r.TextAt(offset + L::kStructName));
    return false;
  });
  if (r.failed() && error) *error = r.error();
  return !r.failed();
}

std::unique_ptr<LoadedStructure> LoadStructure(std::string_view moduleName,
                                               std::string_view structureName) {
  std::string resourceName = DescriptionResourceName(moduleName);
  // Modules are tried in ResourceModules order. A module is passed over when its resource is
  // missing or malformed, names another module, or lacks the structure; the reason is not kept.
  for (const ResourceModule* module : ResourceModules()) {
    const ResourceEntry* entry = FindResourceEntry(*module, L::kResourceType, resourceName, L::kLanguage);
    if (!entry) continue;
    std::string storedName;
    auto buffer = std::make_shared<std::vector<unsigned char>>();
    if (!SplitResource(ResourceBytes(*entry), &storedName, buffer.get(), nullptr)) continue;
    // The stored name tells apart modules that map to the same resource name, such as "a$x" and
    // "b$x", which both give "X_RSC".
    if (!SameResourceName(storedName, moduleName)) continue;
    auto loaded = std::make_unique<LoadedStructure>();
    if (!FindAndParse(*buffer, structureName, &loaded->structure, nullptr)) continue;
    loaded->module = module;
    loaded->moduleName = std::move(storedName);
    // The body keeps its two leading bytes, so offsets taken from the description still index it
    // after loading.
    loaded->body = std::move(buffer);
    return loaded;
  }
  return nullptr;
}

}  // namespace mivo::desc
