// FilesManager: the map from files to their managers and the per-thread, per-procedure usage
// stacks that save a file's state when a nested procedure starts using it and put it back
// when that procedure closes it.
#include <algorithm>

#include "framework/error_manager.h"
#include "framework/file_manager.h"
#include "runtime/core/runtime_errors.h"

namespace mivo {
namespace {

constexpr const char* kModule = "abfile";

bool MapOrder(const FileMapping& row, const files::FileDescriptor* id) {
  // std::less gives a total order over pointers, which the binary searches on the sorted Map
  // depend on.
  return std::less<const files::FileDescriptor*>()(row.FileLabel, id);
}

}  // namespace

FilesManager& GlobalFilesManager() {
  // A function-local static: one instance, created on the first call.
  static FilesManager manager;
  return manager;
}

const files::FileDescriptor* FilesManager::GetFileID(const files::FileDescriptor& file) {
  // The id is the address of the declared descriptor, so every descriptor whose Declared() returns
  // the same object shares one mapping and one set of usage rows.
  return &file.Declared();
}

void FilesManager::AddFileMapping(FileManager& manager) {
  const files::FileDescriptor* id = GetFileID(*manager.File);
  auto at = std::lower_bound(Map.begin(), Map.end(), id, MapOrder);
  // Each id may have only one manager; registering a second manager for it is an assertion.
  MIVO_ASSERT(kModule, at == Map.end() || at->FileLabel != id, "Mapping for file already exists");
  // Inserting at the lower bound keeps Map sorted by FileLabel for the lookups below.
  Map.insert(at, {id, &manager});
  // Errs comes from the first manager registered and is dropped when the last mapping goes.
  if (Errs == nullptr) Errs = manager.Errors;
}

void FilesManager::RemoveFileMapping(const files::FileDescriptor* fileId) {
  auto at = std::lower_bound(Map.begin(), Map.end(), fileId, MapOrder);
  MIVO_ASSERT(kModule, at != Map.end() && at->FileLabel == fileId, "File mapping not found");
  Map.erase(at);
  // The usage rows of the file go with it.
  std::erase_if(Usage, [&](const FileUsage& row) { return row.Id == fileId; });
  // current_ may point into a row just erased, so it is dropped.
  current_ = nullptr;
  if (Map.empty()) Errs = nullptr;
}

void FilesManager::RemoveFileMapping(FileManager& manager) {
  RemoveFileMapping(GetFileID(*manager.File));
}

FileManager* FilesManager::GetFileMapping(const files::FileDescriptor* fileId) {
  if (fileId == nullptr) return nullptr;
  // Any descriptor of a declared file finds that file's manager; null, or an unregistered file,
  // gives nullptr.
  const files::FileDescriptor* id = &fileId->Declared();
  auto at = std::lower_bound(Map.begin(), Map.end(), id, MapOrder);
  return at != Map.end() && at->FileLabel == id ? at->Manager : nullptr;
}

uint8_t FilesManager::FindRecord(FileManager& manager) {
  const int32_t thread = FileThreadNumber();
  const files::FileDescriptor* id = GetFileID(*manager.File);
  current_ = nullptr;
  for (FileUsage& row : Usage) {
    // Usage is sorted by (Thread, Id, ScopeLevel), so the last match is the innermost scope of
    // this file on this thread.
    if (row.Thread == thread && row.Id == id) current_ = &row;  // the highest scope comes last
  }
  return current_ != nullptr ? LevelBenign : LevelNotify;
}

void FilesManager::NoteUsage(FileManager& manager, uint8_t level) {
  const std::string procedure = manager.Errors != nullptr ? manager.Errors->GetProcedureName()
                                                          : std::string();
  FileUsage pushed;
  if (FindRecord(manager) == LevelBenign) {
    // In the same procedure no row is pushed; UStat only rises. Levels 1 then 3 leave 3, and 3
    // then 1 also leave 3.
    if (current_->Proc == procedure) {
      current_->UStat = std::max(current_->UStat, level);
      return;
    }
    pushed.ScopeLevel = static_cast<uint16_t>(current_->ScopeLevel + 1);
    // In a different procedure a new scope goes one level deeper. The file's state is held for
    // restoring unless the level is 3; a first use gets scope 1 and holds no state.
    if (level != 3) pushed.Hold = manager.SaveFile();
  } else {
    pushed.ScopeLevel = 1;
  }
  pushed.Thread = FileThreadNumber();
  pushed.Proc = procedure;
  pushed.Id = GetFileID(*manager.File);
  pushed.UStat = level;
  // Keep the order (Thread, Id, ScopeLevel).
  auto at = std::upper_bound(Usage.begin(), Usage.end(), pushed,
                             [](const FileUsage& a, const FileUsage& b) {
                               if (a.Thread != b.Thread) return a.Thread < b.Thread;
                               if (a.Id != b.Id) return std::less<const void*>()(a.Id, b.Id);
                               return a.ScopeLevel < b.ScopeLevel;
                             });
  Usage.insert(at, std::move(pushed));
  // Insertion can move the rows, so the pointer is not kept.
  current_ = nullptr;
}

void FilesManager::NoteOpen(FileManager& manager) {
  if (FindRecord(manager) != LevelBenign) return;
  const std::string procedure = manager.Errors != nullptr ? manager.Errors->GetProcedureName()
                                                          : std::string();
  // Opens repeated within the same procedure are counted, so only the matching last close pops the
  // scope.
  if (current_->Proc == procedure) ++current_->NestedOpen;
}

void FilesManager::NoteClose(FileManager& manager) {
  if (FindRecord(manager) != LevelBenign) return;
  const std::string procedure = manager.Errors != nullptr ? manager.Errors->GetProcedureName()
                                                          : std::string();
  if (current_->Proc != procedure) return;
  // A close that balances a nested open only lowers the count; the row and its held state stay.
  if (current_->NestedOpen > 0) {
    --current_->NestedOpen;
    return;
  }
  uint16_t hold = current_->Hold;
  // The held state is restored with 1 only when the scope's highest usage was below 3.
  const uint8_t restore = current_->UStat < 3 ? 1 : 0;
  const files::FileDescriptor* id = current_->Id;
  const int32_t thread = current_->Thread;
  const uint16_t scope = current_->ScopeLevel;
  // Restoring uses the file, which notes usage on this same row; the row goes afterwards.
  if (hold != 0) manager.RestoreFile(hold, nullptr, restore);
  // The row is found again by its key because RestoreFile may have moved rows, leaving current_
  // stale.
  std::erase_if(Usage, [&](const FileUsage& row) {
    return row.Thread == thread && row.Id == id && row.ScopeLevel == scope;
  });
  current_ = nullptr;
}

}  // namespace mivo
