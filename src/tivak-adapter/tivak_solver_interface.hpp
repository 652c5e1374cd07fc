#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "linsol/sparse_sym_linear_solver_interface.hpp"
#include "tivak-adapter/linear_solve_stats.hpp"
#include "tivak-adapter/tivak_config.hpp"
#include "tivak/solver.hpp"

namespace velkin {

/// tivak as the optimiser's linear solver. Other folders get one from `tivak_factory.hpp`.
class TivakSolverInterface final : public SparseSymLinearSolverInterface {
 public:
  /// Also reads `TIVAK_PARALLEL` and `VELKIN_TIVAK_MIN_PAR_FLOPS`. `stats` may be null.
  explicit TivakSolverInterface(const TivakConfig& config = {},
                                std::shared_ptr<SharedLinearSolveStats> stats = nullptr);

  /// Triplets may lie in either triangle. One outside the matrix fails each factorisation.
  [[nodiscard]] SymSolverStatus initialize_structure(int dim, int nonzeros, std::span<const int> ia,
                                                     std::span<const int> ja) override;
  /// Zeros after `initialize_structure` and after each factorisation, which consumes the values.
  /// The array lives until then, and a refactorisation without new values repeats the last one.
  [[nodiscard]] std::span<double> values_array() override;
  /// Assembles the matrix of the next factorisation at once, without a copy of the values.
  void set_values(std::span<const double> values) override;
  [[nodiscard]] SymSolverStatus multi_solve(bool new_matrix, std::span<const int> ia,
                                            std::span<const int> ja, int nrhs,
                                            std::span<double> rhs, bool check_neg_evals,
                                            int number_of_neg_evals) override;

  [[nodiscard]] int number_of_neg_evals() const override { return num_neg_evals_; }
  bool increase_quality() override { return false; }
  [[nodiscard]] bool provides_inertia() const override { return true; }
  [[nodiscard]] MatrixFormat matrix_format() const override { return MatrixFormat::TripletFormat; }
  [[nodiscard]] std::optional<ExportedFactor> export_factor(bool include_values) const override;

  [[nodiscard]] const tivak::SolverSettings& settings() const { return solver_.settings(); }

 private:
  SymSolverStatus factor(bool check_neg_evals, int number_of_neg_evals);
  /// The status of a factor from tivak's verdict and its figures: the counts and smallest pivot.
  [[nodiscard]] SymSolverStatus status_of(const tivak::FactorStats& factored, bool uncounted,
                                          bool check_neg_evals, int number_of_neg_evals) const;
  void publish(const tivak::FactorStats& latest);

  TivakConfig config_;
  tivak::TivakSolver solver_;
  std::optional<tivak::TripletAssembler> assembler_;  ///< Absent without a valid structure.
  std::vector<double> values_;  ///< Empty from a factorisation until the caller asks for it.
  int nonzeros_ = 0;
  bool accepted_ = false;  ///< The factor is of the assembled matrix, and passed every test.
  int num_neg_evals_ = 0;
  LinearSolveStats running_stats_;
  std::shared_ptr<SharedLinearSolveStats> stats_;
};

}  // namespace velkin
