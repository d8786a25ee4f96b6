// From a table layout to a file descriptor, and from a stored definition to a layout.
#include "tools/wmk/table_layout.h"

#include <stdexcept>

#include "runtime/files/file_declaration.h"
#include "runtime/files/wmk/table_definition.h"

namespace wmk {

using mivo::FieldType;
using mivo::files::FileAttr;
using mivo::files::FileDeclaration;
using mivo::files::KeyAttr;

namespace {

// The prefix all labels share ("DAT" of "DAT:COMPANY"), or empty when they do not.
std::string CommonPrefix(const TableLayout& layout) {
  std::string prefix;
  bool first = true;
  // Each label counts by its part before the first colon, and a label with no colon counts as an
  // empty prefix. The first label sets the prefix, and any later mismatch clears it and ends the
  // search. So "DAT:COMPANY" and "DAT:NAME" give "DAT", while "DAT:A" and "X:B" give an empty
  // prefix.
  auto take = [&](const std::string& label) {
    const size_t colon = label.find(':');
    const std::string mine = colon == std::string::npos ? std::string() : label.substr(0, colon);
    if (first) {
      prefix = mine;
      first = false;
    } else if (mine != prefix) {
      prefix.clear();
      return false;
    }
    return true;
  };
  for (const LayoutField& f : layout.fields) {
    // Group ends carry no label and are skipped; with no labels at all the prefix stays empty.
    if (!f.groupEnd && !take(f.label)) return {};
  }
  for (const LayoutMemo& m : layout.memos) {
    if (!take(m.label)) return {};
  }
  for (const LayoutKey& k : layout.keys) {
    if (!take(k.label)) return {};
  }
  return prefix;
}

uint32_t ElementCount(const std::vector<uint32_t>& dims) {
  // The product is formed in 64 bits and then checked: dims {10, 20} give 200, while a zero
  // dimension or a count beyond 32 bits throws.
  uint64_t n = 1;
  for (uint32_t d : dims) n *= d;
  if (n == 0 || n > UINT32_MAX) throw std::invalid_argument("a DIM is out of range");
  return static_cast<uint32_t>(n);
}

// The name to give the declaration for a label, which adds the prefix back.
std::string NameOf(const std::string& label, const std::string& prefix) {
  // With a prefix, the label is taken to start with that prefix and a colon, and both are cut off:
  // "DAT:COMPANY" with "DAT" gives "COMPANY".
  if (prefix.empty()) return label;
  return label.substr(prefix.size() + 1);
}

}  // namespace

std::unique_ptr<BuiltFile> BuildFile(const TableLayout& layout, const std::string& name,
                                     const std::string& password) {
  const std::string prefix = CommonPrefix(layout);
  FileDeclaration declaration(layout.label.empty() ? "UNNAMED" : layout.label);
  declaration.Prefix(prefix).Driver("WMK").Name(name);
  // The Encrypt bit follows the password alone and the Thread bit is always dropped, whatever the
  // layout's attributes held.
  uint8_t attributes = layout.attributes & ~(FileAttr::Encrypt | FileAttr::Thread);
  if (!password.empty()) attributes |= FileAttr::Encrypt;
  declaration.Attributes(attributes);

  // Stack of the GROUP fields not yet closed, innermost last; the pointers point into the layout,
  // which is only read here.
  std::vector<const LayoutField*> openGroups;
  for (const LayoutField& f : layout.fields) {
    if (f.groupEnd) {
      // An END closes the innermost open group; an END with nothing open makes the layout faulty.
      if (openGroups.empty()) throw std::invalid_argument("END without GROUP");
      const LayoutField& group = *openGroups.back();
      openGroups.pop_back();
      // A group's DIM and OVER follow its END in a declaration.
      declaration.EndGroup();
      if (!group.dims.empty()) declaration.Dim({ElementCount(group.dims)});
      if (!group.over.empty()) declaration.Over(NameOf(group.over, prefix));
      continue;
    }
    if (f.type == FieldType::Group) openGroups.push_back(&f);
    const std::string fieldName = NameOf(f.label, prefix);
    switch (f.type) {
      // A group's DIM and OVER are applied at its END, so the steps below are skipped for it.
      case FieldType::Group: declaration.Group(fieldName); continue;
      case FieldType::Decimal: declaration.Decimal(fieldName, f.digits, f.places, f.picture); break;
      case FieldType::PDecimal: declaration.PDecimal(fieldName, f.digits, f.places, f.picture); break;
      default: declaration.Field(f.type, fieldName, f.size, f.picture); break;
    }
    // Every array is declared with one dimension holding its element count, so dims {3, 4} are
    // declared as 12 here and get their real dimensions after the build.
    if (!f.dims.empty()) declaration.Dim({ElementCount(f.dims)});
    if (!f.over.empty()) declaration.Over(NameOf(f.over, prefix));
    if (!f.externalName.empty()) declaration.Named(f.externalName);
  }
  for (const LayoutMemo& m : layout.memos) {
    if (m.blob) {
      declaration.Blob(NameOf(m.label, prefix));
    } else {
      declaration.Memo(NameOf(m.label, prefix), m.size);
    }
    if (m.binary) declaration.Binary();
    if (!m.externalName.empty()) declaration.Named(m.externalName);
  }
  for (const LayoutKey& k : layout.keys) {
    // The first component stands in for the whole list in the declaration, so a key without
    // components cannot be declared at all.
    if (k.components.empty()) throw std::invalid_argument("key " + k.label + " has no components");
    // The builder takes a fixed list; the real components are set once the record is laid out.
    const std::string first = k.components.front();
    if (k.attributes & KeyAttr::Index) {
      declaration.Index(NameOf(k.label, prefix), {first.substr(1)}, k.attributes);
    } else {
      declaration.Key(NameOf(k.label, prefix), {first.substr(1)}, k.attributes);
    }
    if (!k.externalName.empty()) declaration.Named(k.externalName);
  }

  auto built = std::make_unique<BuiltFile>(declaration);
  mivo::files::FileDescriptor& file = built->file;
  // The builder takes its lists as fixed lists: arrays were declared with their element
  // count as one dimension (which lays them out the same); now they get their dimensions.
  for (const LayoutField& f : layout.fields) {
    // Only arrays of two or more dimensions need correcting; a field the descriptor does not find
    // by its full label (FieldNumber gives 0) is passed over.
    if (f.groupEnd || f.dims.size() < 2) continue;
    if (const int number = file.FieldNumber(f.label)) {
      file.recordType->fields[static_cast<size_t>(number - 1)].dims = f.dims;
    }
  }
  // Key components.
  for (size_t i = 0; i < layout.keys.size(); ++i) {
    std::vector<int32_t> numbers;
    for (const std::string& component : layout.keys[i].components) {
      const int number = file.FieldNumber(component.substr(1));
      if (number == 0) {
        throw std::invalid_argument("key " + layout.keys[i].label + " names unknown field " +
                                    component.substr(1));
      }
      // The sign in front of a label gives the direction: "-DAT:NAME" naming field 2 becomes -2,
      // and "+DAT:NAME" becomes 2.
      numbers.push_back(component[0] == '-' ? -number : number);
    }
    file.Key(static_cast<int>(i + 1)).components = std::move(numbers);
  }
  if (!password.empty()) file.SetOwner(password);
  return built;
}

}  // namespace wmk

namespace wmk {

TableLayout LayoutFromDefinition(const mivo::wmk::TableDefinition& definition,
                                 const std::string& tableName) {
  using namespace mivo::wmk;
  TableLayout layout;
  layout.label = tableName;
  auto text = [](const DefinitionText& t) { return t.value_or(std::string()); };

  // Open groups: the offset one element of each ends at.
  struct Open {
    uint32_t end;
  };
  std::vector<Open> groups;
  std::vector<const FieldDef*> placed;  // fields so far, for OVER
  for (const FieldDef& def : definition.fields) {
    const bool over = (def.flags & kFieldOver) != 0;
    // A field at or past the end of the innermost group's element closes that group. A GROUP at
    // offset 10 of 20 bytes with 2 elements ends at 20, so a field at offset 20 emits an END
    // first.
    while (!groups.empty() && def.offset >= groups.back().end) {
      groups.pop_back();
      LayoutField end;
      end.groupEnd = true;
      layout.fields.push_back(std::move(end));
    }
    LayoutField f;
    f.type = static_cast<FieldType>(def.type);
    f.label = text(def.label);
    if (f.label.empty()) throw std::invalid_argument("a stored field has no label");
    // A stored element count of 0 is read as 1, and only one dimension is restored from the stored
    // count.
    const uint16_t elements = def.elements == 0 ? 1 : def.elements;
    if (elements > 1) f.dims = {elements};
    // The stored size covers all elements: 40 bytes over 4 elements give a 10-byte element.
    f.size = def.size / elements;
    f.digits = def.digits;
    f.places = def.places;
    f.picture = text(def.picture);
    if (over) {
      // The field it lies over is the outermost earlier field at the same offset that is
      // large enough.
      for (const FieldDef* earlier : placed) {
        // Fields are searched in stored order, so the earliest match is taken; fields that
        // themselves lie over another are never chosen.
        if (earlier->offset == def.offset && (earlier->flags & kFieldOver) == 0 &&
            earlier->size >= def.size) {
          f.over = text(earlier->label);
          break;
        }
      }
      if (f.over.empty()) throw std::invalid_argument("no field found that " + f.label + " lies over");
    }
    placed.push_back(&def);
    layout.fields.push_back(std::move(f));
    if (def.type == static_cast<uint8_t>(FieldType::Group)) {
      // A group stays open until its offset plus the size of one element.
      groups.push_back({static_cast<uint32_t>(def.offset + def.size / elements)});
    }
  }
  while (!groups.empty()) {
    groups.pop_back();
    LayoutField end;
    end.groupEnd = true;
    layout.fields.push_back(std::move(end));
  }
  for (const MemoDef& def : definition.memos) {
    LayoutMemo m;
    m.label = text(def.label);
    m.externalName = text(def.externalName);
    m.size = def.size;
    m.blob = (def.flags & kMemoBlob) != 0;
    m.binary = (def.flags & kMemoBinary) != 0;
    layout.memos.push_back(std::move(m));
  }
  for (const KeyDef& def : definition.keys) {
    LayoutKey k;
    k.label = text(def.label);
    k.externalName = text(def.externalName);
    k.attributes = def.attributes;
    for (const KeyComponent& c : def.components) {
      // A component names a field by its 0-based place in the stored field list; an index outside
      // that list is refused.
      if (c.field >= definition.fields.size()) throw std::invalid_argument("a key names no field");
      // Components are written in the "+LABEL" or "-LABEL" form that BuildFile reads back, with
      // the field's full label.
      k.components.push_back(((c.flags & kComponentDescending) ? "-" : "+") +
                             text(definition.fields[c.field].label));
    }
    layout.keys.push_back(std::move(k));
  }
  return layout;
}

}  // namespace wmk
