/*
 * Tests a pair against each stored entry, where a tie in one measure passes; an empty filter
 * accepts everything, even NaN.
 */
#include "algorithm/line_search/filter.hpp"

#include <algorithm>

namespace velkin {

bool Filter::accepts(double theta, double phi) const {
  return std::all_of(entries_.begin(), entries_.end(),
                     [&](const Entry& entry) { return theta <= entry.theta || phi <= entry.phi; });
}

void Filter::add(const Entry& entry) {
  std::erase_if(entries_,
                [&](const Entry& old) { return old.theta >= entry.theta && old.phi >= entry.phi; });
  entries_.push_back(entry);
}

}  // namespace velkin
