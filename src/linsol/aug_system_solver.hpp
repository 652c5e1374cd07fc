#pragma once

#include <memory>
#include <optional>
#include <span>

#include "linalg/matrix.hpp"
#include "linalg/vector.hpp"
#include "linsol/sym_solver_status.hpp"

namespace velkin {

class Diagnostics;
class TimingStatistics;

/// The matrix of an augmented system in the unknowns (x, s, c, d), borrowed for one call:
///
///     ⎡ w_factor·W + D_x + δ_x       0           J_cᵀ           J_dᵀ    ⎤
///     ⎢          0               D_s + δ_s        0              −I     ⎥
///     ⎢         J_c                  0      −(D_c + δ_c)          0     ⎥
///     ⎣         J_d                 −I            0        −(D_d + δ_d) ⎦
///
/// The two Jacobians are required. A null W or diagonal is zero.
struct AugSystem {
  const SymMatrix* w = nullptr;
  double w_factor = 1.0;
  const Vector* d_x = nullptr;
  double delta_x = 0.0;
  const Vector* d_s = nullptr;
  double delta_s = 0.0;
  const Matrix* j_c = nullptr;
  const Vector* d_c = nullptr;
  double delta_c = 0.0;
  const Matrix* j_d = nullptr;
  const Vector* d_d = nullptr;
  double delta_d = 0.0;
};

/// The four blocks of a vector of the augmented system, borrowed.
template <class Block>
struct AugVectors {
  Block& x;
  Block& s;
  Block& c;
  Block& d;
};

using AugRhs = AugVectors<const Vector>;
/// Written only on success, and never read. Its blocks must not be those of the right-hand side.
using AugSolution = AugVectors<Vector>;

/// Factors and solves augmented systems.
class AugSystemSolver {
 public:
  virtual ~AugSystemSolver() = default;

  [[nodiscard]] virtual bool provides_inertia() const = 0;
  /// Of the last matrix that was solved or found to have the wrong inertia.
  [[nodiscard]] virtual int number_of_neg_evals() const = 0;
  /// Asks for more accurate solutions from now on. False when nothing can be done.
  virtual bool increase_quality() = 0;
  /// `FatalError` before the first solve.
  [[nodiscard]] virtual SymSolverStatus last_status() const = 0;

  /// Either may be null.
  virtual void set_timing_statistics(std::shared_ptr<TimingStatistics> timing) = 0;
  virtual void set_diagnostics(std::shared_ptr<Diagnostics> diagnostics) = 0;

  /// With `check_neg_evals`, the matrix must have `number_of_neg_evals` negative eigenvalues.
  [[nodiscard]] virtual SymSolverStatus solve(const AugSystem& system, const AugRhs& rhs,
                                              const AugSolution& sol, bool check_neg_evals,
                                              int number_of_neg_evals) = 0;

  /// Solves with the matrix of the last `solve`, which `system` must still describe.
  [[nodiscard]] virtual SymSolverStatus back_solve(const AugSystem& system, const AugRhs& rhs,
                                                   const AugSolution& sol) {
    return solve(system, rhs, sol, /*check_neg_evals=*/false, 0);
  }

  /// `solve` for each pair, up to the first failure.
  [[nodiscard]] virtual SymSolverStatus multi_solve(const AugSystem& system,
                                                    std::span<const AugRhs> rhs,
                                                    std::span<const AugSolution> sol,
                                                    bool check_neg_evals, int number_of_neg_evals);

  /// `back_solve` in place for `nrhs` right-hand sides, each laid out flat as x, s, c, d. Returns
  /// nothing when the solver cannot do that now; single solves are then the way.
  [[nodiscard]] virtual std::optional<SymSolverStatus> back_solve_many(const AugSystem& /*system*/,
                                                                       std::span<double> /*rhs*/,
                                                                       int /*nrhs*/) {
    return std::nullopt;
  }
};

}  // namespace velkin
