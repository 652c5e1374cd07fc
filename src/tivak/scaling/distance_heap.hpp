#pragma once

#include <limits>
#include <vector>

namespace tivak {

/// A binary min-heap of the items 0 … n − 1, in which the key of an item can be lowered.
class DistanceHeap {
 public:
  struct Entry {
    double distance;
    int item;
  };

  explicit DistanceHeap(int n) : entries_(n + 1, kPastTheEnd), slot_of_(n, kAbsent) {}

  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const Entry& top() const { return entries_.front(); }

  /// Inserts the item, or gives it a smaller distance than it has.
  void lower(int item, double distance) {
    int slot = slot_of_[item];
    if (slot == kAbsent) {
      slot = size_++;
      entries_[size_] = kPastTheEnd;
    }
    for (; slot > 0 && distance < entries_[parent(slot)].distance; slot = parent(slot)) {
      place(slot, entries_[parent(slot)]);
    }
    place(slot, {distance, item});
  }

  void pop() {
    slot_of_[top().item] = kAbsent;
    const Entry last = entries_[--size_];
    entries_[size_] = kPastTheEnd;
    if (size_ == 0) return;
    int slot = 0;
    for (int child = 1; child < size_; child = 2 * slot + 1) {
      // Without a branch: which child is smaller is a coin toss. A missing right child is the
      // entry past the end, which is smaller than nothing.
      child += static_cast<int>(entries_[child + 1].distance < entries_[child].distance);
      if (last.distance <= entries_[child].distance) break;
      place(slot, entries_[child]);
      slot = child;
    }
    place(slot, last);
  }

  void clear() {
    for (int slot = 0; slot < size_; ++slot) slot_of_[entries_[slot].item] = kAbsent;
    size_ = 0;
    entries_.front() = kPastTheEnd;
  }

 private:
  static constexpr int kAbsent = -1;
  /// Kept after the last entry, so that a node's two children can always be compared.
  static constexpr Entry kPastTheEnd = {std::numeric_limits<double>::infinity(), kAbsent};

  static int parent(int slot) { return (slot - 1) / 2; }

  void place(int slot, Entry entry) {
    entries_[slot] = entry;
    slot_of_[entry.item] = slot;
  }

  std::vector<Entry> entries_;  ///< `size_` entries, then `kPastTheEnd`.
  std::vector<int> slot_of_;
  int size_ = 0;
};

}  // namespace tivak
