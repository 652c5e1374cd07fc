#pragma once

#include <vector>

namespace tivak {

/// A binary min-heap of the items 0 … n − 1, in which the key of an item can be lowered.
class DistanceHeap {
 public:
  struct Entry {
    double distance;
    int item;
  };

  explicit DistanceHeap(int n) : slot_of_(n, kAbsent) {}

  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] const Entry& top() const { return entries_.front(); }

  /// Inserts the item, or gives it a smaller distance than it has.
  void lower(int item, double distance) {
    int slot = slot_of_[item];
    if (slot == kAbsent) {
      slot = static_cast<int>(entries_.size());
      entries_.emplace_back();
    }
    for (; slot > 0 && distance < entries_[parent(slot)].distance; slot = parent(slot)) {
      place(slot, entries_[parent(slot)]);
    }
    place(slot, {distance, item});
  }

  void pop() {
    slot_of_[top().item] = kAbsent;
    const Entry last = entries_.back();
    entries_.pop_back();
    if (entries_.empty()) return;
    const int size = static_cast<int>(entries_.size());
    int slot = 0;
    for (int child = 1; child < size; child = 2 * slot + 1) {
      if (child + 1 < size && entries_[child + 1].distance < entries_[child].distance) ++child;
      if (last.distance <= entries_[child].distance) break;
      place(slot, entries_[child]);
      slot = child;
    }
    place(slot, last);
  }

  void clear() {
    for (const Entry& entry : entries_) slot_of_[entry.item] = kAbsent;
    entries_.clear();
  }

 private:
  static constexpr int kAbsent = -1;

  static int parent(int slot) { return (slot - 1) / 2; }

  void place(int slot, Entry entry) {
    entries_[slot] = entry;
    slot_of_[entry.item] = slot;
  }

  std::vector<Entry> entries_;
  std::vector<int> slot_of_;
};

}  // namespace tivak
