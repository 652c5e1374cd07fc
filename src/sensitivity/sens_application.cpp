/*
 * Answers sensitivity questions by back-solving with the KKT factor of a converged run. Both
 * public queries turn pins into rows of B, build right-hand sides from them and pass these through
 * solve_for_rows. That method rejects a solution that misses the linearised constraints, which
 * row_residual measures with the Jacobians at the context's current iterate. The context must
 * therefore still stand at the point where the matrix was factored.
 */
#include "sensitivity/sens_application.hpp"

#include <algorithm>
#include <unordered_map>

#include "common/error.hpp"
#include "linalg/blas1.hpp"
#include "linalg/flat.hpp"
#include "nlp/runel_nlp.hpp"
#include "sensitivity/schur_data.hpp"

namespace velkin {
namespace {

/// A step that misses the rows by more than this fraction of their change is no step: the matrix
/// was singular there, and only its regularisation gave an answer. A step of a regular matrix
/// misses by rounding alone.
constexpr double kLargestRowResidual = 1e-6;

/// The ℓ1 route appends its slacks to the user's variables.
int count_user_variables(const RunelNlp& nlp, int n_user) {
  // Counts back from the end, because removed variables leave gaps in the full indices. With
  // n_user = 3 and full indices 0, 2, 3, 4, the last two are dropped and 2 remain.
  int count = nlp.n_x();
  while (count > 0 && nlp.full_x_index(count - 1) >= n_user) --count;
  return count;
}

}  // namespace

// backsolver_ is declared before n_user_x_ and so is initialised first. The count depends on that,
// since the context has by then been moved into the back-solver.
SensApplication::SensApplication(std::shared_ptr<SolveContext> context, int n_user)
    : backsolver_(std::move(context)),
      n_user_x_(count_user_variables(backsolver_.context().nlp(), n_user)) {}

SensExpected SensApplication::parametric_step(std::span<const int> pins,
                                              std::span<const double> deltas) {
  require(deltas.size() == pins.size(), "SensApplication::parametric_step: one delta for each pin");
  const auto schur = IndexSchurData::from_pins(backsolver_, pins);
  if (!schur) return Unexpected{schur.error()};

  std::vector<double> rhs(backsolver_.kkt_dim());
  for (std::size_t i = 0; i < deltas.size(); ++i) {
    // Adding rather than assigning lets a repeated pin accumulate: deltas 0.1 and 0.2 on the same
    // row move it by 0.3 times its factor.
    rhs[schur->rows[i].index] += deltas[i] * schur->rows[i].value;
  }
  return solve_for_rows(std::move(rhs));
}

std::vector<double> SensApplication::user_step(std::span<const double> step) const {
  // Relies on the x block standing first in the flat vector, with the user's entries leading it.
  return {step.begin(), step.begin() + n_user_x_};
}

SensExpected SensApplication::compute_reduced_hessian(std::span<const int> pins, double obj_scal) {
  const auto schur = IndexSchurData::from_pins(backsolver_, pins);
  if (!schur) return Unexpected{schur.error()};
  const std::vector<SchurRow>& rows = schur->rows;
  const std::size_t k = rows.size();
  // The KKT system belongs to the scaled objective, so its scaling is divided out: obj_scal 1 and
  // a scaling of 0.5 give 2.
  const double factor = obj_scal / backsolver_.context().nlp().objective_scaling();

  std::vector<double> hessian(k * k);
  std::unordered_map<std::size_t, std::size_t> column_of_row;
  for (std::size_t j = 0; j < k; ++j) {
    double* column = &hessian[j * k];
    // A repeated pin has the same right-hand side, so its column is copied from the first
    // occurrence instead of being solved for again.
    if (const auto [seen, is_new] = column_of_row.emplace(rows[j].index, j); !is_new) {
      std::copy_n(&hessian[seen->second * k], k, column);
      continue;
    }
    std::vector<double> rhs(backsolver_.kkt_dim());
    rhs[rows[j].index] = rows[j].value;
    auto solution = solve_for_rows(std::move(rhs));
    if (!solution) return solution;
    for (std::size_t i = 0; i < k; ++i) {
      // Entry (i, j) is row i of B times the solution for column j. With factor 2, row value 3 and
      // solution entry 0.2 it is 1.2.
      column[i] = factor * rows[i].value * (*solution)[rows[i].index];
    }
  }
  return hessian;
}

SensExpected SensApplication::solve_for_rows(std::vector<double> rhs) {
  std::vector<double> step(rhs.size());
  if (!backsolver_.solve(rhs, step)) return Unexpected{std::string("the back-solve failed")};
  const std::span<const double> asked = rhs;
  // The tolerance scales with the largest change asked of any constraint row: a change of 0.1
  // allows a miss of 1e-7. A zero right-hand side allows none.
  const double change = std::max(blas1::amax(backsolver_.block(asked, Part::Yc)),
                                 blas1::amax(backsolver_.block(asked, Part::Yd)));
  // Written as a negation so that a NaN residual is refused too.
  if (!(row_residual(rhs, step) <= kLargestRowResidual * change)) {
    return Unexpected{std::string(
        "the pinned rows and the others are linearly dependent at the solution, so no step moves "
        "the pinned ones alone")};
  }
  return step;
}

double SensApplication::row_residual(std::span<const double> rhs, std::span<const double> step) {
  RunelCalculatedQuantities& cq = backsolver_.context().cq();
  // Multiplying by the Jacobians themselves, not by the factored matrix, is what exposes a step
  // that only the regularisation made possible.
  const std::unique_ptr<Vector> dx = cq.curr().x->make_new();
  write_flat(*dx, backsolver_.block(step, Part::X));

  // The rows of c(x) = 0 ask for J_c·Δx = Δc, and those of d(x) − s = 0 for J_d·Δx − Δs = Δd.
  std::vector<double> c = read_flat(*cq.curr_jac_c_times_vec(*dx));
  blas1::axpy(-1.0, backsolver_.block(rhs, Part::Yc), c);
  std::vector<double> d = read_flat(*cq.curr_jac_d_times_vec(*dx));
  blas1::axpy(-1.0, backsolver_.block(step, Part::S), d);
  blas1::axpy(-1.0, backsolver_.block(rhs, Part::Yd), d);
  return std::max(blas1::amax(c), blas1::amax(d));
}

}  // namespace velkin
