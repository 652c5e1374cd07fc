#pragma once

#include <span>
#include <vector>

namespace velkin {

/// Pairs (constraint violation, objective) that a new point must not be dominated by.
class Filter {
 public:
  struct Entry {
    double theta;
    double phi;
    int iter = 0;  ///< When the entry was made; only shown in traces.
  };

  /// True when no entry is strictly better in both measures. A NaN is worse than anything.
  [[nodiscard]] bool accepts(double theta, double phi) const;

  /// Appends the entry, and drops those that it makes redundant.
  void add(const Entry& entry);
  void clear() { entries_.clear(); }

  /// Oldest first.
  [[nodiscard]] std::span<const Entry> entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace velkin
