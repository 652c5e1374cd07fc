#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tivak/dense/settings.hpp"
#include "tivak/dense/workspace.hpp"
#include "tivak/numeric/assembly.hpp"
#include "tivak/numeric/factor.hpp"
#include "tivak/numeric/storage.hpp"

namespace tivak {

/// What a front other than a root does when it receives more delayed columns than its capacity.
enum class OverCapacity {
  Fail,    ///< The factorisation ends with `DelayBudgetExceeded`.
  Break,   ///< It delays nothing further, whatever pivots that leaves it with.
  Ignore,  ///< It goes on delaying, except for the columns that hold nothing but noise.
};

/// How the fronts of one factorisation are factored.
struct NumericSettings {
  DensePivotSettings dense = {};
  OverCapacity over_capacity = OverCapacity::Break;
  /// What a breaking front raises its zero pivots to. When absent they count as zero.
  std::optional<double> cascade_break_threshold = std::nullopt;
  /// The `DensePivotSettings::null_column_tol` of a front that ignores its capacity.
  double null_column_tol = 0.0;
  bool allow_delayed_pivots = true;
  bool sqd_mode = false;
  bool trace = false;  ///< Describe every front on standard error.
};

/// Sizes everything by which the fronts tell a zero pivot, for a scaled matrix of the given
/// infinity norm and order: the threshold's floor, the lines of noise, the null columns of fronts
/// that ignore their capacity and the raise of zero pivots, and with `judges_rounding` the
/// diagonals that are only rounding. A caller who asked to fail at zero pivots keeps the dense
/// tolerances given.
void size_zero_pivot_tolerances(NumericSettings& numeric, double norm, int n);

/// The settings sized as above, with a diagonal that is only rounding judged too (where zero pivots
/// are counted): where a pivot must be taken it is raised as zero pivots are, and a line of noise
/// at a breaking front becomes a raised zero pivot.
[[nodiscard]] NumericSettings judging_rounding(NumericSettings numeric);

/// What all fronts of one factorisation share. A front writes only its own block and factor.
struct Factorisation {
  const NumericSettings& settings;
  AssemblySources sources;
  std::span<ContributionBlock> blocks;
  std::span<SupernodeFactor> factors;
};

/// Holds the factors of consecutive fronts, in the order in which the solves read them.
struct alignas(64) FactorStorage {
  Arena<int> rows;
  Arena<double> values;
};

/// What one thread keeps from front to front. Aligned so that threads share no cache line.
struct alignas(64) NumericWorkspace {
  explicit NumericWorkspace(SharedBlocks& shared) : blocks(shared) {}

  BlockPool blocks;
  Scratch<double> summed_columns;
  Scratch<double> assembly;
  Scratch<double> pivots;
  Scratch<int> indices;
  FrontWorkspace dense;
  FactorSummary summary;  ///< Of the fronts that this thread has factored.
  /// The positions of the zero pivots that it raised, with what was added to each.
  std::vector<std::pair<int, double>> shifts = {};
};

/// Assembles and factors the front of supernode s, whose children are done. It consumes their
/// contribution blocks and leaves its own.
Result<void> factor_supernode(int s, const Factorisation& factorisation, FactorStorage& storage,
                              NumericWorkspace& workspace);

}  // namespace tivak
