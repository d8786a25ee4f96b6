// Declaring a file in C++: a builder that reads like the FILE declaration it stands for, lays
// out the record (packed, in declaration order) and produces the file descriptor.
//
//   FileDescriptor DATA = FileDeclaration("DATA").Prefix("DAT").Driver("WMK").Create().Thread()
//       .String("COMPANY", 20, "@s20")
//       .String("RATES", 20, "@s20")
//       .Key("KeyCompany", {"COMPANY"}, KeyAttr::Dup | KeyAttr::NoCase)
//       .Build();
//
// Modifiers apply to the item declared last: Dim(), Over(), Picture(), MarkSecret() to the last
// field, Binary() to the last memo, Named() to the last field, memo or key. Key components are
// field names (with or without the prefix); a leading "-" sorts that component descending.
// Build() throws std::invalid_argument for a faulty declaration (a programming error).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_descriptor.h"

namespace mivo::files {

class FileDeclaration {
 public:
  explicit FileDeclaration(std::string label);

  // --- The file ---
  FileDeclaration& Prefix(std::string prefix);
  FileDeclaration& Driver(std::string name, std::string options = {});
  FileDeclaration& Name(std::string fixedName);
  FileDeclaration& NameVariable(const std::string* variable);
  FileDeclaration& NameVariable(const char* buffer, size_t size);
  FileDeclaration& Create() { return Attributes(FileAttr::Create); }
  FileDeclaration& Thread() { return Attributes(FileAttr::Thread); }
  FileDeclaration& Encrypt() { return Attributes(FileAttr::Encrypt); }
  FileDeclaration& Reclaim() { return Attributes(FileAttr::Reclaim); }
  FileDeclaration& Oem() { return Attributes(FileAttr::Oem); }
  FileDeclaration& Attributes(uint8_t bits);

  // --- Fields of the record ---
  FileDeclaration& Byte(std::string name) { return Field(FieldType::Byte, std::move(name), 1); }
  FileDeclaration& Short(std::string name) { return Field(FieldType::Short, std::move(name), 2); }
  FileDeclaration& UShort(std::string name) { return Field(FieldType::UShort, std::move(name), 2); }
  FileDeclaration& Long(std::string name) { return Field(FieldType::Long, std::move(name), 4); }
  FileDeclaration& ULong(std::string name) { return Field(FieldType::ULong, std::move(name), 4); }
  FileDeclaration& SReal(std::string name) { return Field(FieldType::SReal, std::move(name), 4); }
  FileDeclaration& Real(std::string name) { return Field(FieldType::Real, std::move(name), 8); }
  FileDeclaration& Date(std::string name, std::string picture = {});
  FileDeclaration& Time(std::string name, std::string picture = {});
  FileDeclaration& Decimal(std::string name, uint8_t digits, uint8_t places,
                           std::string picture = {});
  FileDeclaration& PDecimal(std::string name, uint8_t digits, uint8_t places,
                            std::string picture = {});
  FileDeclaration& String(std::string name, uint32_t size, std::string picture = {});
  FileDeclaration& CString(std::string name, uint32_t size, std::string picture = {});
  FileDeclaration& PString(std::string name, uint32_t size, std::string picture = {});
  // Any type by its code and size (for types without a method of their own).
  FileDeclaration& Field(FieldType type, std::string name, uint32_t size,
                         std::string picture = {});
  FileDeclaration& Group(std::string name);
  FileDeclaration& EndGroup();

  // --- Modifiers of the last item ---
  FileDeclaration& Dim(std::initializer_list<uint32_t> dimensions);
  FileDeclaration& Over(std::string fieldName);
  FileDeclaration& Picture(std::string picture);
  FileDeclaration& MarkSecret();
  FileDeclaration& Named(std::string externalName);
  FileDeclaration& Binary();

  // --- Memos and keys ---
  FileDeclaration& Memo(std::string name, uint32_t size);
  FileDeclaration& Blob(std::string name);
  FileDeclaration& Key(std::string name, std::initializer_list<std::string_view> components,
                       uint16_t attributes = 0);
  FileDeclaration& Index(std::string name, std::initializer_list<std::string_view> components,
                         uint16_t attributes = 0);

  // The descriptor, laid out; the declaration can be built again.
  FileDescriptor Build() const;

 private:
  enum class Item : uint8_t { None, Field, Memo, Key };
  struct FieldItem {
    FieldDescriptor field;   // type, label, sizes, picture, digits, dims, names, secret
    bool groupStart = false;
    bool groupEnd = false;   // the END of a group (not a field)
    std::string overName;
  };
  struct KeyItem {
    KeyDescriptor key;
    std::vector<std::string> componentNames;
  };

  std::string Label(const std::string& name) const;
  FieldItem* LastField();
  FieldItem* LastFieldOrGroup();  // the field just declared, or the group just ended
  FileDeclaration& AddKey(std::string name, std::initializer_list<std::string_view> components,
                          uint16_t attributes);
  void Fail(std::string message);

  std::string label_;
  std::string prefix_;
  std::string driverName_;
  std::string driverString_;
  ExternalName name_;
  uint8_t attributes_ = 0;
  std::vector<FieldItem> fields_;
  std::vector<MemoDescriptor> memos_;
  std::vector<KeyItem> keys_;
  Item last_ = Item::None;
  int openGroups_ = 0;
  std::string error_;  // the first fault found while declaring
};

}  // namespace mivo::files
