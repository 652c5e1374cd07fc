#include "algorithm/mu/golden_section.hpp"

#include <algorithm>

namespace velkin {
namespace {

constexpr double kShortSection = 0.3819660112501051;
constexpr double kLongSection = 0.6180339887498949;

/// Stands for the value at an end that was never evaluated. Being negative, it keeps the function
/// from counting as flat until both ends are known.
constexpr double kNotEvaluated = -100.0;

/// So many reductions take the widest interval of doubles down to the narrowest.
constexpr int kStepsToLastBit = 3100;

/// Four points lower < left < right < upper in the golden ratio.
class Bracket {
 public:
  Bracket(const std::function<double(double)>& function, SectionEnd lower, SectionEnd upper)
      : function_(function),
        lower_{lower.sigma, lower.value.value_or(kNotEvaluated)},
        upper_{upper.sigma, upper.value.value_or(kNotEvaluated)},
        left_(sample_at(kShortSection)),
        right_(sample_at(kLongSection)) {}

  [[nodiscard]] bool is_narrow(double tol) const {
    return upper_.sigma - lower_.sigma < tol * upper_.sigma;
  }

  [[nodiscard]] bool is_flat(double tol) const {
    const double smallest = std::min({upper_.value, lower_.value, left_.value, right_.value});
    return 1.0 - smallest / largest_value() < tol;
  }

  [[nodiscard]] double largest_value() const {
    return std::max({upper_.value, lower_.value, left_.value, right_.value});
  }

  void shrink() {
    if (left_.value > right_.value) {
      lower_ = left_;
      lower_moved_ = true;
      left_ = right_;
      right_ = sample_at(kLongSection);
    } else {
      upper_ = right_;
      upper_moved_ = true;
      right_ = left_;
      left_ = sample_at(kShortSection);
    }
  }

  [[nodiscard]] double best_of_all() const {
    Sample best = lower_;
    for (const Sample& other : {upper_, left_, right_}) {
      if (other.value < best.value) best = other;
    }
    return best.sigma;
  }

  /// The better inner point, unless an end that never moved is better still: a search that always
  /// went one way may have its minimiser right there.
  [[nodiscard]] double best_inner_or_unmoved_end() const {
    const Sample& inner = left_.value < right_.value ? left_ : right_;
    if (upper_moved_ && lower_moved_) return inner.sigma;
    const Sample& end = upper_moved_ ? lower_ : upper_;
    const double value = end.value == kNotEvaluated ? function_(end.sigma) : end.value;
    return value < inner.value ? end.sigma : inner.sigma;
  }

 private:
  struct Sample {
    double sigma;
    double value;
  };

  [[nodiscard]] Sample sample_at(double fraction) const {
    const double sigma = lower_.sigma + fraction * (upper_.sigma - lower_.sigma);
    return {sigma, function_(sigma)};
  }

  const std::function<double(double)>& function_;
  Sample lower_;
  Sample upper_;
  Sample left_;
  Sample right_;
  bool lower_moved_ = false;
  bool upper_moved_ = false;
};

}  // namespace

double minimize_by_golden_section(const std::function<double(double)>& function, SectionEnd lower,
                                  SectionEnd upper, const SectionLimits& limits) {
  Bracket bracket(function, lower, upper);
  for (int step = 0; !bracket.is_narrow(limits.sigma_tol); ++step) {
    if (bracket.largest_value() <= 0.0 || bracket.is_flat(limits.value_tol)) {
      return bracket.best_of_all();
    }
    if (step >= std::min(limits.max_steps, kStepsToLastBit)) break;
    bracket.shrink();
  }
  return bracket.best_inner_or_unmoved_end();
}

}  // namespace velkin
