// The INI manager: the program's persistent settings in one INI file.
//
// Entries are read and written one at a time through the platform's private-profile access;
// only the register of sectors (section names made of a family, an item and a type) is kept
// in memory between Init and Kill. Window procedures save and restore their window's
// placement in a section named after the procedure; lists are stored as a count entry and
// one entry per row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/queue/queue.h"
#include "runtime/values/field.h"

namespace mivo {

class WindowPlacement;

// One row of the sector register.
struct SectorRecord {
  char Family[100];
  char Item[100];
  char Type[100];
};

// The sector register's queue, kept in ascending order of (Family, Item, Type).
class SectorQueue {
 public:
  SectorQueue();
  SectorQueue(const SectorQueue&) = delete;
  SectorQueue& operator=(const SectorQueue&) = delete;

  FieldRef Family() { return {FieldType::CString, Record.Family, sizeof Record.Family}; }
  FieldRef Item() { return {FieldType::CString, Record.Item, sizeof Record.Item}; }
  FieldRef Type() { return {FieldType::CString, Record.Type, sizeof Record.Type}; }

  // Fills the buffer and adds it at its key position.
  bool Add(std::string_view family, std::string_view item, std::string_view type);
  // True when a row with exactly these parts exists (the buffer is left at an unknown row).
  bool Contains(std::string_view family, std::string_view item, std::string_view type);

  SectorRecord Record{};  // the buffer
  Queue Rows;
};

class INIClass {
 public:
  static constexpr size_t kFileNameWidth = 259;
  static constexpr size_t kValueWidth = 5000;  // longest value written or read back
  static constexpr const char* kUnknown = "---Unknown---";
  static constexpr const char* kSectorSection = "Sectors";
  static constexpr const char* kSectorName = "__Dont_Touch_Me__";

  INIClass();
  virtual ~INIClass();
  INIClass(const INIClass&) = delete;
  INIClass& operator=(const INIClass&) = delete;

  // Stores the name, calls Fetch() and loads the sector register.
  void Init(std::string_view fileName);
  // Writes the sector register back and disposes of it; a second call does nothing.
  void Kill();

  // Virtual operations, in slot order: the program's own global settings (nothing here).
  // A derived class that overrides them brings the other overloads back with
  // "using INIClass::Fetch; using INIClass::Update;".
  virtual void Fetch();
  virtual void Update();

  // One entry: its value, or "---Unknown---" when it does not exist.
  std::string Fetch(std::string_view sector, std::string_view name);
  // One entry: its value, or empty text when it does not exist.
  std::string TryFetch(std::string_view sector, std::string_view name);
  // Writes one entry; false when the file could not be written.
  bool Update(std::string_view sector, std::string_view name, std::string_view value);
  // The field-th (1-based) comma-separated part of an entry; too few parts is an assertion.
  std::string FetchField(std::string_view sector, std::string_view name, uint8_t field);

  // Lists: a count under `name`, row i under name + "_" + i as "f1[,f2][,f3]". The fields
  // refer into the queue's buffer. FetchQueue appends the stored rows to the queue.
  void FetchQueue(std::string_view sector, std::string_view name, Queue& queue,
                  const FieldRef& f1, const FieldRef* f2 = nullptr, const FieldRef* f3 = nullptr);
  bool Update(std::string_view sector, std::string_view name, Queue& queue, const FieldRef& f1,
              const FieldRef* f2 = nullptr, const FieldRef* f3 = nullptr);

  // A window's placement under the procedure's section.
  void Fetch(std::string_view procedure, WindowPlacement& window);
  void Update(std::string_view procedure, WindowPlacement& window);

  // Sectors: Family + "$" + Item + "$$" + Type.
  static std::string GetSector(std::string_view family, std::string_view item,
                               std::string_view type);
  // Splits a sector name; a name with an empty family or item is an assertion.
  static void GetFamily(std::string_view sector, std::string* family, std::string* item,
                        std::string* type);
  void AddSector(std::string_view sector);
  // Empties `result` and copies into it every registered sector whose parts equal the
  // non-blank arguments.
  void GetSectors(std::string_view family, std::string_view item, std::string_view type,
                  SectorQueue& result);

  // Fields, in declaration order.
  std::string FileName;
  std::unique_ptr<SectorQueue> Sectors;
};

}  // namespace mivo
