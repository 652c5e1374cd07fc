/*
 * Turns matchings into lower bounds on the number of zero eigenvalues: one for the whole pattern,
 * one for values that are zero wherever the last unmatched matrix with stored zeros had them.
 */
#include "tivak/policy/matching_lessons.hpp"

#include <algorithm>
#include <cstddef>

namespace tivak {
namespace {

bool stores_a_zero(std::span<const double> values) {
  // Negative zero compares equal too, as it does where the matching drops zero entries.
  return std::ranges::find(values, 0.0) != values.end();
}

}  // namespace

/// The matching sees the nonzero entries only; where every stored entry is one, what it shows
/// holds for the whole pattern.
void MatchingLessons::learn(const CscMatrix& matrix, const Mc64Result& matching) {
  const int unmatched = matrix.n() - static_cast<int>(matching.matched);
  const std::span<const double> values = matrix.values();
  if (!stores_a_zero(values)) {
    pattern_was_matched_ = true;
    pattern_deficiency_ = unmatched;
  } else if (unmatched > 0) {
    zeros_deficiency_ = unmatched;
    unmatched_zeros_.clear();
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (values[k] == 0.0) unmatched_zeros_.push_back(static_cast<int>(k));
    }
  }
}

void MatchingLessons::learn_if_pattern_unknown(const CscMatrix& matrix) {
  if (pattern_was_matched_ || stores_a_zero(matrix.values())) return;
  learn(matrix, mc64_matching(matrix));
}

int MatchingLessons::deficiency(std::span<const double> values) const {
  const bool like_unmatched =
      !unmatched_zeros_.empty() &&
      std::ranges::all_of(unmatched_zeros_, [&](int k) { return values[k] == 0.0; });
  // With a pattern deficiency of 1 and a zeros deficiency of 3, values that are zero at every
  // remembered position give 3, others 1.
  return std::max(pattern_deficiency_, like_unmatched ? zeros_deficiency_ : 0);
}

}  // namespace tivak
