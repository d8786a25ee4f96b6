// The file declaration builder: collects the declaration, then lays out the record and builds
// the descriptor.
#include "runtime/files/file_declaration.h"

#include <stdexcept>

#include "runtime/files/label_text.h"

namespace mivo::files {

namespace {

// Decimal() accepts 1 to this many digits; its byte size is digits / 2 + 1, so 31 digits take 16
// bytes.
constexpr uint8_t kMaxDecimalDigits = 31;

// The number (from 1) of the field called `name` ("NAME" or "PRE:NAME") among `fields`, or 0.
int FindField(const std::vector<FieldDescriptor>& fields, std::string_view name,
              std::string_view prefix) {
  // Returns the first match in declaration order. Build() calls this with an empty prefix to find
  // duplicate labels, which are already prefixed, so only whole labels are compared.
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string_view label = fields[i].label;
    if (SameTextIgnoringCase(label, name)) return static_cast<int>(i + 1);
    // The size test keeps both substr calls in range and leaves at least one character after the
    // prefix and its separator. For example, prefix "DAT", label "DAT:COMPANY" and name "COMPANY"
    // match, because the text after the fourth character equals the name and the first three
    // characters equal the prefix.
    if (!prefix.empty() && label.size() > prefix.size() + 1 &&
        SameTextIgnoringCase(label.substr(prefix.size() + 1), name) &&
        SameTextIgnoringCase(label.substr(0, prefix.size()), prefix)) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

}  // namespace

FileDeclaration::FileDeclaration(std::string label) : label_(std::move(label)) {
  // Faults are only recorded here and the chain goes on; Build() throws the recorded message.
  if (label_.empty()) Fail("a file needs a label");
}

void FileDeclaration::Fail(std::string message) {
  // Only the first fault is kept, so Build() reports the earliest one even when it causes later
  // ones.
  if (error_.empty()) error_ = label_ + ": " + std::move(message);
}

std::string FileDeclaration::Label(const std::string& name) const {
  // With prefix "DAT", "COMPANY" becomes "DAT:COMPANY". The prefix is baked in at declaration
  // time, which is why Prefix() must come first.
  return prefix_.empty() ? name : prefix_ + ":" + name;
}

FileDeclaration::FieldItem* FileDeclaration::LastField() {
  // Null after a memo, a key, a Group() start (last_ is None) or a group END. So Picture(),
  // MarkSecret() and Named() never reach a group.
  if (last_ != Item::Field || fields_.empty() || fields_.back().groupEnd) return nullptr;
  return &fields_.back();
}

FileDeclaration::FieldItem* FileDeclaration::LastFieldOrGroup() {
  // After EndGroup() the group itself is the last field.
  if (last_ != Item::Field || fields_.empty() || !fields_.back().groupEnd) return LastField();
  // Walks back from the last END, counting ENDs up and starts down, to the start that pairs with
  // it. For Group A, Group B, x, End, End, depth reaches 2, B's start brings it to 1, and A's
  // start to 0, so A is returned.
  int depth = 0;
  for (size_t i = fields_.size(); i-- > 0;) {
    if (fields_[i].groupEnd) ++depth;
    if (fields_[i].groupStart && --depth == 0) return &fields_[i];
  }
  return nullptr;
}

// --- The file -------------------------------------------------------------------------------

FileDeclaration& FileDeclaration::Prefix(std::string prefix) {
  // Items declared earlier would keep labels made without the new prefix.
  if (!fields_.empty() || !memos_.empty() || !keys_.empty()) {
    Fail("the prefix must come before fields, memos and keys");
  }
  prefix_ = std::move(prefix);
  return *this;
}

FileDeclaration& FileDeclaration::Driver(std::string name, std::string options) {
  driverName_ = std::move(name);
  driverString_ = std::move(options);
  return *this;
}

FileDeclaration& FileDeclaration::Name(std::string fixedName) {
  name_ = ExternalName::Fixed(std::move(fixedName));
  return *this;
}

FileDeclaration& FileDeclaration::NameVariable(const std::string* variable) {
  // ExternalName::Variable gives an empty name for null, so the file is left with no NAME.
  if (variable == nullptr) Fail("NAME variable is null");
  name_ = ExternalName::Variable(variable);
  return *this;
}

FileDeclaration& FileDeclaration::NameVariable(const char* buffer, size_t size) {
  if (buffer == nullptr) Fail("NAME variable is null");
  name_ = ExternalName::Buffer(buffer, size);
  return *this;
}

FileDeclaration& FileDeclaration::Attributes(uint8_t bits) {
  // Bits accumulate across calls; none can be cleared.
  attributes_ |= bits;
  return *this;
}

// --- Fields ---------------------------------------------------------------------------------

FileDeclaration& FileDeclaration::Field(FieldType type, std::string name, uint32_t size,
                                        std::string picture) {
  if (name.empty()) Fail("a field needs a name");
  // A Group type is routed to Group(), ignoring size and picture, and still needs EndGroup().
  if (type == FieldType::Group) return Group(std::move(name));
  // The item is still appended after a fault, so callers such as Decimal() can rely on
  // fields_.back() being this field.
  if (size == 0) Fail("field " + name + " has no size");
  if (type == FieldType::Memo || type == FieldType::Blob) {
    Fail("field " + name + ": MEMO and BLOB are declared with Memo() and Blob()");
  }
  FieldItem item;
  item.field.type = type;
  item.field.size = size;
  // Only the element size is known here; Build() multiplies it by the DIM product to get the size.
  item.field.elementSize = size;
  item.field.label = Label(name);
  item.field.picture = std::move(picture);
  // Depth is the number of groups open at this point, 0 at the record's top level.
  item.field.level = static_cast<uint16_t>(openGroups_);
  fields_.push_back(std::move(item));
  last_ = Item::Field;
  return *this;
}

FileDeclaration& FileDeclaration::Date(std::string name, std::string picture) {
  return Field(FieldType::Date, std::move(name), 4, std::move(picture));
}

FileDeclaration& FileDeclaration::Time(std::string name, std::string picture) {
  return Field(FieldType::Time, std::move(name), 4, std::move(picture));
}

FileDeclaration& FileDeclaration::Decimal(std::string name, uint8_t digits, uint8_t places,
                                          std::string picture) {
  if (digits == 0 || digits > kMaxDecimalDigits || places > digits) {
    Fail("field " + name + " has an invalid DECIMAL size");
  }
  // Bytes are digits / 2 + 1: 7 digits give 4 bytes, 8 digits give 5.
  Field(FieldType::Decimal, std::move(name), digits / 2u + 1u, std::move(picture));
  fields_.back().field.digits = digits;
  fields_.back().field.places = places;
  return *this;
}

FileDeclaration& FileDeclaration::PDecimal(std::string name, uint8_t digits, uint8_t places,
                                           std::string picture) {
  Decimal(std::move(name), digits, places, std::move(picture));
  // PDECIMAL reuses DECIMAL's checks and size and changes only the type code.
  fields_.back().field.type = FieldType::PDecimal;
  return *this;
}

FileDeclaration& FileDeclaration::String(std::string name, uint32_t size, std::string picture) {
  return Field(FieldType::String, std::move(name), size, std::move(picture));
}

FileDeclaration& FileDeclaration::CString(std::string name, uint32_t size, std::string picture) {
  return Field(FieldType::CString, std::move(name), size, std::move(picture));
}

FileDeclaration& FileDeclaration::PString(std::string name, uint32_t size, std::string picture) {
  if (size > 256) Fail("PSTRING " + name + " is longer than 256 bytes");
  return Field(FieldType::PString, std::move(name), size, std::move(picture));
}

FileDeclaration& FileDeclaration::Group(std::string name) {
  if (name.empty()) Fail("a group needs a name");
  FieldItem item;
  item.field.type = FieldType::Group;
  item.field.label = Label(name);
  item.field.level = static_cast<uint16_t>(openGroups_);
  item.groupStart = true;
  fields_.push_back(std::move(item));
  ++openGroups_;
  // Dim() and Over() for a group are taken after its EndGroup(), through LastFieldOrGroup().
  last_ = Item::None;  // modifiers of a group come after its END
  return *this;
}

FileDeclaration& FileDeclaration::EndGroup() {
  // An unmatched END pushes nothing, so every END entry that Build() meets has an open group.
  if (openGroups_ == 0) {
    Fail("END without GROUP");
    return *this;
  }
  --openGroups_;
  FieldItem end;
  // The END entry carries no field; Build() uses it to close the group's layout and never adds it
  // to the record's fields.
  end.groupEnd = true;
  fields_.push_back(std::move(end));
  last_ = Item::Field;
  return *this;
}

// --- Modifiers ------------------------------------------------------------------------------

FileDeclaration& FileDeclaration::Dim(std::initializer_list<uint32_t> dimensions) {
  // Applies to the field just declared or the group just ended. A later Dim() replaces the
  // dimensions rather than adding to them.
  FieldItem* item = LastFieldOrGroup();
  if (item == nullptr) {
    Fail("DIM without a field");
    return *this;
  }
  if (dimensions.size() == 0) Fail("DIM of " + item->field.label + " has no dimensions");
  for (uint32_t d : dimensions) {
    // A zero dimension would give the field zero bytes.
    if (d == 0) Fail("DIM of " + item->field.label + " has a zero dimension");
  }
  item->field.dims.assign(dimensions.begin(), dimensions.end());
  return *this;
}

FileDeclaration& FileDeclaration::Over(std::string fieldName) {
  FieldItem* item = LastFieldOrGroup();
  if (item == nullptr) {
    Fail("OVER without a field");
    return *this;
  }
  // Only the name is kept here; Build() resolves it against fields already laid out.
  item->overName = std::move(fieldName);
  return *this;
}

FileDeclaration& FileDeclaration::Picture(std::string picture) {
  if (FieldItem* item = LastField()) {
    item->field.picture = std::move(picture);
  } else {
    Fail("picture without a field");
  }
  return *this;
}

FileDeclaration& FileDeclaration::MarkSecret() {
  if (FieldItem* item = LastField()) {
    item->field.secret = true;
  } else {
    Fail("secret mark without a field");
  }
  return *this;
}

FileDeclaration& FileDeclaration::Named(std::string externalName) {
  switch (last_) {
    case Item::Field:
      if (FieldItem* item = LastField()) {
        item->field.externalName = std::move(externalName);
      } else {
        Fail("NAME without a field");
      }
      break;
    case Item::Memo:
      // last_ is set to Memo or Key only after a push, so back() exists in both cases.
      memos_.back().externalName = std::move(externalName);
      break;
    case Item::Key:
      keys_.back().key.externalName = std::move(externalName);
      break;
    case Item::None:
      Fail("NAME without a field, memo or key");
      break;
  }
  return *this;
}

FileDeclaration& FileDeclaration::Binary() {
  if (last_ == Item::Memo) {
    // A binary memo is filled with zero bytes instead of blanks when the record is cleared.
    memos_.back().flags |= MemoFlag::Binary;
  } else {
    Fail("BINARY without a memo");
  }
  return *this;
}

// --- Memos and keys -------------------------------------------------------------------------

FileDeclaration& FileDeclaration::Memo(std::string name, uint32_t size) {
  if (name.empty()) Fail("a memo needs a name");
  if (size == 0) Fail("MEMO " + name + " has no size");
  MemoDescriptor memo;
  memo.label = Label(name);
  memo.size = size;
  memos_.push_back(std::move(memo));
  last_ = Item::Memo;
  return *this;
}

FileDeclaration& FileDeclaration::Blob(std::string name) {
  if (name.empty()) Fail("a BLOB needs a name");
  MemoDescriptor memo;
  memo.label = Label(name);
  // A BLOB keeps size 0; its buffer starts empty and grows.
  memo.flags = MemoFlag::Blob;
  memos_.push_back(std::move(memo));
  last_ = Item::Memo;
  return *this;
}

FileDeclaration& FileDeclaration::AddKey(std::string name,
                                         std::initializer_list<std::string_view> components,
                                         uint16_t attributes) {
  if (name.empty()) Fail("a key needs a name");
  if (components.size() == 0) Fail("key " + name + " has no components");
  KeyItem item;
  item.key.label = Label(name);
  item.key.attributes = attributes;
  // Component names stay text until Build(), so a key may name fields declared after it.
  for (std::string_view component : components) item.componentNames.emplace_back(component);
  keys_.push_back(std::move(item));
  last_ = Item::Key;
  return *this;
}

FileDeclaration& FileDeclaration::Key(std::string name,
                                      std::initializer_list<std::string_view> components,
                                      uint16_t attributes) {
  // Key() clears the Index bit even if the caller passed it; Index() always sets it.
  return AddKey(std::move(name), components,
                static_cast<uint16_t>(attributes & ~KeyAttr::Index));
}

FileDeclaration& FileDeclaration::Index(std::string name,
                                        std::initializer_list<std::string_view> components,
                                        uint16_t attributes) {
  return AddKey(std::move(name), components, static_cast<uint16_t>(attributes | KeyAttr::Index));
}

// --- Build ----------------------------------------------------------------------------------

FileDescriptor FileDeclaration::Build() const {
  // The builder is not changed, so Build() may run again and yields a new descriptor each time.
  if (!error_.empty()) throw std::invalid_argument(error_);
  auto fail = [this](const std::string& message) {
    throw std::invalid_argument(label_ + ": " + message);
  };
  if (openGroups_ != 0) fail("a GROUP has no END");
  // FileDescriptor stores keyCount and memoCount as uint8_t, so larger counts would wrap.
  if (keys_.size() > 255) fail("more than 255 keys");
  if (memos_.size() > 255) fail("more than 255 memos and BLOBs");

  auto type = std::make_shared<RecordType>();
  std::vector<FieldDescriptor>& fields = type->fields;

  // Lay out: each field at the cursor, which moves on by the field's size; a field lying over
  // another takes that one's offset and leaves the cursor alone.
  struct OpenGroup {
    size_t index;        // the GROUP's entry in `fields`
    uint64_t start;      // its offset
    uint64_t resumeAt;   // for a group lying over another: the cursor to go back to
    bool over;
  };
  std::vector<OpenGroup> groups;
  uint64_t cursor = 0;

  // Without DIM the product is 1, so the size equals the element size.
  auto product = [](const std::vector<uint32_t>& dims) {
    uint64_t n = 1;
    for (uint32_t d : dims) n *= d;
    return n;
  };
  auto resolveOver = [&](const FieldItem& item) -> int {
    if (item.overName.empty()) return 0;
    // Only fields already pushed to `fields` are searched, so OVER can name only an earlier field.
    const int target = FindField(fields, item.overName, prefix_);
    if (target == 0) fail("OVER(" + item.overName + ") names no earlier field");
    return target;
  };

  for (const FieldItem& item : fields_) {
    if (item.groupEnd) {
      OpenGroup group = groups.back();
      groups.pop_back();
      FieldDescriptor& g = fields[group.index];
      // The bytes that one pass over the members took. For a group of a STRING 20 and a LONG with
      // DIM(3), element is 24 and total is 72.
      const uint64_t element = cursor - group.start;
      const uint64_t total = element * product(g.dims);
      if (element == 0) fail("GROUP " + g.label + " is empty");
      if (total > UINT32_MAX) fail("GROUP " + g.label + " is too large");
      g.elementSize = static_cast<uint32_t>(element);
      g.size = static_cast<uint32_t>(total);
      // Members are pushed and END entries are not, so the current count is the number of the
      // group's last member.
      g.groupEnd = static_cast<uint32_t>(fields.size());
      if (g.over != 0 && g.size > fields[g.over - 1].size) {
        fail(g.label + " is larger than the field it lies over");
      }
      // The members are laid out once; the remaining elements take the space after them. A group
      // starting at 10 with total 72 leaves the cursor at 82, and a group lying over another puts
      // it back where it was.
      cursor = group.over ? group.resumeAt : group.start + total;
      continue;
    }
    // Labels already carry the prefix, so an exact, case-blind match means the same label was
    // declared twice.
    if (FindField(fields, item.field.label, {}) != 0) fail("field " + item.field.label + " declared twice");
    FieldDescriptor field = item.field;
    const int over = resolveOver(item);
    field.over = static_cast<uint32_t>(over);
    const uint64_t offset = over != 0 ? fields[static_cast<size_t>(over - 1)].offset : cursor;
    if (offset > UINT32_MAX) fail("record is too large");
    field.offset = static_cast<uint32_t>(offset);
    if (item.groupStart) {
      // resumeAt keeps the cursor from before. Moving the cursor to the offset makes the members
      // of an OVER group start at the target's offset.
      groups.push_back({fields.size(), offset, cursor, over != 0});
      cursor = offset;
      fields.push_back(std::move(field));
      continue;
    }
    // Computed in 64 bits before the range check. STRING 20 with DIM(2,3) gives 120 bytes.
    const uint64_t total = uint64_t{field.elementSize} * product(field.dims);
    if (total > UINT32_MAX) fail("field " + field.label + " is too large");
    field.size = static_cast<uint32_t>(total);
    if (over != 0) {
      if (field.size > fields[static_cast<size_t>(over - 1)].size) {
        fail(field.label + " is larger than the field it lies over");
      }
    } else {
      // Only fields not lying over another advance the cursor, so OVER never enlarges the record.
      cursor += total;
    }
    fields.push_back(std::move(field));
  }
  if (cursor > UINT32_MAX) fail("record is too large");
  type->size = static_cast<uint32_t>(cursor);

  std::vector<KeyDescriptor> keys;
  for (const KeyItem& item : keys_) {
    KeyDescriptor key = item.key;
    for (const std::string& component : item.componentNames) {
      std::string_view name = component;
      int sign = 1;
      // A leading "+" is the same as no sign; "-" marks the component descending.
      if (!name.empty() && (name.front() == '-' || name.front() == '+')) {
        sign = name.front() == '-' ? -1 : 1;
        name.remove_prefix(1);
      }
      const int number = FindField(fields, name, prefix_);
      if (number == 0) fail("key " + key.label + " names unknown field " + component);
      // A descending component is stored as a negative field number: "-COMPANY" as field 1 gives
      // -1.
      key.components.push_back(sign * number);
    }
    for (const KeyDescriptor& earlier : keys) {
      if (SameTextIgnoringCase(earlier.label, key.label)) fail("key " + key.label + " declared twice");
    }
    // Numbers run from 1 and fit in uint8_t because of the 255-key limit checked above.
    key.number = static_cast<uint8_t>(keys.size() + 1);
    keys.push_back(std::move(key));
  }

  FileDescriptor::DeclaredParts parts;
  parts.label = label_;
  parts.prefix = prefix_;
  parts.driverName = driverName_;
  parts.driverString = driverString_;
  parts.name = name_;
  parts.attributes = attributes_;
  parts.recordType = std::move(type);
  parts.keys = std::move(keys);
  // Copied rather than moved, because Build() is const and may be called again.
  parts.memos = memos_;
  // The descriptor's constructor gives it a slot of its own, points its keys back at it and
  // allocates and clears its buffers.
  return FileDescriptor(std::move(parts));
}

}  // namespace mivo::files
