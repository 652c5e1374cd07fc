/*
 * Takes a matrix from the check of its values to a factor and a status, and solves with that
 * factor. `factor` keeps the `PatternSession` while the pattern stays the same and replaces it
 * otherwise. The session owns the factor and `factor_` only points to it, so `factor_` is cleared
 * before the session is replaced or factors again, and set once the session has answered. The
 * solves test `factor_` before they ask the session for a workspace.
 */
#include "tivak/solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "tivak/numeric/worker_pool.hpp"
#include "tivak/pattern_session.hpp"
#include "tivak/symbolic/phase_profile.hpp"

namespace tivak {
namespace {

Result<void> check_finite(std::span<const double> values, const Sharing& sharing) {
  // One slot for each piece, so that threads share no result. A piece without a bad value leaves
  // the size there, which is larger than any index.
  std::vector<std::size_t> first_bad(sharing.parts_for(values.size()), values.size());
  sharing.for_each_piece(values.size(), [&](int piece, std::size_t begin, std::size_t end) {
    const std::span<const double> part = values.subspan(begin, end - begin);
    const auto bad =
        std::ranges::find_if_not(part, [](double value) { return std::isfinite(value); });
    if (bad != part.end()) first_bad[piece] = begin + static_cast<std::size_t>(bad - part.begin());
  });
  // The least slot is the first bad value of the whole array, whatever the number of pieces. With
  // 200,000 values in 3 pieces and bad ones at 70,000 and 150,000, the slots hold 200,000, 70,000
  // and 150,000, and index 70,000 is reported.
  const auto bad = values.begin() + static_cast<std::ptrdiff_t>(std::ranges::min(first_bad));
  if (bad == values.end()) return {};
  // NaN is tested first: it compares false with 0 and would otherwise be called "-inf".
  const std::string_view text = std::isnan(*bad) ? "NaN" : (*bad > 0 ? "inf" : "-inf");
  return invalid_input(
      "matrix value at nnz index {} is non-finite ({}); fix the upstream computation before "
      "calling factor()",
      bad - values.begin(), text);
}

/// A factor that counts the matrix's inertia, with or without zero pivots, is compared with the
/// expected inertia; a verdict that counts none is `Singular`.
FactorStatus status_of(const NumericFactor* factor, Verdict verdict,
                       std::optional<Inertia> expected) {
  switch (verdict) {
    case Verdict::SingularUncounted:
    case Verdict::Unsure:
      return Singular{};
    case Verdict::Regular:
    case Verdict::SingularCounted:
      break;
  }
  // The factor is read only for the verdicts that count an inertia, so these must come with one;
  // the others have returned before the pointer is used.
  const Inertia& actual = factor->summary.inertia;
  if (expected && *expected != actual) return WrongInertia{actual, *expected};
  return Success{};
}

/// The right-hand sides to solve for: none if `nrhs` is 0, whatever `rhs` holds.
Result<std::span<double>> checked_sides(const NumericFactor* factor, std::span<double> rhs,
                                        int nrhs) {
  if (factor == nullptr) return Unexpected{NoFactor{}};
  if (nrhs == 0) return std::span<double>{};
  // The product is taken in 64 bits: 50,000 sides of order 50,000 make 2.5 billion entries, more
  // than an int holds. A negative `nrhs` with a positive order gives a negative length, which no
  // span matches.
  const std::int64_t expected = std::int64_t{nrhs} * factor->n();
  if (std::ssize(rhs) != expected) return Unexpected{DimensionMismatch{expected, std::ssize(rhs)}};
  return rhs;
}

}  // namespace

TivakSolver::TivakSolver(SolverSettings settings)
    : settings_(std::move(settings)), pool_(std::make_unique<WorkerPool>()) {}

// Defined here, where `PatternSession` and `WorkerPool` are complete types; the header only
// declares them, and a `unique_ptr` needs the whole type to delete its object.
TivakSolver::TivakSolver(TivakSolver&&) noexcept = default;
TivakSolver& TivakSolver::operator=(TivakSolver&&) noexcept = default;
TivakSolver::~TivakSolver() = default;

FactorStatus TivakSolver::factor(const CscMatrix& matrix, std::optional<Inertia> expected) {
  const bool same_pattern = session_ && session_->matches(matrix);
  // Only a session of this pattern can say how to share the work, so the values of a new pattern
  // are checked on the calling thread.
  const Sharing sharing = same_pattern ? session_->sharing(*pool_) : Sharing{};
  // This comes before any member changes, so a refused matrix leaves the earlier factor, session
  // and profile in use.
  if (auto finite = check_finite(matrix.values(), sharing); !finite) {
    return FatalError{finite.error()};
  }
  // From here on an error or an exception must leave no factor, and the session that owns the old
  // one may be destroyed below.
  factor_ = nullptr;
  profile_.reset();

  analysis_reused_ = same_pattern;
  if (!analysis_reused_) {
    if (auto started = start_session(matrix); !started) return FatalError{started.error()};
  }
  const auto factored = session_->factor(matrix, settings_, *pool_, counters_);
  if (!factored) return FatalError{factored.error()};
  factor_ = factored->factor;
  return status_of(factor_, factored->verdict, expected);
}

Result<void> TivakSolver::start_session(const CscMatrix& matrix) {
  // The old session goes before the new one is built, so the two do not hold their storage at the
  // same time. If `create` fails, `session_` stays null and the next `factor` starts afresh.
  session_.reset();
  if (settings_.profile) profile_ = std::make_shared<PhaseProfile>();
  auto session = PatternSession::create(matrix, settings_, profile_);
  if (!session) return Unexpected{session.error()};
  session_ = *std::move(session);
  ++counters_.analysis_count;
  return {};
}

Result<void> TivakSolver::solve(const CscMatrix& matrix, std::span<double> rhs, int nrhs) {
  const auto sides = checked_sides(factor_, rhs, nrhs);
  if (!sides) return Unexpected{sides.error()};
  if (matrix.n() != factor_->n()) return Unexpected{DimensionMismatch{factor_->n(), matrix.n()}};
  solve_refined(matrix, *factor_, *sides, session_->solve_workspace());
  return {};
}

Result<bool> TivakSolver::solve_backward_stable(const CscMatrix& matrix, std::span<double> rhs,
                                                int nrhs) {
  // `solve` overwrites `rhs`, but the refinement below needs the original right-hand sides to form
  // residuals.
  const std::vector<double> given(rhs.begin(), rhs.end());
  if (auto solved = solve(matrix, rhs, nrhs); !solved) return Unexpected{solved.error()};
  const std::size_t n = matrix.n();
  const double norm = infinity_norm(matrix);
  // With n = 3 and two sides, `start` is 0 and then 3. The first side that fails ends the loop,
  // and those after it keep what `solve` gave them.
  for (std::size_t start = 0; start < given.size(); start += n) {
    const std::span<const double> b = std::span(given).subspan(start, n);
    if (!refine_to_backward_stability(matrix, norm, *factor_, b, rhs.subspan(start, n),
                                      session_->solve_workspace())) {
      return false;
    }
  }
  return true;
}

Result<void> TivakSolver::solve_unrefined(std::span<double> rhs, int nrhs) {
  const auto sides = checked_sides(factor_, rhs, nrhs);
  if (!sides) return Unexpected{sides.error()};
  solve_multi(*factor_, *sides, session_->solve_workspace().solve);
  return {};
}

std::optional<Inertia> TivakSolver::inertia() const {
  if (factor_ == nullptr) return std::nullopt;
  return factor_->summary.inertia;
}

std::optional<double> TivakSolver::min_pivot() const {
  if (factor_ == nullptr || !factor_->summary.pivots) return std::nullopt;
  return factor_->summary.reported_pivots()->smallest;
}

std::span<const AttemptRecord> TivakSolver::attempts() const {
  if (!session_) return {};
  return session_->attempts();
}

std::int64_t TivakSolver::num_negative_eigenvalues() const {
  // A plain count has no value that means "absent", so a missing factor is a failure here, where
  // `inertia` returns nothing.
  if (factor_ == nullptr) velkin::fail("num_negative_eigenvalues called before factor()");
  return factor_->summary.inertia.negative;
}

std::optional<FactorStats> TivakSolver::factor_stats() const {
  if (factor_ == nullptr) return std::nullopt;
  const FactorSummary& summary = factor_->summary;
  const PivotRange pivots = summary.reported_pivots().value_or(PivotRange{});
  const int nnz = session_->nnz();
  return FactorStats{.scaling_kind = factor_->scaling.kind,
                     .scaling_reason = factor_->scaling.reason,
                     .unmatched = factor_->scaling.unmatched,
                     .nnz_a = nnz,
                     .nnz_l = summary.nnz_l,
                     .fill_ratio = nnz > 0 ? static_cast<double>(summary.nnz_l) / nnz : 0.0,
                     .inertia = summary.inertia,
                     .zero_pivots = summary.zero_pivots,
                     .min_pivot = pivots.smallest,
                     .max_pivot = pivots.largest,
                     .n_perturbed = summary.n_perturbed,
                     .analysis_reused = analysis_reused_,
                     .attempts = session_->attempts()};
}

}  // namespace tivak
