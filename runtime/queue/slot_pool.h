// Fixed-size memory slots carved from large blocks: one allocation per thousands of queue
// entries instead of one per entry, and freed slots are reused first.
#pragma once

#include <cstddef>
#include <vector>

namespace mivo {

class SlotPool {
 public:
  // Slots of `slotSize` bytes (rounded up to 8), aligned to 8 bytes.
  explicit SlotPool(size_t slotSize);
  ~SlotPool();
  SlotPool(const SlotPool&) = delete;
  SlotPool& operator=(const SlotPool&) = delete;

  // A slot, or nullptr when no memory is left.
  void* Allocate();
  void Release(void* slot);
  // Returns every slot and the blocks themselves.
  void ReleaseAll();

 private:
  struct FreeSlot {
    FreeSlot* next;
  };

  size_t slotSize_;
  size_t slotsPerBlock_;
  std::vector<void*> blocks_;
  char* fresh_ = nullptr;  // next never-used slot in the newest block
  char* freshEnd_ = nullptr;
  FreeSlot* free_ = nullptr;
};

}  // namespace mivo
