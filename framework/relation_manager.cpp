// The relation manager: opening and closing along the relation graph, referential integrity
// on update and delete, transaction framing and quick-scan propagation.
#include "framework/relation_manager.h"

#include <algorithm>
#include <cstdio>

#include "framework/error_manager.h"
#include "runtime/core/error_state.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/files/statements.h"
#include "runtime/files/transaction.h"
#include "runtime/window/engine.h"

namespace mivo {
namespace {

// The module name every assertion in this file reports.
constexpr const char* kModule = "abfile";
// Passed as the timeout to files::Logout.
constexpr int32_t kTransactionTimeout = 2;

// True for RIClear, RIRestrict and RICascade (1 to 3). RINone (0) is the only mode that leaves
// children alone.
bool TakesAction(uint8_t mode) { return mode >= RIClear && mode <= RICascade; }

// The files marked for the running thread's coming transaction.
thread_local std::vector<files::FileDescriptor*> t_marked;

}  // namespace

// The sweep counter. Each top-level operation starts a new sweep by incrementing it, and a manager
// that stored the current value in LastTouched is skipped by cascaded calls, so a cycle in the
// relation graph is visited once.
int32_t RelationManager::Epoc = 0;

// Relations is allocated here, and AddRelation asserts on it, so Init must come before any
// relation is added.
void RelationManager::Init(FileManager& file, uint8_t useLogout) {
  Me = &file;
  UseLogout = useLogout;
  Relations = std::make_unique<std::vector<RelationRow>>();
  LastTouched = 0;
}

// Relations is reset at the end, so a second call returns at once.
void RelationManager::Kill() {
  if (!Relations) return;
  for (RelationRow& row : *Relations) {
    if (row.Fields) row.Fields->Kill();
  }
  Relations.reset();
}

RelationManager::~RelationManager() = default;

// A plain relation has no HisKey and both modes RINone. AddRelationLink adds links to whichever
// relation was added last.
void RelationManager::AddRelation(RelationManager& file) {
  MIVO_ASSERT(kModule, Relations != nullptr, "Relation manager incorrectly initialized.");
  RelationRow row;
  row.File = &file;
  row.Fields = std::make_unique<BufferedPairsClass>();
  row.Fields->Init();
  Relations->push_back(std::move(row));
}

void RelationManager::AddRelation(RelationManager& file, uint8_t updateMode, uint8_t deleteMode,
                                  files::KeyDescriptor& hisKey) {
  AddRelation(file);
  RelationRow& row = Relations->back();
  row.HisKey = &hisKey;
  row.UpdateMode = updateMode;
  row.DeleteMode = deleteMode;
}

// Both field numbers must be positive. The numbers are kept in Links, and the pair is first
// pointed at the current buffers; Pairs re-points it before each later use.
void RelationManager::AddRelationLink(std::string_view myField, std::string_view hisField) {
  MIVO_ASSERT(kModule, Relations != nullptr && !Relations->empty(),
              "Relation manager incorrectly initialized.");
  RelationRow& row = Relations->back();
  const int mine = Me->File->FieldNumber(myField);
  const int his = row.File->Me->File->FieldNumber(hisField);
  MIVO_ASSERT(kModule, mine > 0 && his > 0, "Relation link names an unknown field");
  row.Links.emplace_back(mine, his);
  row.Fields->AddPair(Me->Current().Field(mine), row.File->Me->Current().Field(his));
}

BufferedPairsClass& RelationManager::Pairs(RelationRow& row) {
  // Each thread works on its own copies of THREAD files: point the pairs at them.
  files::FileDescriptor& mine = Me->Current();
  files::FileDescriptor& his = row.File->Me->Current();
  FieldPairQueue& list = *row.Fields->List;
  // Bounded by both counts, so a list shorter or longer than Links is never overrun.
  for (size_t i = 0; i < row.Links.size() && i < list.size(); ++i) {
    list[i].Left = mine.Field(row.Links[i].first);
    list[i].Right = his.Field(row.Links[i].second);
  }
  return *row.Fields;
}

// --- Opening and closing ---------------------------------------------------------------------

uint8_t RelationManager::Open(uint8_t cascading) { return OpenCloseServer(cascading, true); }
uint8_t RelationManager::Close(uint8_t cascading) { return OpenCloseServer(cascading, false); }

// For example, A relates to B and B back to A. A.Open(0) raises Epoc to, say, 5 and marks A;
// B.Open(1) marks B; B's A.Open(1) then finds LastTouched == 5 and returns. The first failing
// result stops the walk.
uint8_t RelationManager::OpenCloseServer(uint8_t cascading, bool opening) {
  if (cascading && LastTouched == Epoc) return LevelBenign;
  if (!cascading) ++Epoc;
  LastTouched = Epoc;
  MIVO_ASSERT(kModule, Relations != nullptr, "Relation manager incorrectly initialized.");
  uint8_t result;
  if (opening) {
    result = Me->Open();
    // The file itself is opened now; related files stay lazily opened.
    if (result == LevelBenign && !cascading) result = Me->UseFile(2);
  } else {
    result = Me->Close();
  }
  for (RelationRow& row : *Relations) {
    if (result != LevelBenign) break;
    result = opening ? row.File->Open(1) : row.File->Close(1);
  }
  return result;
}

// Copies the current linking-field values into each pair's buffer. EqualLeftBuffer later compares
// against these to tell whether the links changed, and AssignBufferToLeft puts them back. Rows
// without links are skipped.
void RelationManager::Save() {
  if (!Relations) return;
  for (RelationRow& row : *Relations) {
    if (row.Fields && !row.Links.empty()) Pairs(row).AssignLeftToBuffer();
  }
}

// The high bit of propagate marks a cascaded call, which keeps the current sweep. The low seven
// bits give the scope: 0 this file only, 1 rows without HisKey, 2 rows with one, any other value
// every row. For example, propagate 2 bumps Epoc, sets this file and calls each child with 0x82.
void RelationManager::SetQuickScan(uint8_t on, uint8_t propagate) {
  if (propagate & 0x80) {
    if (LastTouched == Epoc) return;
  } else {
    ++Epoc;
  }
  LastTouched = Epoc;
  // Any value of on other than 1 turns quick scan off.
  files::Send(*Me->File, on == 1 ? "QUICKSCAN=on" : "QUICKSCAN=off");
  const uint8_t scope = propagate & 0x7F;
  if (scope == 0 || !Relations) return;
  for (RelationRow& row : *Relations) {
    const bool parent = row.HisKey == nullptr;
    if ((scope == 1 && parent) || (scope == 2 && !parent) || (scope != 1 && scope != 2)) {
      row.File->SetQuickScan(on, static_cast<uint8_t>(scope | 0x80));
    }
  }
}

uint8_t RelationManager::CancelAutoInc() { return Me->CancelAutoInc(this); }

// --- Transactions ------------------------------------------------------------------------------

uint8_t RelationManager::LogoutPrime() {
  if (const uint8_t used = Me->UseFile(2); used != LevelBenign) return used;
  if (!UseLogout) return LevelBenign;
  files::FileDescriptor& file = Me->Current();
  // A file with no driver skips this check and is still enlisted.
  if (file.driver != nullptr && !file.driver->Supports(files::OpCode::LOGOUT)) {
    // Error 80: the driver cannot frame a transaction. Say so once and go on without one.
    UseLogout = 0;
    std::fprintf(stderr, "abfile: Driver does not support transaction framing. (%s)\n",
                 Me->GetName().c_str());
    return LevelBenign;
  }
  // Each file is enlisted at most once, however many paths reach it.
  if (std::find(t_marked.begin(), t_marked.end(), Me->File) == t_marked.end()) {
    t_marked.push_back(Me->File);
  }
  return LevelBenign;
}

// Follows only relations whose update mode rewrites children (Cascade or Clear). Restrict only
// reads children, so they are not enlisted.
uint8_t RelationManager::LogoutUpdate() {
  uint8_t result = LogoutPrime();
  for (RelationRow& row : *Relations) {
    if (result != LevelBenign) break;
    if (row.UpdateMode == RICascade || row.UpdateMode == RIClear) result = row.File->LogoutUpdate();
  }
  return result;
}

// A cascaded delete enlists children for deletion. A cleared one enlists them as updates, since
// those children are rewritten rather than removed.
uint8_t RelationManager::LogoutDelete() {
  uint8_t result = LogoutPrime();
  for (RelationRow& row : *Relations) {
    if (result != LevelBenign) break;
    if (row.DeleteMode == RICascade) {
      result = row.File->LogoutDelete();
    } else if (row.DeleteMode == RIClear) {
      result = row.File->LogoutUpdate();
    }
  }
  return result;
}

// The marked list is cleared before and after, so a start that fails or needs no transaction
// leaves nothing for the next one. A failed Logout is reported as LogoutFailed with LevelNotify.
uint8_t RelationManager::StartTransaction(bool deleting) {
  t_marked.clear();
  uint8_t result = deleting ? LogoutDelete() : LogoutUpdate();
  if (result == LevelBenign && UseLogout && !t_marked.empty()) {
    files::Logout(kTransactionTimeout, t_marked);
    if (ERRORCODE() != 0) {
      Me->Throw(msg::LogoutFailed);
      result = LevelNotify;
    }
  }
  t_marked.clear();
  return result;
}

// The error state is kept across Rollback so the failure that led here, not the rollback's own
// status, is what a later Throw reports.
void RelationManager::RollbackIfFramed() {
  if (UseLogout && files::InTransaction()) {
    const ErrorState failure = CurrentErrorState();
    files::Rollback();
    CurrentErrorState() = failure;
  }
}

// Unlike RollbackIfFramed, this ignores UseLogout. It does nothing when no transaction is open.
void RelationManager::AbandonTransaction() {
  if (files::InTransaction()) {
    const ErrorState failure = CurrentErrorState();
    files::Rollback();
    CurrentErrorState() = failure;
  }
}

// --- Update ------------------------------------------------------------------------------------

uint8_t RelationManager::Update(uint8_t fromForm) {
  // Every return after this point is preceded by Close(0), which ends the sweep begun by Open(0).
  uint8_t result = Open(0);
  if (result != LevelBenign) {
    Close(0);
    return result;
  }
  if (UseLogout) {
    result = StartTransaction(false);
    if (result != LevelBenign) {
      Close(0);
      return result;
    }
  }
  // On failure from a form, ChangedByOtherStation becomes ChangesDisplayed. Either of those two
  // errors yields LevelNotify; any other failure yields LevelUser.
  result = Me->TryUpdate();
  if (result != LevelBenign) {
    RollbackIfFramed();
    AbandonTransaction();
    FileThreadState& state = Me->State();
    if (fromForm && state.LastError == msg::ChangedByOtherStation) {
      state.LastError = msg::ChangesDisplayed;
    }
    if (result == LevelNotify) Me->Throw();
    const bool changed = state.LastError == msg::ChangedByOtherStation ||
                         state.LastError == msg::ChangesDisplayed;
    result = changed ? LevelNotify : LevelUser;
    Close(0);
    return result;
  }
  // A child is visited only when this record's linking fields differ from the values Save kept.
  // Rows without HisKey (lookups of a parent) are never changed.
  for (RelationRow& row : *Relations) {
    if (!TakesAction(row.UpdateMode) || row.HisKey == nullptr) continue;
    BufferedPairsClass& pairs = Pairs(row);
    if (pairs.EqualLeftBuffer()) continue;
    result = row.File->UpdateSecondary(*row.HisKey, pairs, row.UpdateMode);
    if (result != LevelBenign) {
      // The change was refused or undone: the linking fields take their saved values again
      // (the related file's buffer has been put back as it was and says nothing of them).
      pairs.AssignBufferToLeft();
      AbandonTransaction();
      Close(0);
      return result;
    }
  }
  // Commits only when a transaction is actually open, for instance not after Logout was skipped.
  if (UseLogout && files::InTransaction()) {
    files::Commit();
    MIVO_ASSERT(kModule, ERRORCODE() == 0, "Unable to commit transaction");
  }
  Close(0);
  return LevelBenign;
}

// Puts the parent's linking values into the child's linking fields. For an update (fromBuffer) the
// values are the saved old ones, since the parent's fields already hold the new values. For a
// delete they are the current ones.
uint8_t RelationManager::FindChildren(files::KeyDescriptor& hisKey, BufferedPairsClass& pairs,
                                      bool fromBuffer, size_t limit,
                                      std::vector<std::string>* positions) {
  Me->Current().ClearRecord();
  if (fromBuffer) {
    pairs.AssignBufferToRight();
  } else {
    pairs.AssignLeftToRight();
  }
  const size_t linked = pairs.List ? pairs.List->size() : 0;
  // The linking fields lead the key, so linked + 1 is the first component after them.
  Me->ClearKey(hisKey, static_cast<uint8_t>(linked + 1), 255, 0);
  files::Set(hisKey, hisKey);
  for (;;) {
    const uint8_t read = Me->TryNext();
    if (read == LevelFatal) {
      RollbackIfFramed();
      Me->Throw();
      return LevelNotify;
    }
    // A non-fatal read failure is taken as the end of the file and ends the search without error.
    if (read != LevelBenign) return LevelBenign;  // end of file
    const bool matches = fromBuffer ? pairs.EqualRightBuffer() : pairs.EqualLeftRight();
    if (!matches) return LevelBenign;
    // Only positions are kept here. The records are reread one by one afterwards.
    positions->push_back(files::Position(*Me->File));
    if (positions->size() >= limit) return LevelBenign;
  }
}

uint8_t RelationManager::UpdateSecondary(files::KeyDescriptor& hisKey, BufferedPairsClass& pairs,
                                         uint8_t mode) {
  if (const uint8_t used = Me->UseFile(2); used != LevelBenign) return used;
  uint16_t saved = Me->SaveFile();
  // The children are found first and then changed one by one: a changed child moves within
  // the key, so reading on in key order could meet it again or pass others.
  std::vector<std::string> children;
  // For Restrict, a limit of 1 is enough, since a single child already refuses the change.
  uint8_t result = FindChildren(hisKey, pairs, true,
                                mode == RIRestrict ? 1 : SIZE_MAX, &children);
  for (const std::string& position : children) {
    if (result != LevelBenign) break;
    files::Reget(*Me->File, position);
    // A child that is gone, or whose links no longer hold the old values, is skipped.
    if (ERRORCODE() != 0 || !pairs.EqualRightBuffer()) continue;  // gone or changed meanwhile
    // Keeps the child's own linking values before changing them, so CascadeUpdates can tell
    // whether the grandchildren must follow.
    Save();
    switch (mode) {
      case RIRestrict:
        Me->SetError(msg::RestrictUpdate);
        RollbackIfFramed();
        Me->Throw();
        // Puts the parent's linking fields back to their saved values. The non-benign result then
        // stops the loop at its next pass.
        pairs.AssignBufferToLeft();
        result = LevelNotify;
        continue;
      case RIClear:
        pairs.ClearRight();
        break;
      case RICascade:
        pairs.AssignLeftToRight();
        break;
      default:
        AssertionFailed(kModule, __LINE__, "Invalid RI mode specified");
    }
    if (CascadeUpdates() != LevelBenign) result = LevelNotify;
  }
  // Restores the child file's record and position saved on entry, on every path.
  Me->RestoreFile(saved, nullptr, 1);
  return result;
}

// The grandchildren whose links changed are updated first, and the child record is written only
// after them. A refused grandchild puts the links back and returns LevelNotify without writing.
uint8_t RelationManager::CascadeUpdates() {
  for (RelationRow& row : *Relations) {
    if (!TakesAction(row.UpdateMode) || row.HisKey == nullptr) continue;
    BufferedPairsClass& pairs = Pairs(row);
    if (pairs.EqualLeftBuffer()) continue;
    if (row.File->UpdateSecondary(*row.HisKey, pairs, row.UpdateMode) != LevelBenign) {
      pairs.AssignBufferToLeft();
      return LevelNotify;
    }
  }
  if (Me->TryUpdate() != LevelBenign) {
    RollbackIfFramed();
    return Me->Throw();
  }
  return LevelBenign;
}

// --- Delete ------------------------------------------------------------------------------------

uint8_t RelationManager::Delete(uint8_t query) {
  // A non-benign answer to the confirmation cancels with LevelNotify before anything is opened.
  if (query && Me->Throw(msg::ConfirmDelete) != LevelBenign) return LevelNotify;
  const BusyCursor busy;  // the wait cursor while the record and its children go
  for (;;) {
    // Taken on each pass, so a retry rereads the same record after reopening and starting a new
    // transaction.
    const std::string position = Me->Position();
    uint8_t result = Open(0);
    if (result == LevelBenign && UseLogout) result = StartTransaction(true);
    if (result != LevelBenign) {
      Close(0);
      return result;
    }
    Me->TryReget(position);
    for (RelationRow& row : *Relations) {
      if (!TakesAction(row.DeleteMode) || row.HisKey == nullptr) continue;
      // Children are removed or cleared first. The record itself is deleted only when every
      // relation succeeded.
      result = row.File->DeleteSecondary(*row.HisKey, Pairs(row), row.DeleteMode);
      if (result != LevelBenign) break;
    }
    if (result == LevelBenign) {
      files::Delete(*Me->File);
      if (ERRORCODE() != 0) {
        Me->SetError(msg::DeleteFailed);
        RollbackIfFramed();
        Me->Throw();
        result = LevelNotify;
      } else if (UseLogout && files::InTransaction()) {
        files::Commit();
        MIVO_ASSERT(kModule, ERRORCODE() == 0, "Unable to commit transaction");
      }
    }
    AbandonTransaction();
    Close(0);
    if (result == LevelBenign) return result;
    // Ask whether to try again (without confirming the delete once more).
    if (Me->Throw(msg::RetryDelete) != LevelBenign) return result;
  }
}

// Children are found from the parent's current linking values, which a delete leaves unchanged.
uint8_t RelationManager::DeleteSecondary(files::KeyDescriptor& hisKey, BufferedPairsClass& pairs,
                                         uint8_t mode) {
  if (const uint8_t used = Me->UseFile(2); used != LevelBenign) return used;
  uint16_t saved = Me->SaveFile();
  std::vector<std::string> children;
  uint8_t result = FindChildren(hisKey, pairs, false,
                                mode == RIRestrict ? 1 : SIZE_MAX, &children);
  for (const std::string& position : children) {
    if (result != LevelBenign) break;
    files::Reget(*Me->File, position);
    if (ERRORCODE() != 0 || !pairs.EqualLeftRight()) continue;
    switch (mode) {
      case RIRestrict:
        Me->SetError(msg::RestrictDelete);
        RollbackIfFramed();
        Me->Throw();
        result = LevelNotify;
        break;
      case RIClear:
        // Save keeps the child's links before clearing them, so CascadeUpdates sees the change and
        // carries it down to the grandchildren.
        Save();
        pairs.ClearRight();
        if (CascadeUpdates() != LevelBenign) result = LevelNotify;
        break;
      case RICascade:
        // Deletes the grandchildren through this child's own relations first.
        for (RelationRow& row : *Relations) {
          if (!TakesAction(row.DeleteMode) || row.HisKey == nullptr) continue;
          result = row.File->DeleteSecondary(*row.HisKey, Pairs(row), row.DeleteMode);
          if (result != LevelBenign) break;
        }
        // When a grandchild fails, the child is kept and the failure is passed up.
        if (result != LevelBenign) break;
        files::Delete(*Me->File);
        if (ERRORCODE() != 0) {
          Me->SetError(msg::DeleteFailed);
          RollbackIfFramed();
          Me->Throw();
          result = LevelNotify;
        }
        break;
      default:
        AssertionFailed(kModule, __LINE__, "Invalid RI mode");
    }
  }
  // Restores the child file's saved record and position, whatever the result.
  Me->RestoreFile(saved, nullptr, 1);
  return result;
}

}  // namespace mivo
