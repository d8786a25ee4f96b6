// Field pairs and buffered field pairs: copying, clearing and comparing pairs of fields.
#include "framework/field_pairs.h"

#include "runtime/core/runtime_errors.h"

namespace mivo {
namespace {

// Module name reported by this file's assertions.
constexpr const char* kModule = "abutil";

// A pair added through the plain AddPair of a buffered list has no buffer: buffer operations
// pass it by.
bool Bound(const FieldRef& field) { return field.address != nullptr; }

// Skips pairs where either side is unbound, and a null list counts as equal, so a killed list
// compares as 1.
bool AllEqual(const FieldPairQueue* list, FieldRef FieldPair::*a, FieldRef FieldPair::*b) {
  if (list == nullptr) return true;
  for (const FieldPair& pair : *list) {
    if (!Bound(pair.*a) || !Bound(pair.*b)) continue;
    if (CompareFields(pair.*a, pair.*b) != 0) return false;
  }
  return true;
}

// Copies `from` into `to` for each pair where both are bound; the member pointers choose which two
// of Left, Right and Buffer take part.
void AssignAll(FieldPairQueue* list, FieldRef FieldPair::*to, FieldRef FieldPair::*from) {
  if (list == nullptr) return;
  for (const FieldPair& pair : *list) {
    if (Bound(pair.*to) && Bound(pair.*from)) AssignField(pair.*to, pair.*from);
  }
}

void ClearAll(FieldPairQueue* list, FieldRef FieldPair::*field) {
  if (list == nullptr) return;
  for (const FieldPair& pair : *list) {
    if (Bound(pair.*field)) ClearField(pair.*field);
  }
}

}  // namespace

void FieldPairsClass::Init() {
  // Kill first, so a second Init drops the earlier pairs instead of keeping them.
  Kill();
  List = std::make_unique<FieldPairQueue>();
}

void FieldPairsClass::Kill() {
  List.reset();
}

void FieldPairsClass::AddPair(const FieldRef& left, const FieldRef& right) {
  MIVO_ASSERT(kModule, List != nullptr, "FieldPairsClass not initialized.");
  List->push_back(FieldPair{left, right, FieldRef{}, nullptr});
}

void FieldPairsClass::AssignLeftToRight() {
  AssignAll(List.get(), &FieldPair::Right, &FieldPair::Left);
}
void FieldPairsClass::AssignRightToLeft() {
  AssignAll(List.get(), &FieldPair::Left, &FieldPair::Right);
}
void FieldPairsClass::ClearLeft() {
  ClearAll(List.get(), &FieldPair::Left);
}
void FieldPairsClass::ClearRight() {
  ClearAll(List.get(), &FieldPair::Right);
}

uint8_t FieldPairsClass::EqualLeftRight() const {
  return AllEqual(List.get(), &FieldPair::Left, &FieldPair::Right) ? 1 : 0;
}

void BufferedPairsClass::Init() {
  Kill();
  // The base Init owns the new list; RealList is only a second, non-owning pointer to it, which
  // Kill clears again.
  FieldPairsClass::Init();
  RealList = List.get();
}

void BufferedPairsClass::Kill() {
  FieldPairsClass::Kill();
  RealList = nullptr;
}

void BufferedPairsClass::AddPair(const FieldRef& left, const FieldRef& right) {
  MIVO_ASSERT(kModule, RealList != nullptr, "BufferedPairsClass not initialized.");
  // The buffer starts as a copy of the right field's reference, taking its type and size, and then
  // gets at least one byte of its own.
  FieldPair pair{left, right, right,
                 std::make_unique<uint8_t[]>(right.size == 0 ? 1 : right.size)};
  // The bytes live on the heap, owned by BufferValue; moving the pair into the vector moves only
  // the unique_ptr, so this address stays valid when the vector grows.
  pair.Buffer.address = pair.BufferValue.get();
  // Sets the buffer to the empty value of the right field's type.
  ClearField(pair.Buffer);
  RealList->push_back(std::move(pair));
}

void BufferedPairsClass::AssignLeftToBuffer() {
  AssignAll(RealList, &FieldPair::Buffer, &FieldPair::Left);
}
void BufferedPairsClass::AssignRightToBuffer() {
  AssignAll(RealList, &FieldPair::Buffer, &FieldPair::Right);
}
void BufferedPairsClass::AssignBufferToLeft() {
  AssignAll(RealList, &FieldPair::Left, &FieldPair::Buffer);
}
void BufferedPairsClass::AssignBufferToRight() {
  AssignAll(RealList, &FieldPair::Right, &FieldPair::Buffer);
}

// A list with no pairs, or only unbuffered ones, compares as 1.
uint8_t BufferedPairsClass::EqualLeftBuffer() const {
  return AllEqual(RealList, &FieldPair::Left, &FieldPair::Buffer) ? 1 : 0;
}

uint8_t BufferedPairsClass::EqualRightBuffer() const {
  return AllEqual(RealList, &FieldPair::Right, &FieldPair::Buffer) ? 1 : 0;
}

}  // namespace mivo
