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
  /// A second solver, if given, serves the companion.
  explicit QpFactor(std::unique_ptr<SparseSymLinearSolverInterface> solver,
                    std::unique_ptr<SparseSymLinearSolverInterface> spare_solver = nullptr)
      : solver_(std::move(solver)), spare_solver_(std::move(spare_solver)) {}

  /// Factors `kkt` and replaces `rhs` by the solution. The inertia is checked if one is expected.
  QpExpected<void> factorize_and_solve(KktTriplet kkt, std::span<double> rhs,
                                       std::optional<int> expected_negative);

  /// Solves with the last factor, if the last factorisation succeeded.
  QpExpected<void> resolve(std::span<double> rhs);

  /// Solves with the first of `kkt`, `kkt` + δ₁·I, `kkt` + δ₂·I... that has `expected_negative`
  /// negative eigenvalues and no zero one, where I covers the first `n` rows. Returns that δ.
  /// The same request as last time is answered from the last factor. With a `first_shift` δ of
  /// that sequence, the ones before it are known to fail, and are not tried.
  QpExpected<double> factorize_with_inertia_control(KktTriplet kkt, std::span<double> rhs,
                                                    int expected_negative, int n,
                                                    const QpOptions& options,
                                                    double first_shift = 0.0);

  /// Factors `kkt` without a check of its inertia, solves, and returns its number of negative
  /// eigenvalues. As with inertia control, the same request is answered from the last factor.
  QpExpected<int> factorize_unchecked(KktTriplet kkt, std::span<double> rhs, int expected_negative,
                                      int n);

  /// Another factor, for a second matrix that is to be kept at the same time, or null if there is
  /// no second solver.
  [[nodiscard]] QpFactor* companion();

  /// The successful ones so far, the companion's included.
  [[nodiscard]] int factorizations() const {
    return factorizations_ + (companion_ ? companion_->factorizations() : 0);
  }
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
  std::unique_ptr<SparseSymLinearSolverInterface> spare_solver_;
  std::unique_ptr<QpFactor> companion_;
  std::optional<KktTriplet> factored_;
  std::optional<Request> last_request_;  ///< Present only while `factored_` answers it.
  int factorizations_ = 0;
  int generation_ = 0;
};

}  // namespace velkin
