#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "linalg/dense_matrix.hpp"
#include "linalg/diag_matrix.hpp"
#include "linalg/low_rank_update_sym_matrix.hpp"
#include "linsol/aug_system_solver.hpp"

namespace velkin {

/// Solves augmented systems whose W is D + V·Vᵀ − U·Uᵀ without filling the x block.
///
/// An inner solver factors K₀, the system with D in place of W, and the Sherman-Morrison-Woodbury
/// formula adds first V and then U. All vectors must be dense, and a `w_factor` other than 1 counts
/// as 0. Any other kind of W goes straight to the inner solver.
///
/// The work on V and U is repeated only when a tag or a scalar of the system changes.
class LowRankAugSystemSolver final : public AugSystemSolver {
 public:
  explicit LowRankAugSystemSolver(std::unique_ptr<AugSystemSolver> inner);

  [[nodiscard]] bool provides_inertia() const override { return inner_->provides_inertia(); }
  [[nodiscard]] int number_of_neg_evals() const override;
  bool increase_quality() override { return inner_->increase_quality(); }
  [[nodiscard]] SymSolverStatus last_status() const override { return inner_->last_status(); }
  void set_timing_statistics(std::shared_ptr<TimingStatistics> timing) override;
  /// Ignored: the inner solver's dumps would show K₀, not the system that is solved.
  void set_diagnostics(std::shared_ptr<Diagnostics> /*diagnostics*/) override {}

  [[nodiscard]] SymSolverStatus solve(const AugSystem& system, const AugRhs& rhs,
                                      const AugSolution& sol, bool check_neg_evals,
                                      int number_of_neg_evals) override;
  [[nodiscard]] std::optional<SymSolverStatus> back_solve_many(const AugSystem& system,
                                                               std::span<double> rhs,
                                                               int nrhs) override;

 private:
  /// What identifies a system.
  struct Inputs {
    std::array<Tag, 7> tags;
    std::array<double, 5> scalars;

    [[nodiscard]] static Inputs of(const AugSystem& system);
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };

  /// What one term sign·M·Mᵀ does to the inverse of the matrix K that it is added to: it subtracts
  /// sign·M̃·(L·Lᵀ)⁻¹·M̃ᵀ, where M̃ = K⁻¹·M and L·Lᵀ = I + sign·Mᵀ·M̃.
  struct Correction {
    double sign;
    MultiVectorMatrix m;
    std::vector<MultiVectorMatrix> m_tilde;  ///< Its blocks x, s, c and d.
    DenseGenMatrix factor;

    /// (L·Lᵀ)⁻¹·M̃ᵀ·rhs.
    [[nodiscard]] DenseVector weights_for(const AugRhs& rhs) const;
    /// Turns K⁻¹·rhs into (K + sign·M·Mᵀ)⁻¹·rhs, given the weights for rhs.
    void apply(const DenseVector& weights, const AugSolution& sol) const;
    /// Turns K⁻¹·N into (K + sign·M·Mᵀ)⁻¹·N.
    void apply(std::vector<MultiVectorMatrix>& n_tilde) const;
  };

  /// What the inner solves of one call share.
  struct Request {
    AugSystem k0;
    const AugRhs& rhs;
    bool check_neg_evals;
    int number_of_neg_evals;
  };

  /// K₀, for the system that `wdiag_` belongs to.
  [[nodiscard]] AugSystem diagonal_part(AugSystem system) const;
  SymSolverStatus update_factorization(const LowRankUpdateSymMatrix& w, const Request& request);
  SymSolverStatus add_correction(double sign, MultiVectorMatrix m, const Request& request);

  std::unique_ptr<AugSystemSolver> inner_;
  std::optional<Inputs> inputs_;  ///< The system that `wdiag_` and `corrections_` belong to.
  std::optional<DiagMatrix> wdiag_;
  std::vector<Correction> corrections_;  ///< For V and then U, as far as they are present.
  int num_neg_evals_ = 0;                ///< Stands in for an inner solver that cannot count them.
  /// The inner solver's last factorisation is K₀ of `inputs_`, not that of a system after it.
  bool inner_holds_k0_ = false;
};

}  // namespace velkin
