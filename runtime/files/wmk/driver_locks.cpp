// Record holds, watches and table locks: HOLD, RELEASE, LOCK and UNLOCK (with and without a
// time) over the lock region, and the program-wide owners that make two instances of one
// program exclude each other as two stations do.
#include <chrono>
#include <thread>

#include "runtime/core/error_state.h"
#include "runtime/files/wmk/driver_instance.h"

namespace mivo::wmk {

using files::ArgBlock;

int WmkInstance::Hold(ArgBlock& args, bool withTime) {
  holdNext_ = true;
  holdSeconds_ = withTime ? args.seconds : 0;
  return 0;
}

int WmkInstance::TakeRecordLock(uint32_t record) {
  auto& owners = physical_->NumberOwners();
  auto it = owners.find(record);
  if (it != owners.end() && it->second != this) return errors::RecordHeld;
  if (held_ != record) {
    if (physical_->NeedsWriterLock() && physical_->LockNumber(record) != 0) return errors::RecordHeld;
    if (held_ != 0) DropRecordLock(held_);
  }
  owners[record] = this;
  held_ = record;
  holdNext_ = false;
  return 0;
}

void WmkInstance::DropRecordLock(uint32_t record) {
  if (!physical_) return;
  auto& owners = physical_->NumberOwners();
  auto it = owners.find(record);
  if (it != owners.end() && it->second == this) {
    owners.erase(it);
    // A change not yet committed keeps the byte until its commit.
    if (physical_->NeedsWriterLock() && !physical_->ChangeLocked(record)) {
      physical_->UnlockNumber(record);
    }
  }
  if (held_ == record) held_ = 0;
}

int WmkInstance::Release() {
  holdNext_ = false;
  if (held_ != 0) {
    std::lock_guard<std::recursive_mutex> guard(physical_->Mutex());
    DropRecordLock(held_);
  }
  return 0;
}

int WmkInstance::LockTable(ArgBlock& args, bool withTime) {
  if (tableLocked_) return 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(withTime ? args.seconds : 0);
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> guard(physical_->Mutex());
      auto& owners = physical_->NumberOwners();
      auto it = owners.find(table_);
      if (it == owners.end() &&
          (!physical_->NeedsWriterLock() || physical_->LockNumber(table_) == 0)) {
        owners[table_] = this;
        tableLocked_ = true;
        return 0;
      }
    }
    if (withTime && std::chrono::steady_clock::now() >= until) return errors::FileIsLocked;
    // Attempts repeat until the lock is had (or the time has passed).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int WmkInstance::UnlockTable() {
  if (!tableLocked_) return 0;
  std::lock_guard<std::recursive_mutex> guard(physical_->Mutex());
  auto& owners = physical_->NumberOwners();
  auto it = owners.find(table_);
  if (it != owners.end() && it->second == this) {
    owners.erase(it);
    if (physical_->NeedsWriterLock()) physical_->UnlockNumber(table_);
  }
  tableLocked_ = false;
  return 0;
}

void WmkInstance::ReleaseAllLocks() {
  if (!physical_) return;
  if (held_ != 0) DropRecordLock(held_);
  UnlockTable();
  holdNext_ = false;
  watched_ = false;
  watchNext_ = false;
}

}  // namespace mivo::wmk
