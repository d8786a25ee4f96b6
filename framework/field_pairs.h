// Field pairs: lists of pairs of field references (usually fields of two record buffers)
// copied, cleared and compared as a whole. The relation manager keeps its linking fields in
// them and the view manager its range limits. BufferedPairsClass adds a remembered value
// per pair, of the right field's type.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/values/field.h"

namespace mivo {

// One pair. Buffered pairs also own a value of the right field's type; plain pairs leave
// Buffer unbound.
struct FieldPair {
  FieldRef Left;
  FieldRef Right;
  FieldRef Buffer;
  std::unique_ptr<uint8_t[]> BufferValue;  // the bytes Buffer refers to
};

using FieldPairQueue = std::vector<FieldPair>;

class FieldPairsClass {
 public:
  FieldPairsClass() = default;
  virtual ~FieldPairsClass() = default;
  FieldPairsClass(const FieldPairsClass&) = delete;
  FieldPairsClass& operator=(const FieldPairsClass&) = delete;

  // Kill, then a new empty list.
  void Init();
  // Unbinds every pair and disposes of the list; a second call does nothing.
  void Kill();

  // Virtual operations, in slot order.
  virtual void AddPair(const FieldRef& left, const FieldRef& right);

  void AssignLeftToRight();
  void AssignRightToLeft();
  void ClearLeft();
  void ClearRight();
  // 1 when every pair's two values are equal (an empty list too), else 0.
  uint8_t EqualLeftRight() const;
  uint8_t Equal() const { return EqualLeftRight(); }

  // Fields.
  std::unique_ptr<FieldPairQueue> List;
};

class BufferedPairsClass : public FieldPairsClass {
 public:
  // Kill, then a new empty list that List and RealList both refer to.
  void Init();
  void Kill();

  // Appends the pair with a cleared buffer of the right field's type.
  void AddPair(const FieldRef& left, const FieldRef& right) override;

  void AssignLeftToBuffer();
  void AssignRightToBuffer();
  void AssignBufferToLeft();
  void AssignBufferToRight();
  uint8_t EqualLeftBuffer() const;
  uint8_t EqualRightBuffer() const;

  // Fields.
  FieldPairQueue* RealList = nullptr;
};

}  // namespace mivo
