#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tivak/dense/matrix.hpp"
#include "tivak/dense/settings.hpp"
#include "tivak/dense/workspace.hpp"
#include "tivak/types.hpp"

namespace tivak {

/// The caller's arrays for the pivots of a front of order nrow with ncol fully summed columns.
/// They need not be initialised.
struct FrontPivots {
  /// nrow entries: `perm[p]` is the row that ends in position p. Rows from ncol on never move.
  int* perm;
  /// Room for ncol entries; the first `n_eliminated` receive the diagonal of D.
  double* d;
  /// Likewise. A nonzero `offdiag[k]` is the off-diagonal entry of a 2x2 pivot on (k, k + 1).
  double* offdiag;
  /// For each fully summed column, in the front's first order, its diagonal entry in the matrix
  /// before any elimination; null where that is not known.
  const double* own_diagonal = nullptr;
  /// Likewise, the largest magnitude summed into the column's line: its entries in the matrix and
  /// what the children added; null where rounding is not judged.
  const double* line_scale = nullptr;
};

/// Why a pivot counted as zero.
enum class ZeroReason : std::uint8_t {
  Own,     ///< A column of the matrix's own, with nothing below a diagonal that is zero.
  Noise,   ///< A line that elimination left with nothing but rounding.
  Forced,  ///< A pivot had to be taken here, and none was acceptable.
};

/// The pivots that counted as zero, by reason.
struct ZeroPivots {
  std::int64_t own = 0;
  std::int64_t noise = 0;
  std::int64_t forced = 0;

  void count(ZeroReason reason) {
    ++(reason == ZeroReason::Own ? own : reason == ZeroReason::Noise ? noise : forced);
  }
  ZeroPivots& operator+=(const ZeroPivots& other) {
    own += other.own;
    noise += other.noise;
    forced += other.forced;
    return *this;
  }
  [[nodiscard]] std::int64_t total() const { return own + noise + forced; }
  bool operator==(const ZeroPivots&) const = default;
};

/// What the factorisation of a front found.
struct FrontFactor {
  int n_eliminated = 0;
  int n_delayed = 0;
  /// Of the pivots taken.
  Inertia inertia;
  /// Those of `inertia.zero`.
  ZeroPivots zero_pivots = {};
  /// Lines that held nothing but rounding, whatever pivot they gave: a zero one, a floored one at
  /// a breaking front, or a static one.
  int n_noise_lines = 0;
  int n_rook_rescues = 0;
  /// Pivots replaced by the static pivot or the singular floor.
  int n_perturbed = 0;
  /// A pivot was perturbed, counted as zero or accepted although it failed its test.
  bool modified = false;
  /// `modified`, or some multiplier exceeds 1e6 in magnitude.
  bool needs_care = false;
  /// The positions of the pivots that `zero_shift` raised, with what it added to each.
  std::vector<std::pair<int, double>> shifts = {};
};

/// Eliminates the first `ncol` columns of a front, with 1x1 and 2x2 pivots chosen among them. With
/// `may_delay`, columns that have no acceptable pivot are left for the parent front.
///
/// Afterwards the first `n_eliminated` columns hold L, with 1 on the diagonal and 0 at (k + 1, k)
/// of a 2x2 pivot. The other columns hold the Schur complement, the delayed ones first. All rows
/// are in the order of `pivots.perm`. Nothing is allocated once the workspace has grown.
///
/// Fails with `NumericallyRankDeficient` under `SingularPivotPolicy::Fail`, and with `InvalidInput`
/// when ncol exceeds the order or a pivot column is not finite. The front is then of no use.
Result<FrontFactor> factor_front_blocked(const DenseMatrix& front, int ncol, bool may_delay,
                                         const DensePivotSettings& settings,
                                         FrontWorkspace& workspace, const FrontPivots& pivots);

/// The same without pivoting, for quasi-definite matrices. A pivot that is numerically zero, or
/// gives a multiplier above 2^26, fails with `SqdContractViolated`.
Result<FrontFactor> factor_front_sqd(const DenseMatrix& front, int ncol,
                                     const DensePivotSettings& settings, FrontWorkspace& workspace,
                                     const FrontPivots& pivots);

}  // namespace tivak
