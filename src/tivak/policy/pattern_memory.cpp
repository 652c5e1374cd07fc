/*
 * Remembers a single set of values with its lessons; learning from different values first drops
 * everything learnt of the old ones.
 */
#include "tivak/policy/pattern_memory.hpp"

#include <algorithm>
#include <cstddef>

namespace tivak {
namespace {

/// Values are the same only bit for bit: refactoring them gives the same factor.
bool same_bits(std::span<const double> known, std::span<const double> values) {
  // Comparing bytes tells 0.0 from -0.0, and lets a NaN match its own bit pattern.
  return std::ranges::equal(std::as_bytes(known), std::as_bytes(values));
}

}  // namespace

bool ValuesLessons::holds(std::span<const double> values) const {
  return values_ && same_bits(*values_, values);
}

void ValuesLessons::keep(std::span<const double> values) {
  if (holds(values)) return;
  // Allocates anew instead of overwriting, because copies of these lessons may share the old
  // vector.
  values_ = std::make_shared<const std::vector<double>>(values.begin(), values.end());
  kept_.reset();
  matching_cannot_help_ = false;
}

void ValuesLessons::learn_kept(std::span<const double> values, const Attempt& attempt) {
  keep(values);
  kept_ = attempt;
}

void ValuesLessons::learn_matching_cannot_help(std::span<const double> values) {
  keep(values);
  matching_cannot_help_ = true;
}

}  // namespace tivak
