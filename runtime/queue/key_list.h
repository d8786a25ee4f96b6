// A queue key list: up to 16 field numbers of the queue's layout, each positive for an
// ascending or negative for a descending field; an empty list names the insertion order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

namespace mivo {

class KeyList {
 public:
  static constexpr int kMaxFields = 16;

  KeyList() = default;
  // The numbers up to the first 0 (or the end); only the first 16 are used.
  KeyList(std::initializer_list<int> numbers) { Assign(numbers.begin(), numbers.end()); }
  explicit KeyList(std::span<const int> numbers) {
    Assign(numbers.data(), numbers.data() + numbers.size());
  }

  int count() const { return count_; }
  bool empty() const { return count_ == 0; }
  int operator[](int i) const { return fields_[i]; }
  const int* begin() const { return fields_; }
  const int* end() const { return fields_ + count_; }

  bool operator==(const KeyList& other) const {
    if (count_ != other.count_) return false;
    for (int i = 0; i < count_; ++i) {
      if (fields_[i] != other.fields_[i]) return false;
    }
    return true;
  }

 private:
  void Assign(const int* first, const int* last) {
    for (; first != last && *first != 0 && count_ < kMaxFields; ++first) fields_[count_++] = *first;
  }

  int fields_[kMaxFields] = {};
  int count_ = 0;
};

}  // namespace mivo
