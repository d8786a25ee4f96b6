// Writing a file's declaration into the driver trace.
#include "runtime/files/wmk/dump_declaration.h"

#include <cstdlib>
#include <vector>

#include "runtime/files/file_descriptor.h"

namespace mivo::wmk {

namespace {

using files::FieldDescriptor;
using files::FileAttr;
using files::FileDescriptor;
using files::KeyAttr;
using files::KeyDescriptor;
using files::MemoDescriptor;

// Type codes above this one are written as UNKNOWN by DumpTypeName instead of being looked up with
// FieldTypeName.
constexpr uint8_t kLastTypeCode = 30;  // STDNUM

// Pads with blanks to `width` columns; a longer text is written whole with no blank after it, so
// the columns after it shift.
void AppendPadded(std::string* out, std::string_view text, size_t width) {
  out->append(text);
  if (text.size() < width) out->append(width - text.size(), ' ');
}

void AppendName(std::string* out, std::string_view name) {
  out->append(",NAME('").append(name).append("')");
}

// A picture as declared ("@s20") without its "@", which the dump writes itself.
std::string_view PictureBody(std::string_view picture) {
  if (!picture.empty() && picture.front() == '@') picture.remove_prefix(1);
  return picture;
}

// Writes the FILE line: the label padded to 18 columns, the driver with its optional driver
// string, the owner only as the mask, the name when there is one, then one option word for each
// attribute bit that is set.
void AppendFileLine(std::string* out, const FileDescriptor& file, std::string_view driverName) {
  AppendPadded(out, file.label, 18);
  out->append("FILE,DRIVER('").append(driverName).append("'");
  if (!file.driverString.empty()) out->append(",'").append(file.driverString).append("'");
  out->append(")");
  if (file.HasOwner()) out->append(",OWNER(").append(files::Secret::kMask).append(")");
  const std::string name = file.NameText();
  if (!name.empty()) AppendName(out, name);
  static constexpr struct {
    uint8_t bit;
    const char* text;
  } kOptions[] = {{FileAttr::Create, ",CREATE"},
                  {FileAttr::Encrypt, ",ENCRYPT"},
                  {FileAttr::Reclaim, ",RECLAIM"},
                  {FileAttr::Thread, ",THREAD"}};
  for (const auto& option : kOptions) {
    if ((file.attributes & option.bit) != 0) out->append(option.text);
  }
  out->append("\r\n");
}

// Writes a KEY or INDEX line. Each component is a 1-based field number whose sign gives the
// direction, so -3 is written as "-" and the label of the third field; a number outside the field
// list is written as its value in parentheses, e.g. "+(12)".
void AppendKeyLine(std::string* out, const FileDescriptor& file, const KeyDescriptor& key) {
  AppendPadded(out, key.label, 20);
  out->append(key.IsIndex() ? "INDEX(" : "KEY(");
  const auto& fields = file.recordType->fields;
  for (size_t i = 0; i < key.components.size(); ++i) {
    if (i != 0) out->push_back(',');
    const int32_t component = key.components[i];
    out->push_back(component < 0 ? '-' : '+');
    const size_t number = static_cast<size_t>(std::labs(component));
    if (number >= 1 && number <= fields.size()) {
      out->append(fields[number - 1].label);
    } else {
      out->append("(").append(std::to_string(number)).append(")");
    }
  }
  out->append(")");
  static constexpr struct {
    uint16_t bit;
    const char* text;
  } kAttributes[] = {{KeyAttr::Dup, ",DUP"},
                     {KeyAttr::Opt, ",OPT"},
                     {KeyAttr::NoCase, ",NOCASE"},
                     {KeyAttr::Primary, ",PRIMARY"}};
  for (const auto& attribute : kAttributes) {
    if (key.Has(attribute.bit)) out->append(attribute.text);
  }
  if (!key.externalName.empty()) AppendName(out, key.externalName);
  out->append("\r\n");
}

void AppendMemoLine(std::string* out, const MemoDescriptor& memo) {
  AppendPadded(out, memo.label, 20);
  if (memo.IsBlob()) {
    out->append("BLOB");
  } else {
    out->append("MEMO(").append(std::to_string(memo.size)).append(")");
  }
  if (!memo.externalName.empty()) AppendName(out, memo.externalName);
  if (memo.IsBinary()) out->append(",BINARY");
  out->append("\r\n");
}

void AppendFieldLine(std::string* out, const std::vector<FieldDescriptor>& fields,
                     const FieldDescriptor& field) {
  AppendPadded(out, field.label, 20);
  out->append(DumpTypeName(static_cast<uint8_t>(field.type)));
  switch (field.type) {
    case FieldType::Decimal:
    case FieldType::PDecimal: {
      // The digit count comes from the byte size: elementSize 4 gives DECIMAL(7,places). The zero
      // check keeps the unsigned 2*0-1 from wrapping to a huge count.
      const uint32_t digits = field.elementSize == 0 ? 0 : 2 * field.elementSize - 1;
      out->append("(").append(std::to_string(digits)).append(",");
      out->append(std::to_string(field.places)).append(")");
      break;
    }
    case FieldType::String:
    case FieldType::CString:
    case FieldType::PString:
      // A picture takes the place of the length: "@s20" is written "(@s20)", because PictureBody
      // removes the stored "@" so it is not doubled.
      if (!field.picture.empty()) {
        out->append("(@").append(PictureBody(field.picture)).append(")");
      } else {
        out->append("(").append(std::to_string(field.elementSize)).append(")");
      }
      break;
    default:
      break;
  }
  if (!field.dims.empty()) {
    out->append(", DIM(");
    for (size_t i = 0; i < field.dims.size(); ++i) {
      if (i != 0) out->push_back(',');
      out->append(std::to_string(field.dims[i]));
    }
    out->append(")");
  }
  // `over` is the 1-based number of the field this one lies over; 0 or a number past the list
  // writes no OVER.
  if (field.over != 0 && field.over <= fields.size()) {
    out->append(", OVER(").append(fields[field.over - 1].label).append(")");
  }
  // An external name equal to the label adds nothing and is left out.
  if (!field.externalName.empty() && field.externalName != field.label) {
    AppendName(out, field.externalName);
  }
  out->append("\r\n");
}

}  // namespace

std::string DumpTypeName(uint8_t code) {
  if (code > kLastTypeCode) return "UNKNOWN";
  return FieldTypeName(code);
}

void AppendDeclarationDump(std::string* out, const FileDescriptor& file,
                           std::string_view driverName) {
  AppendFileLine(out, file, driverName);
  // Keys are fetched through Key() with numbers from 1; memos are indexed from 0 and are skipped
  // entirely when the memo array is null.
  for (int k = 1; k <= file.keyCount; ++k) AppendKeyLine(out, file, file.Key(k));
  for (int m = 0; m < file.memoCount && file.memos != nullptr; ++m) {
    AppendMemoLine(out, file.memos[m]);
  }
  static constexpr std::string_view kIndent20 = "                    ";
  out->append(kIndent20).append("RECORD\r\n");
  if (file.recordType) {
    const auto& fields = file.recordType->fields;
    std::vector<uint32_t> openGroups;  // numbers of the last members of the open groups
    // groupEnd is the number of a group's last member. With field 1 a GROUP ending at 3 and fields
    // 2..4 LONG, 3 is pushed at field 1, its END is written after field 3, and field 4 follows
    // outside the group.
    for (uint32_t number = 1; number <= fields.size(); ++number) {
      const FieldDescriptor& field = fields[number - 1];
      AppendFieldLine(out, fields, field);
      if (field.type == FieldType::Group && field.groupEnd > number) {
        openGroups.push_back(field.groupEnd);
        continue;
      }
      // A group without members (or a member that is a group's last) closes the groups.
      while (!openGroups.empty() && openGroups.back() <= number) {
        out->append(kIndent20).append("END\r\n");
        openGroups.pop_back();
      }
      // A group with no members (groupEnd not past its own number) gets its END straight after its
      // own line.
      if (field.type == FieldType::Group) out->append(kIndent20).append("END\r\n");
    }
    // Groups whose last member lies past the end of the field list are closed here, so every GROUP
    // line gets an END.
    while (!openGroups.empty()) {
      out->append(kIndent20).append("END\r\n");
      openGroups.pop_back();
    }
  }
  // Closes RECORD at the 20-column indent, then closes the FILE at 18 columns to match its label,
  // followed by the empty line that ends the block.
  out->append(kIndent20).append("END\r\n");
  out->append("                  END\r\n\r\n");
}

}  // namespace mivo::wmk
