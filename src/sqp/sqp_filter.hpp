#pragma once

#include <span>
#include <vector>

namespace velkin {

/// A point in the plane of violation and objective.
struct FilterPair {
  /// The pair that a later point must match in one coordinate, to count as better than this one.
  [[nodiscard]] FilterPair with_margins() const;

  bool operator==(const FilterPair&) const = default;

  double theta;
  double f;
};

/// The points that the SQP method has left behind, and must not return to.
class SqpFilter {
 public:
  /// Whether `trial` improves on `current` and on every entry, each in one of the coordinates.
  [[nodiscard]] bool accepts(FilterPair trial, FilterPair current) const;
  /// Enters `current`, with its margins, in place of the entries that it dominates.
  void add(FilterPair current);

  [[nodiscard]] std::span<const FilterPair> entries() const { return entries_; }

 private:
  std::vector<FilterPair> entries_;
};

}  // namespace velkin
