#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "linalg/triplet_to_csr.hpp"
#include "linsol/sparse_sym_linear_solver_interface.hpp"
#include "linsol/sym_scaling.hpp"

namespace velkin {

/// 1-based positions of triplets in one triangle.
struct TripletPositions {
  std::vector<int> rows;
  std::vector<int> cols;
};

/// The front end of a linear solver. It takes 1-based triplets of one triangle, balances the matrix
/// if asked to, and hands it on in the format that the solver wants.
class TSymLinearSolver {
 public:
  /// With `scaling_on_demand`, `scaling` is used only from the first `increase_quality` on.
  explicit TSymLinearSolver(std::unique_ptr<SparseSymLinearSolverInterface> solver,
                            std::unique_ptr<TSymScalingMethod> scaling = nullptr,
                            bool scaling_on_demand = false);

  /// Makes the positions of the structure again, for the rare solve that needs them once more.
  using PositionSource = std::function<TripletPositions()>;

  /// With `remake`, the front end keeps the positions only while balancing needs them.
  [[nodiscard]] SymSolverStatus initialize_structure(int dim, std::vector<int> airn,
                                                     std::vector<int> ajcn,
                                                     PositionSource remake = {});

  /// Replaces `nrhs` right-hand sides by the solutions. `values` has one entry for each triplet;
  /// without `new_matrix` they must be those of the last factorisation.
  [[nodiscard]] SymSolverStatus multi_solve(std::span<const double> values, bool new_matrix,
                                            int nrhs, std::span<double> rhs, bool check_neg_evals,
                                            int number_of_neg_evals);

  /// Switches scaling on if it is waiting for that; otherwise asks the solver.
  bool increase_quality();

  [[nodiscard]] bool provides_inertia() const { return solver_->provides_inertia(); }
  [[nodiscard]] int number_of_neg_evals() const { return solver_->number_of_neg_evals(); }
  [[nodiscard]] std::optional<ExportedFactor> export_factor(bool include_values) const {
    return solver_->export_factor(include_values);
  }

  [[nodiscard]] int dim() const { return dim_; }

 private:
  // The structure as the solver sees it.
  [[nodiscard]] std::span<const int> ia() const {
    return converter_ ? converter_->row_start() : airn_;
  }
  [[nodiscard]] std::span<const int> ja() const {
    return converter_ ? converter_->col_index() : ajcn_;
  }

  void dump_raw_system(std::span<const double> values, std::span<const double> rhs, int nrhs) const;

  void set_values(bool new_matrix, std::span<const double> values);
  void scale_values(std::span<const double> values, std::span<double> scaled) const;
  void scale_vectors(int count, std::span<double> vectors) const;

  std::unique_ptr<SparseSymLinearSolverInterface> solver_;
  std::unique_ptr<TSymScalingMethod> scaling_;
  std::optional<TripletToCsrConverter> converter_;  ///< Absent for a solver that takes triplets.
  int dim_ = 0;
  std::size_t nonzeros_ = 0;
  std::vector<int> airn_;  ///< Empty when `remake_` gives them and neither balancing nor
  std::vector<int> ajcn_;  ///< the solver reads them.
  PositionSource remake_;
  std::vector<double> scaling_factors_;  ///< Empty while the solver holds no scaled matrix.
  std::vector<double> scaled_values_;    ///< Scratch between scaling and conversion.
  bool use_scaling_;
  bool just_switched_on_ = false;  ///< The solver still holds the unscaled matrix.
};

}  // namespace velkin
