// Declarations and helpers shared by the WMK driver tests: a small table with a unique LONG
// key, a case-blind duplicate key and a memo, stored at a path held in a variable.
#pragma once

#include <string>

#include "runtime/core/error_state.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/wmk_driver.h"

namespace mivo::wmk::testing {

// PEOPLE: ID (LONG, unique key 1), NAME (STRING 20, DUP NOCASE key 2), NOTE memo; with
// `thread`, declared THREAD (each thread its own copy and instance).
inline files::FileDescriptor DeclarePeople(const std::string* path, bool thread = false) {
  InstallWmkDriver();
  files::FileDeclaration people("PEOPLE");
  people.Prefix("PEO").Driver("WMK").NameVariable(path);
  if (thread) people.Thread();
  return people.Long("ID")
      .String("NAME", 20, "@s20")
      .Memo("NOTE", 600)
      .Key("KeyId", {"ID"}, 0)
      .Key("KeyName", {"NAME"}, files::KeyAttr::Dup | files::KeyAttr::NoCase)
      .Build();
}

inline void SetPerson(files::FileDescriptor& f, int32_t id, const std::string& name,
                      const std::string& note = {}) {
  f.ClearRecord();
  FieldFromText(f.Field(1), std::to_string(id));
  FieldFromText(f.Field(2), name);
  auto& memo = f.MemoBuffer(1);
  for (size_t i = 0; i < note.size() && i < memo.size(); ++i) memo[i] = uint8_t(note[i]);
}

inline int32_t PersonId(files::FileDescriptor& f) { return std::stoi(FieldToText(f.Field(1))); }
inline std::string PersonName(files::FileDescriptor& f) {
  std::string name = FieldToText(f.Field(2));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace mivo::wmk::testing
