// Fixed-size memory slots carved from large blocks.
#include "runtime/queue/slot_pool.h"

#include <cstdlib>
#include <new>

namespace mivo {
namespace {
constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kMinSlotsPerBlock = 16;
}  // namespace

SlotPool::SlotPool(size_t slotSize) {
  // A free slot stores its list link in its own bytes, so a slot must hold at least a pointer.
  // Rounding up to 8 keeps every slot 8-aligned inside a block from malloc. For example, 13
  // becomes 16, which gives 4096 slots a block.
  if (slotSize < sizeof(FreeSlot)) slotSize = sizeof(FreeSlot);
  slotSize_ = (slotSize + 7) & ~size_t{7};
  slotsPerBlock_ = kBlockBytes / slotSize_;
  // With large slots a block holds at least 16 of them, so it can exceed 64 KiB.
  if (slotsPerBlock_ < kMinSlotsPerBlock) slotsPerBlock_ = kMinSlotsPerBlock;
}

SlotPool::~SlotPool() { ReleaseAll(); }

void* SlotPool::Allocate() {
  if (free_ != nullptr) {
    FreeSlot* slot = free_;
    free_ = slot->next;
    return slot;
  }
  if (fresh_ == freshEnd_) {
    // Room in blocks_ is made before the malloc, so the push_back below cannot throw and lose a
    // block it has just obtained.
    if (blocks_.size() == blocks_.capacity()) {
      try {
        blocks_.reserve(blocks_.empty() ? 16 : blocks_.size() * 2);
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
    }
    void* block = std::malloc(slotSize_ * slotsPerBlock_);
    if (block == nullptr) return nullptr;
    blocks_.push_back(block);
    fresh_ = static_cast<char*>(block);
    freshEnd_ = fresh_ + slotSize_ * slotsPerBlock_;
  }
  void* slot = fresh_;
  fresh_ += slotSize_;
  return slot;
}

void SlotPool::Release(void* slot) {
  if (slot == nullptr) return;
  auto* free = static_cast<FreeSlot*>(slot);
  // Freed slots form a stack, and Allocate hands out the most recently released one first.
  free->next = free_;
  free_ = free;
}

// Every slot handed out so far becomes invalid here, whether or not it was released.
void SlotPool::ReleaseAll() {
  for (void* block : blocks_) std::free(block);
  blocks_.clear();
  blocks_.shrink_to_fit();
  fresh_ = freshEnd_ = nullptr;
  free_ = nullptr;
}

}  // namespace mivo
