#pragma once

#include <span>
#include <vector>

#include "tivak/scaling/matching.hpp"
#include "tivak/sparse/csc_matrix.hpp"

namespace tivak {

/// What matchings of a pattern's matrices showed. Without a perfect matching of its nonzero
/// entries a matrix is structurally singular, under any scaling.
class MatchingLessons {
 public:
  /// A matching of these values was made, and perfect or not.
  void learn(const CscMatrix& matrix, const Mc64Result& matching);

  /// Matches the values, where that may show the whole pattern singular: every stored entry is
  /// nonzero, and the pattern has not been matched yet.
  void learn_if_pattern_unknown(const CscMatrix& matrix);

  /// How many variables a matching of these values is known to leave unmatched: that many
  /// eigenvalues at least are zero. 0 where they may have a perfect matching.
  [[nodiscard]] int deficiency(std::span<const double> values) const;

  /// Whether these values are known to have no perfect matching.
  [[nodiscard]] bool cannot_be_matched(std::span<const double> values) const {
    return deficiency(values) > 0;
  }

  /// No matrix of the pattern can be matched, so every one is singular.
  [[nodiscard]] bool pattern_is_singular() const { return pattern_deficiency_ > 0; }

 private:
  /// The fewest variables that a matching of a matrix of the pattern leaves unmatched.
  int pattern_deficiency_ = 0;
  /// A matching of a matrix without stored zeros has shown whether the pattern can be matched.
  bool pattern_was_matched_ = false;
  /// Where a matrix that could not be matched stored zeros. One with zeros in all of them has no
  /// nonzero entry that that one lacks, and cannot be matched either.
  std::vector<int> unmatched_zeros_;
  int zeros_deficiency_ = 0;  ///< What that matrix's matching left unmatched.
};

}  // namespace tivak
