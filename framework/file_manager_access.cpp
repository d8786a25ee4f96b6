// The file manager's record operations: fetching, sequential reading, inserting, updating,
// priming new records and reserving their automatic numbers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "framework/error_manager.h"
#include "framework/file_manager.h"
#include "framework/relation_manager.h"
#include "runtime/core/error_state.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/files/statements.h"

namespace mivo {
namespace {

constexpr const char* kModule = "abfile";
constexpr int kAutoIncAttempts = 3;

// Keeps at most `width` characters: "abcdef" with width 3 gives "abc", and shorter text comes back
// unchanged.
std::string Cut(std::string_view text, size_t width) {
  return std::string(text.substr(0, std::min(text.size(), width)));
}

// A whole number written without exponent or point (auto-numbers can exceed 32 bits).
std::string NumberText(double value) {
  char text[64];
  // The "%.0f" format rounds to a whole number and prints no point or exponent, so 4294967296.0
  // becomes "4294967296", which a 32-bit integer could not hold.
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace

// --- Reading -----------------------------------------------------------------------------------

uint8_t FileManager::Fetch(files::KeyDescriptor& key) {
  // Any non-zero level from TryFetch, whether fatal or notify, clears the record buffer, so a
  // failed Fetch never leaves the previous record's values looking like the fetched one.
  const uint8_t result = TryFetch(key);
  if (result != 0) {
    Current().ClearRecord();
  }
  return result;
}

uint8_t FileManager::TryFetch(files::KeyDescriptor& key) {
  // A non-zero result from UseFile ends the call with LevelFatal before the file is touched; the
  // other readers and writers here start the same way.
  if (UseFile(2) != 0) return LevelFatal;
  files::Get(*File, key);
  // Any non-zero error code after Get gives LevelNotify, and TryFetch leaves the buffer as Get
  // left it.
  return ERRORCODE() == 0 ? LevelBenign : LevelNotify;
}

uint8_t FileManager::TryReget(std::string_view position) {
  if (UseFile(2) != 0) return LevelFatal;
  // The primary key is used when KeyByNumber finds one, and the file itself otherwise. Position
  // makes the same choice, so a position it returns is read back along the same path.
  if (files::KeyDescriptor* primary = KeyByNumber(PrimaryKey)) {
    files::Reget(*primary, position);
  } else {
    files::Reget(*File, position);
  }
  return ERRORCODE() == 0 ? LevelBenign : LevelNotify;
}

std::string FileManager::Position() {
  if (UseFile(2) != 0) return {};
  files::KeyDescriptor* primary = KeyByNumber(PrimaryKey);
  return Cut(primary != nullptr ? files::Position(*primary) : files::Position(*File),
             kPositionWidth);
}

// Next and Previous raise failures through Throw; TryNext and TryPrevious only return the level.
uint8_t FileManager::Next() { return NextServer(true, false); }
uint8_t FileManager::TryNext() { return NextServer(false, false); }
uint8_t FileManager::Previous() { return NextServer(true, true); }
uint8_t FileManager::TryPrevious() { return NextServer(false, true); }

uint8_t FileManager::NextServer(bool handleError, bool backwards) {
  if (UseFile(2) != 0) return LevelFatal;
  FileThreadState& state = State();
  for (;;) {
    // Cleared on every pass, so AtEOF is 1 only when this read found no record in the chosen
    // direction.
    state.AtEOF = 0;
    if (backwards) {
      files::Previous(*File);
    } else {
      files::Next(*File);
    }
    switch (ERRORCODE()) {
      case 0:
        return LevelBenign;
      case errors::RecordNotAvailable:
        state.AtEOF = 1;
        return LevelNotify;
      case errors::RecordHeld:
        // With SkipHeldRecords set, the loop reads on past a held record in the same direction
        // instead of reporting it.
        if (SkipHeldRecords) continue;
        SetError(msg::RecordHeld);
        return handleError ? Throw() : LevelNotify;
      default:
        SetError(msg::RetrieveRecord);
        // An unexpected error is LevelFatal when it is not handled, but only LevelNotify for a
        // held record.
        return handleError ? Throw() : LevelFatal;
    }
  }
}

// --- Writing -----------------------------------------------------------------------------------

uint8_t FileManager::Insert() { return InsertServer(true); }
uint8_t FileManager::TryInsert() { return InsertServer(false); }

uint8_t FileManager::InsertServer(bool handleError) {
  if (UseFile(2) != 0) return LevelFatal;
  // A record that fails validation is never written, and the error code checked below is not
  // reached.
  if (ValidateRecord() != 0) return LevelNotify;
  FileThreadState& state = State();
  if (HasAutoInc) {
    if (state.AutoIncDone) {
      // AutoIncDone is set only once priming has added the record, so a second Insert of a primed
      // record overwrites it instead of adding a copy.
      files::Put(*File);  // priming added the record already: write over it
    } else {
      // Priming adds the record with its numbers: nothing more to write.
      const uint8_t primed = handleError ? PrimeAutoInc() : TryPrimeAutoInc();
      // A failed priming returns at once; on success ERRORCODE below still reflects the add that
      // priming made.
      if (primed != 0) return LevelNotify;
    }
  } else {
    files::Add(*File);
  }
  const int code = ERRORCODE();
  if (code == 0) {
    // Clearing the flag makes the next Insert reserve fresh numbers rather than overwrite the
    // record just stored.
    state.AutoIncDone = 0;
    return LevelBenign;
  }
  if (code == errors::DuplicateKey) {
    SetError(msg::DuplicateKey);
    if (!handleError) return LevelNotify;
    // Name the first key on which the buffer repeats a stored record: look each unique
    // key's value up, then put buffer and current record back as they were.
    std::string keyName;
    // The lookups below overwrite the error state, so the duplicate-key failure is saved now and
    // put back before Throw reports it.
    const ErrorState failure = CurrentErrorState();
    const std::string position = files::Position(*File);
    files::FileDescriptor& file = Current();
    // The buffer and the memo buffers are copied so every Get below can be undone; without this
    // the caller's unsaved record would be lost.
    const std::vector<uint8_t> image(RecordAddress(), RecordAddress() + RecordSize());
    const std::vector<std::vector<uint8_t>> memos = file.memoBuffers;
    auto putBack = [&] {
      std::memcpy(RecordAddress(), image.data(), image.size());
      file.memoBuffers = memos;
    };
    for (const FileKey& row : *Keys) {
      // Keys that allow duplicates cannot cause DuplicateKey, so they are not looked up.
      if (row.Dups) continue;
      files::Get(*File, *row.Key);
      const bool found = ERRORCODE() == 0;
      // Restored after every lookup, because the next key's lookup must use the caller's values
      // and not those of a record just found.
      putBack();
      if (found) {
        keyName = row.Description;
        break;
      }
    }
    // An empty position means there was no current record to return to.
    if (!position.empty()) files::Reget(*File, position);
    // Restored once more because Reget reloads the stored record into the buffer.
    putBack();
    CurrentErrorState() = failure;
    // Stays empty when no unique key matched a stored record.
    Errors->MessageText = keyName;
    Throw();
    // LevelNotify is returned whatever Throw gives back.
    return LevelNotify;
  }
  SetError(msg::InsertFailed);
  return handleError ? Throw() : LevelNotify;
}

uint8_t FileManager::Update() { return UpdateServer(true); }
uint8_t FileManager::TryUpdate() { return UpdateServer(false); }

uint8_t FileManager::UpdateServer(bool handleError) {
  if (UseFile(2) != 0) return LevelFatal;
  // Validation failure gives LevelUser here, where InsertServer gives LevelNotify.
  if (ValidateRecord() != 0) return LevelUser;
  // Taken before Put so that, after a conflict, the stored version can be read back at the same
  // place.
  const std::string position = Position();
  files::Put(*File);
  const int code = ERRORCODE();
  if (code == 0) return LevelBenign;
  if (code == errors::ChangedByAnotherStation) {
    SetError(msg::ChangedByOtherStation);
    // Throw's result is ignored: even when the error is handled, the buffer is still reloaded
    // below.
    if (handleError) Throw();
    // The other station's version replaces the buffer.
    const ErrorState failure = CurrentErrorState();
    files::Watch(*File);
    TryReget(position);
    // The saved error replaces the one left by Watch and Reget, so the caller sees
    // ChangedByOtherStation.
    CurrentErrorState() = failure;
    return LevelNotify;
  }
  SetError(msg::PutFailed);
  return handleError ? Throw() : LevelNotify;
}

// --- Priming -------------------------------------------------------------------------------------

void FileManager::PrimeFields() {}

uint8_t FileManager::PrimeRecord(uint8_t suppressClear) {
  if (AliasedFile != nullptr) {
    FileManager& other = *AliasedFile;
    // The aliased file's open failure is returned as is, before its state is saved.
    if (const uint8_t opened = other.Open(); opened != 0) return opened;
    uint16_t saved = other.SaveFile();
    if (suppressClear) {
      // With suppressClear, the other file is primed from this buffer's current values; only the
      // smaller of the two record sizes is copied.
      std::memcpy(other.RecordAddress(), RecordAddress(), std::min(RecordSize(), other.RecordSize()));
    }
    const uint8_t result = other.PrimeRecord(suppressClear);
    if (result == 0) {
      // Only a successful priming is copied back, together with its reservation flag, so
      // CancelAutoInc and InsertServer on this manager know the record was added.
      std::memcpy(RecordAddress(), other.RecordAddress(), std::min(RecordSize(), other.RecordSize()));
      State().AutoIncDone = other.State().AutoIncDone;
    }
    // The aliased file's saved state is restored and the file closed whether or not priming
    // succeeded.
    other.RestoreFile(saved, nullptr, 1);
    other.Close();
    return result;
  }
  SetThread();
  // With suppressClear set, the values already in the buffer survive priming.
  if (!suppressClear) Current().ClearRecord();
  PrimeFields();
  if (HasAutoInc) {
    // Clearing the flag makes PrimeAutoInc reserve new numbers; PrimeAutoIncServer returns at once
    // while it is set.
    State().AutoIncDone = 0;
    return PrimeAutoInc();
  }
  return LevelBenign;
}

uint8_t FileManager::PrimeAutoInc() { return PrimeAutoIncServer(true); }
uint8_t FileManager::TryPrimeAutoInc() { return PrimeAutoIncServer(false); }

uint8_t FileManager::NextAutoNumber(const FileKey& row, bool handleError, double* value) {
  files::FileDescriptor& file = Current();
  const std::vector<KeyComponent>& components = *row.Fields;
  // AutoInc is the 1-based place of the numbered component in the key: AutoInc 2 in a key
  // (Customer, Line) numbers Line within each Customer.
  const KeyComponent& numbered = components[row.AutoInc - 1u];
  const FieldRef numberField = file.Field(numbered.FieldNumber);
  // The components before the numbered one, as a text, from the buffer as it is now.
  auto prefix = [&] {
    std::string text;
    for (size_t i = 0; i + 1 < row.AutoInc; ++i) {
      // The "|" after each part keeps ("ab","c") and ("a","bc") apart, giving "ab|c|" against
      // "a|bc|".
      text += FieldToText(file.Field(components[i].FieldNumber)) + "|";
    }
    return text;
  };
  const std::string wanted = prefix();
  if (components.size() == 1) {
    // A key with one component is numbered over the whole file, so no prefix needs to be matched.
    SetSequence(row.Key);
  } else {
    // The numbered field is set to an extreme and the key positioned at the buffer's values, so
    // the single read below lands at the edge of the current prefix.
    SetExtreme(numberField, numbered.Ascend != 0);
    files::Set(*row.Key, *row.Key);
  }
  // The record with the highest number comes last in an ascending key.
  if (numbered.Ascend) {
    files::Previous(*File);
  } else {
    files::Next(*File);
  }
  const int code = ERRORCODE();
  if (code == errors::RecordNotAvailable) {
    *value = 1;
    return 0;
  }
  if (code != 0) {
    SetError(msg::RetrieveRecord);
    return handleError ? Throw() : LevelNotify;
  }
  // prefix() is read again from the record just fetched. If it differs, for example "C8|" against
  // the wanted "C7|", the record belongs to another prefix and the wanted prefix has no numbers
  // yet.
  if (components.size() > 1 && prefix() != wanted) {
    *value = 1;  // the first number within this prefix
    return 0;
  }
  *value = std::floor(std::atof(FieldToText(numberField).c_str())) + 1.0;
  return 0;
}

uint8_t FileManager::PrimeAutoIncServer(bool handleError) {
  if (UseFile(2) != 0) return LevelFatal;
  FileThreadState& state = State();
  // Returns at once when nothing is numbered or the numbers are already reserved, so priming twice
  // adds only one record.
  if (!HasAutoInc || state.AutoIncDone) return LevelBenign;
  int failures = 0;
  for (;;) {
    for (const FileKey& row : *Keys) {
      if (row.AutoInc == 0) continue;
      // NextAutoNumber moves through the file with the buffer, so the buffer is saved and restored
      // around it and only the computed number is written in afterwards.
      uint16_t saved = SaveBuffer();
      double value = 0;
      const uint8_t result = NextAutoNumber(row, handleError, &value);
      RestoreBuffer(saved, nullptr, 1);
      // A lookup failure returns after the buffer is restored, and before any record is added.
      if (result != 0) return result;
      const KeyComponent& numbered = (*row.Fields)[row.AutoInc - 1u];
      FieldFromText(Current().Field(numbered.FieldNumber), NumberText(value));
    }
    files::Add(*File);  // reserves the numbers
    // A failed add, for example a duplicate key, makes the loop compute every number again from
    // the file's current last records.
    if (ERRORCODE() == 0) break;
    // After the third failure in a row the error is raised. If Throw returns LevelBenign, the
    // count starts over and another three attempts follow.
    if (++failures < kAutoIncAttempts) continue;
    SetError(msg::AutoIncrementFailed);
    if (!handleError || Throw() != LevelBenign) return LevelNotify;
    failures = 0;
  }
  // The flag tells InsertServer to overwrite the reserved record and tells CancelAutoInc that
  // there is a record to delete.
  State().AutoIncDone = 1;
  return LevelBenign;
}

uint8_t FileManager::CancelAutoInc(RelationManager* relations) {
  SetThread();
  // Without a reserved record there is nothing to undo.
  if (!HasAutoInc || !State().AutoIncDone) return LevelBenign;
  if (UseFile(2) != 0) return LevelBenign;
  uint8_t result = LevelBenign;
  if (relations != nullptr) {
    result = relations->Delete(0);
  } else {
    files::Delete(*File);
    if (ERRORCODE() != 0) result = Throw(msg::DeleteFailed);
  }
  // The flag stays set when deletion fails, so the reserved record is still known and the cancel
  // can be tried again.
  if (result == LevelBenign) State().AutoIncDone = 0;
  return result;
}

}  // namespace mivo
