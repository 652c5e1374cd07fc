#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "linsol/sym_solver_status.hpp"

namespace velkin {

/// The form in which a solver wants a matrix: 1-based triplets of one triangle, or compressed rows
/// of one triangle or both ("Full") with the named index base.
enum class MatrixFormat : std::uint8_t {
  TripletFormat,
  CsrFormat0Offset,
  CsrFormat1Offset,
  CsrFullFormat0Offset,
  CsrFullFormat1Offset,
};

/// The name of the enumerator.
[[nodiscard]] constexpr std::string_view to_string(MatrixFormat format) {
  constexpr std::string_view kNames[] = {"TripletFormat", "CsrFormat0Offset", "CsrFormat1Offset",
                                         "CsrFullFormat0Offset", "CsrFullFormat1Offset"};
  return kNames[static_cast<int>(format)];
}

/// The strictly lower triangle of L in an LDLᵀ factorisation, for dumps.
struct ExportedFactor {
  std::vector<int> perm;   ///< For each position in the factor, the 0-based index in the matrix.
  std::vector<int> l_irn;  ///< 1-based positions in the factor.
  std::vector<int> l_jcn;
  std::optional<std::vector<double>> l_vals;
  int n = 0;
};

/// A direct solver for sparse symmetric indefinite systems. The caller gives a structure once, and
/// then fills the values and solves as often as it likes.
class SparseSymLinearSolverInterface {
 public:
  virtual ~SparseSymLinearSolverInterface() = default;

  /// Sets the structure, in `matrix_format`, and zeroes the values. Repeated positions add up.
  [[nodiscard]] virtual SymSolverStatus initialize_structure(int dim, int nonzeros,
                                                             std::span<const int> ia,
                                                             std::span<const int> ja) = 0;

  /// Where the caller puts one value for each entry of the structure.
  [[nodiscard]] virtual std::span<double> values_array() = 0;

  /// Puts these values where `values_array` would. A solver that takes them in at once overrides
  /// this, and spares the room of a copy.
  virtual void set_values(std::span<const double> values) {
    const std::span<double> target = values_array();
    require(target.size() >= values.size(), "set_values: room for {} of {} values", target.size(),
            values.size());
    std::ranges::copy(values, target.begin());
  }

  /// Replaces `nrhs` right-hand sides, stored one after another, by the solutions.
  ///
  /// With `new_matrix` the values are factored first, and with `check_neg_evals` that factor must
  /// have `number_of_neg_evals` negative eigenvalues. Without `new_matrix`, the last matrix since
  /// `initialize_structure` must have been accepted.
  [[nodiscard]] virtual SymSolverStatus multi_solve(bool new_matrix, std::span<const int> ia,
                                                    std::span<const int> ja, int nrhs,
                                                    std::span<double> rhs, bool check_neg_evals,
                                                    int number_of_neg_evals) = 0;

  /// The number of negative eigenvalues of the last factorisation.
  [[nodiscard]] virtual int number_of_neg_evals() const = 0;
  /// Asks for more accurate factorisations from now on. False when nothing can be done.
  virtual bool increase_quality() = 0;
  [[nodiscard]] virtual bool provides_inertia() const = 0;
  [[nodiscard]] virtual MatrixFormat matrix_format() const = 0;

  /// Whether `determine_dependent_rows` can succeed.
  [[nodiscard]] virtual bool provides_degeneracy_detection() const { return false; }
  [[nodiscard]] virtual SymSolverStatus determine_dependent_rows() {
    return SymSolverStatus::FatalError;
  }

  /// The last factor, if the solver holds one and can show it.
  [[nodiscard]] virtual std::optional<ExportedFactor> export_factor(bool /*include_values*/) const {
    return std::nullopt;
  }
};

}  // namespace velkin
