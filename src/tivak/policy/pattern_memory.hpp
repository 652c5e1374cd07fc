#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tivak/policy/attempt.hpp"
#include "tivak/policy/matching_lessons.hpp"
#include "tivak/policy/scaling_choice.hpp"

namespace tivak {

/// What factoring one set of values taught: kept for the last values that taught anything, so that
/// when the same values come again their factor is found in fewer attempts and is the same.
class ValuesLessons {
 public:
  /// The attempt whose factor the last call of these values kept.
  [[nodiscard]] std::optional<Attempt> kept(std::span<const double> values) const {
    return holds(values) ? kept_ : std::nullopt;
  }
  /// A matching of these values was tried, and gave no factor that counts their inertia.
  [[nodiscard]] bool matching_cannot_help(std::span<const double> values) const {
    return matching_cannot_help_ && holds(values);
  }

  void learn_kept(std::span<const double> values, const Attempt& attempt);
  void learn_matching_cannot_help(std::span<const double> values);

 private:
  [[nodiscard]] bool holds(std::span<const double> values) const;
  /// Forgets what was learnt of other values.
  void keep(std::span<const double> values);

  /// Shared, so that a copy of the lessons copies no values.
  std::shared_ptr<const std::vector<double>> values_;
  std::optional<Attempt> kept_;
  bool matching_cannot_help_ = false;
};

/// What earlier factorisations of one pattern taught the later ones. Each field says its scope.
struct PatternMemory {
  ScalingChoice scaling;      ///< For the pattern.
  MatchingLessons matchings;  ///< For the pattern, and the values that could not be matched.
  /// For the pattern, under the scaling whose factor a call kept: a cascade break gave a useless
  /// factor, so no front breaks any more.
  bool break_has_failed = false;
  /// For the pattern, once tried: whether judging rounding gave a factor that proved its inertia.
  /// Where it did not, the first attempt no longer stops at a line of noise to try it at once.
  std::optional<bool> judging_rounding_proves = std::nullopt;
  ValuesLessons values;  ///< For the last values that taught something.

  /// Whether a matching of these values is known to give no better factor than their own scaling.
  [[nodiscard]] bool matching_cannot_help(std::span<const double> values) const {
    return matchings.cannot_be_matched(values) || this->values.matching_cannot_help(values);
  }
};

}  // namespace tivak
