#pragma once

#include <memory>
#include <optional>
#include <span>

#include "linsol/sparse_sym_linear_solver_interface.hpp"
#include "qp/kkt.hpp"
#include "qp/qp_error.hpp"
#include "qp/qp_options.hpp"

namespace velkin {

/// A linear solver with the last KKT matrix that it factored. It outlives the QP solves that use
/// it, and stays usable after a failure.
class QpFactor {
 public:
  explicit QpFactor(std::unique_ptr<SparseSymLinearSolverInterface> solver)
      : solver_(std::move(solver)) {}

  /// Factors `kkt` and replaces `rhs` by the solution. The inertia is checked if one is expected.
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

  /// The successful ones so far.
  [[nodiscard]] int factorizations() const { return factorizations_; }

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
  std::optional<KktTriplet> factored_;
  std::optional<Request> last_request_;  ///< Present only while `factored_` answers it.
  int factorizations_ = 0;
};

}  // namespace velkin
