#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tivak/dense/settings.hpp"
#include "tivak/symbolic/analysis_options.hpp"
#include "tivak/types.hpp"

namespace tivak {

inline constexpr double kDefaultCascadeBreakThreshold = 1e-10;

/// The settings of a `TivakSolver`.
struct SolverSettings {
  /// A front that receives more delayed columns than its capacity breaks the cascade: it delays
  /// nothing further. Without, such a front is an error.
  bool cascade_break = true;
  /// What the zero pivots of such a front are raised to. When absent they count as zero.
  std::optional<double> cascade_break_threshold = kDefaultCascadeBreakThreshold;
  bool allow_delayed_pivots = true;

  /// Pivots smaller than this times the infinity norm of the scaled matrix are raised to that.
  std::optional<double> static_pivot = std::nullopt;
  DensePivotSettings dense = {};
  /// A small `pivtol` lets the pivots grow until the factor of a perfectly good matrix is useless.
  /// When present, a factor with such growth is tried out, and replaced by one with this threshold
  /// if it fails. For callers who do not check their residuals themselves.
  std::optional<double> fallback_pivtol = std::nullopt;
  bool sqd_mode = false;  ///< The matrix is quasi-definite, and is factored without pivoting.

  ScalingMethod scaling = ScalingMethod::Auto;
  std::vector<double> external_scaling = {};  ///< The n factors of `ScalingMethod::External`.
  bool reuse_scaling = true;           ///< Keep a matching scaling while it suits the values.
  bool warn_partial_singular = false;  ///< Tell standard error of variables that stay unmatched.
  /// Off for a caller that makes no use of the factor of a singular matrix: then the factor of
  /// the last trial is kept, and not the one that best shows the matrix singular, made again, nor
  /// one that would prove its negative count.
  bool keep_singular_factor = true;

  OrderingMethod ordering = OrderingMethod::Auto;
  AnalysisOptions analysis = {};
  bool profile = false;  ///< Time the phases of each analysis.

  bool parallel = true;  ///< Use worker threads for large matrices. The factor is the same.
  /// The least Σ ncols·nrow² over the supernodes that is worth threads; 10,000,000 when absent.
  std::optional<std::uint64_t> min_parallel_work = std::nullopt;
};

}  // namespace tivak
