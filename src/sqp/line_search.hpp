#pragma once

#include <functional>
#include <optional>
#include <span>

#include "sqp/runel_adapter.hpp"
#include "sqp/sqp_filter.hpp"
#include "sqp/sqp_options.hpp"

namespace velkin {

/// The point x + alpha·d that a search has accepted.
struct AcceptedStep {
  double alpha;
  SqpPoint point;
};

/// What a search is told about a step.
struct SearchDirection {
  std::span<const double> d;
  double slope;               ///< ∇fᵀd.
  double largest_multiplier;  ///< Of the QP, in magnitude.
  /// The linearised rows could not be met, so the multipliers are merely the elastic penalty.
  bool elastic = false;
};

/// Backtracks from the full step to a point that the filter, or else the ℓ1 merit function f + ν·θ,
/// accepts. A point at which a function is not finite is never accepted.
class SqpLineSearch {
 public:
  SqpLineSearch(RunelNlpAdapter& nlp, const SqpOptions& options)
      : nlp_(nlp), options_(options), penalty_(options.l1_penalty) {}

  [[nodiscard]] std::optional<AcceptedStep> search(const SqpPoint& current,
                                                   const SearchDirection& direction);

  /// The first point along d with a violation of at most `goal`, whatever its objective.
  [[nodiscard]] std::optional<AcceptedStep> search_for_violation(const SqpPoint& current,
                                                                 std::span<const double> d,
                                                                 double goal);

  /// ν.
  [[nodiscard]] double penalty() const { return penalty_; }

 private:
  using Test = std::function<bool(double alpha, FilterPair trial)>;

  std::optional<AcceptedStep> search_by_filter(const SqpPoint& current, std::span<const double> d);
  std::optional<AcceptedStep> search_by_merit(const SqpPoint& current,
                                              const SearchDirection& direction);
  std::optional<AcceptedStep> backtrack(const SqpPoint& current, std::span<const double> d,
                                        const Test& accepts);
  [[nodiscard]] FilterPair measure(const SqpPoint& point) const;

  RunelNlpAdapter& nlp_;
  SqpOptions options_;
  SqpFilter filter_;
  double penalty_;
};

}  // namespace velkin
