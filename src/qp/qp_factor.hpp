#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "linsol/sparse_sym_linear_solver_interface.hpp"
#include "qp/kkt.hpp"
#include "qp/qp_error.hpp"
#include "qp/qp_options.hpp"

namespace velkin {

/// The failure of inertia control once no shift up to the last, δ, gave the matrix the inertia of a
/// minimum: an inertia failure.
[[nodiscard]] QpError inertia_control_exhausted(int shifts, double last_shift);

/// A linear solver with the last KKT matrix that it factored. It outlives the QP solves that use
/// it, and stays usable after a failure.
class QpFactor {
 public:
  /// Each spare solver, if any are given, serves one companion.
  explicit QpFactor(
      std::unique_ptr<SparseSymLinearSolverInterface> solver,
      std::vector<std::unique_ptr<SparseSymLinearSolverInterface>> spare_solvers = {});

  /// Factors `kkt` and replaces `rhs` by the solution. The inertia is checked if one is expected,
  /// and only then does a success count as a factorisation.
  QpExpected<void> factorize_and_solve(KktTriplet kkt, std::span<double> rhs,
                                       std::optional<int> expected_negative);

  /// Solves with the last factor, if the last factorisation succeeded.
  QpExpected<void> resolve(std::span<double> rhs);

  /// Solves with the first of `kkt`, `kkt` + δ₁·I, `kkt` + δ₂·I... that has `expected_negative`
  /// negative eigenvalues and no zero one, where I covers the first `n` rows. Returns that δ.
  /// The same request as last time is answered from the last factor.
  QpExpected<double> factorize_with_inertia_control(KktTriplet kkt, std::span<double> rhs,
                                                    int expected_negative, int n,
                                                    const QpOptions& options);

  /// Factors `kkt` + δ·I, where I covers the first `n` rows, without a check of its inertia,
  /// solves, and returns its number of negative eigenvalues. The factor stays, whatever they are,
  /// but counts as a factorisation only with `expected_negative` of them. Unshifted, the same
  /// request as inertia control's last is answered from the last factor.
  QpExpected<int> factorize_unchecked(KktTriplet kkt, std::span<double> rhs, int expected_negative,
                                      int n, double shift);

  /// Another factor, for a matrix that is to be kept beside this one's, or null if there is no
  /// spare solver for it. Companion k is always the same factor.
  [[nodiscard]] QpFactor* companion(std::size_t k);
  [[nodiscard]] std::size_t companions() const { return companions_.size(); }

  /// The successful ones so far, the companions' included.
  [[nodiscard]] int factorizations() const;
  /// Changes with every attempt to factor, so that a holder of the factor can tell that it is gone.
  [[nodiscard]] int generation() const { return generation_; }

 private:
  /// What inertia control was asked, and the shift that it found.
  struct Request {
    KktTriplet kkt;
    int expected_negative;
    int n;
    double shift;
  };

  [[nodiscard]] bool factor_is_trustworthy();
  [[nodiscard]] QpError explain(SymSolverStatus status, int expected_negative) const;

  std::unique_ptr<SparseSymLinearSolverInterface> solver_;
  std::vector<std::unique_ptr<SparseSymLinearSolverInterface>> spare_solvers_;
  std::vector<std::unique_ptr<QpFactor>> companions_;  ///< Made from the spare solvers when asked.
  std::optional<KktTriplet> factored_;
  std::optional<Request> last_request_;  ///< Present only while `factored_` answers it.
  int factorizations_ = 0;
  int generation_ = 0;
};

}  // namespace velkin
