/*
 * Adapts tivak to the optimiser's interface for symmetric solvers. `initialize_structure` fixes
 * the triplet pattern; the values then arrive either through `values_array`, which holds them
 * until the factorisation, or through `set_values`, which assembles them at once. `multi_solve`
 * factors on a new matrix, judges the inertia and the pivots, and solves; later calls reuse the
 * factor while `accepted_` holds. The figures of each factor are gathered in `running_stats_` and
 * copied to the shared record, if there is one.
 */
#include "tivak-adapter/tivak_solver_interface.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <variant>

#include "common/environment.hpp"
#include "common/error.hpp"
#include "common/large_vector.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

using enum SymSolverStatus;

tivak::SolverSettings settings_for(const TivakConfig& config) {
  tivak::SolverSettings settings;
  // An unset choice counts as on and leaves tivak's own settings alone. Switching it off clears
  // the threshold as well as the flag.
  if (!config.cascade_break.value_or(true)) {
    settings.cascade_break = false;
    settings.cascade_break_threshold.reset();
  }
  settings.dense.pivtol = config.pivtol;
  settings.ordering = config.ordering;
  settings.parallel = !env_is_one_of("TIVAK_PARALLEL", {"0", "off", "false"});
  settings.min_parallel_work = env_integer<std::uint64_t>("VELKIN_TIVAK_MIN_PAR_FLOPS");
  // The optimiser regularises a singular matrix and factors it again.
  settings.keep_singular_factor = false;
  return settings;
}

// Maps one-based triplets from either triangle to the zero-based lower one: (2, 5) and (5, 2) both
// become row 4, column 1. Gives nothing if an index is below 1 or tivak refuses the pattern.
std::optional<tivak::TripletAssembler> assembler_for(int dim, std::span<const int> ia,
                                                     std::span<const int> ja) {
  LargeVector<int> rows(ia.size());
  LargeVector<int> cols(ia.size());
  for (std::size_t k = 0; k < ia.size(); ++k) {
    const auto [smaller, larger] = std::minmax(ia[k], ja[k]);
    if (smaller < 1) return std::nullopt;
    rows[k] = larger - 1;
    cols[k] = smaller - 1;
  }
  auto assembler = tivak::TripletAssembler::create(dim, rows, cols);
  if (!assembler) return std::nullopt;
  return *std::move(assembler);
}

}  // namespace

TivakSolverInterface::TivakSolverInterface(const TivakConfig& config,
                                           std::shared_ptr<SharedLinearSolveStats> stats)
    : config_(config), solver_(settings_for(config)), stats_(std::move(stats)) {}

SymSolverStatus TivakSolverInterface::initialize_structure(int dim, int nonzeros,
                                                           std::span<const int> ia,
                                                           std::span<const int> ja) {
  require(std::ssize(ia) == nonzeros && std::ssize(ja) == nonzeros,
          "TivakSolverInterface: {} rows and {} columns for {} triplets", ia.size(), ja.size(),
          nonzeros);
  // The old factor belongs to the old structure, so it must not serve another solve.
  accepted_ = false;
  assembler_.reset();
  nonzeros_ = nonzeros;
  values_ = filled_large(nonzeros, 0.0);
  // A bad pattern is still answered with `Success` here; it shows up as `FatalError` from
  // `factor`, which finds no assembler.
  assembler_ = assembler_for(dim, ia, ja);
  return Success;
}

// The length tells whether the buffer is live: a factorisation empties it, and the next request
// brings it back as zeros. Asking for it after `set_values` makes the next factorisation assemble
// this array instead of the values already given.
std::span<double> TivakSolverInterface::values_array() {
  if (std::ssize(values_) != nonzeros_) values_ = filled_large(nonzeros_, 0.0);
  return values_;
}

void TivakSolverInterface::set_values(std::span<const double> values) {
  require(std::ssize(values) == nonzeros_, "TivakSolverInterface: {} values for {} triplets",
          values.size(), nonzeros_);
  // An empty buffer tells `factor` that the matrix is already assembled. Values left here would be
  // assembled over the new ones.
  values_ = std::vector<double>();
  if (assembler_) assembler_->assemble(values);
}

SymSolverStatus TivakSolverInterface::multi_solve(bool new_matrix, std::span<const int> /*ia*/,
                                                  std::span<const int> /*ja*/, int nrhs,
                                                  std::span<double> rhs, bool check_neg_evals,
                                                  int number_of_neg_evals) {
  if (new_matrix) {
    // Cleared before the attempt, so that after a failed or rejected factorisation a call without
    // a new matrix returns `FatalError` instead of using that factor.
    accepted_ = false;
    const SymSolverStatus status = factor(check_neg_evals, number_of_neg_evals);
    if (status != Success) return status;
    accepted_ = true;
  }
  if (!accepted_) return FatalError;
  // Refinement needs the assembled matrix besides the factor, which is why the assembler keeps it
  // after factoring.
  const auto solved = config_.refine ? solver_.solve(assembler_->matrix(), rhs, nrhs)
                                     : solver_.solve_unrefined(rhs, nrhs);
  return solved ? Success : FatalError;
}

SymSolverStatus TivakSolverInterface::factor(bool check_neg_evals, int number_of_neg_evals) {
  if (!assembler_) return FatalError;
  // Once assembled, the values are the matrix's, and the factorisation can use their room
  // (assigning {} would keep it).
  if (std::ssize(values_) == nonzeros_) {
    assembler_->assemble(values_);
    values_ = std::vector<double>();
  }
  const tivak::FactorStatus status = solver_.factor(assembler_->matrix());
  // A singular verdict goes on to the statistics below; a verdict that is neither singular nor
  // success ends here.
  const bool singular = std::holds_alternative<tivak::Singular>(status);
  if (!singular && !std::holds_alternative<tivak::Success>(status)) return FatalError;
  // A line of noise showed the matrix singular before any factor was made.
  const std::optional<tivak::FactorStats> latest = solver_.factor_stats();
  if (!latest) return Singular;
  // A singular matrix whose factor shows it still tells the statistics what it cost.
  publish(*latest);
  // Stored before the verdict, so the caller can read the count even when the status is
  // `WrongInertia` or `Singular`.
  num_neg_evals_ = static_cast<int>(latest->inertia.negative);
  return status_of(*latest, singular, check_neg_evals, number_of_neg_evals);
}

/// A factor that counts no inertia, or that counts zero pivots, or has a pivot below the floor, is
/// singular to the optimiser, which regularises it.
SymSolverStatus TivakSolverInterface::status_of(const tivak::FactorStats& factored, bool uncounted,
                                                bool check_neg_evals,
                                                int number_of_neg_evals) const {
  const tivak::Inertia& inertia = factored.inertia;
  const int dim = assembler_->matrix().n();
  // Tested before the negative count, so a matrix with zero pivots is reported as `Singular` even
  // if its negative count is wrong too.
  if (uncounted || inertia.zero > 0) {
    VELKIN_EVENT(logging::Level::Debug, logging::kLinsol, {"message", "inertia singular"},
                 {"neg", static_cast<std::uint64_t>(inertia.negative)},
                 {"zero", static_cast<std::uint64_t>(inertia.zero)},
                 {"expected", number_of_neg_evals}, {"dim", dim});
    return Singular;
  }
  // With 3 negative eigenvalues expected and 4 found, the factor is refused, but only if the
  // caller asked for the check.
  if (check_neg_evals && inertia.negative != number_of_neg_evals) {
    VELKIN_EVENT(logging::Level::Debug, logging::kLinsol, {"message", "inertia mismatch"},
                 {"got_neg", inertia.negative}, {"expected", number_of_neg_evals}, {"dim", dim});
    return WrongInertia;
  }
  const bool has_pivots = inertia.positive + inertia.negative > 0;
  // At the default floor of 1e-20, a smallest pivot of 1e-25 means singular. A floor of 0 disables
  // the test, as no magnitude lies below it. Without a nonzero pivot, `min_pivot` is not
  // consulted.
  return has_pivots && factored.min_pivot < config_.singular_pivot_floor ? Singular : Success;
}

void TivakSolverInterface::publish(const tivak::FactorStats& latest) {
  LinearSolveStats& total = running_stats_;
  // The first factorisation compares its figure with itself, which starts the running extreme.
  // `fmax` and `fmin` also pass over a NaN when the other operand is a number.
  total.max_fill_ratio =
      std::fmax(total.max_fill_ratio.value_or(latest.fill_ratio), latest.fill_ratio);
  total.min_pivot = std::fmin(total.min_pivot.value_or(latest.min_pivot), latest.min_pivot);
  total.max_pivot = std::fmax(total.max_pivot.value_or(latest.max_pivot), latest.max_pivot);
  total.inertia = latest.inertia;
  total.matrix_nnz = latest.nnz_a;
  total.factor_nnz = latest.nnz_l;
  ++total.factorizations;
  // Exactly one of the two counters grows, so together they add up to `factorizations`.
  ++(latest.analysis_reused ? total.analysis_reuses : total.analyses);
  // Replaces the whole record with this solver's totals; nothing is summed across solvers.
  if (stats_) stats_->store(total);

  logging::record_in_current_span(
      {{"n", assembler_->matrix().n()},
       {"matrix_nnz", *total.matrix_nnz},
       {"factor_nnz", *total.factor_nnz},
       {"inertia_neg", static_cast<std::uint64_t>(latest.inertia.negative)},
       {"fill_ratio", latest.fill_ratio},
       {"ordering", to_string(config_.ordering)}});
}

// Lists the entries of L below the diagonal as one-based triplets, front by front. The diagonal is
// left out, and `l_vals`, when requested, runs parallel to the two index arrays.
std::optional<ExportedFactor> TivakSolverInterface::export_factor(bool include_values) const {
  const tivak::NumericFactor* stored = solver_.stored_factor();
  if (stored == nullptr) return std::nullopt;

  ExportedFactor result;
  result.perm.assign(stored->perm.begin(), stored->perm.end());
  result.n = stored->n();
  if (include_values) result.l_vals.emplace();
  for (const tivak::SupernodeFactor& front : stored->supernodes) {
    for (int col = 0; col < front.n_eliminated; ++col) {
      // Positions within a front become matrix indices through `front.rows`. A front with rows {3,
      // 5, 8} and one eliminated column yields (6, 4) and (9, 4).
      for (int row = col + 1; row < front.nrow; ++row) {
        result.l_irn.push_back(front.rows[row] + 1);
        result.l_jcn.push_back(front.rows[col] + 1);
        if (include_values) result.l_vals->push_back(front.l(row, col));
      }
    }
  }
  return result;
}

}  // namespace velkin
