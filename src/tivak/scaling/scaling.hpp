#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tivak/scaling/matching.hpp"
#include "tivak/sharing.hpp"
#include "tivak/sparse/csc_matrix.hpp"
#include "tivak/types.hpp"

namespace tivak {

enum class ScalingKind : std::uint8_t {
  Plain,              ///< Infinity norm, external, or from a matching of every variable.
  ImperfectMatching,  ///< The matrix is structurally singular; unmatched variables are not scaled.
  InfNormFallback,    ///< `Auto` considered the matching, and took the infinity norm.
  Identity,
};

/// Why `Auto` fell back to the infinity norm.
enum class FallbackReason : std::uint8_t { InfNormAlreadyGood, MatchingMuchWorse, MatchingTooWide };

/// The diagonal S of S·A·S, and how it came about.
struct ScalingOutcome {
  std::vector<double> factors;
  ScalingKind kind = ScalingKind::Plain;
  FallbackReason reason = FallbackReason::InfNormAlreadyGood;  ///< Only for `InfNormFallback`.
  int unmatched = 0;                                           ///< Variables left by a matching.
  /// The method that made the factors; never `Auto`.
  ScalingMethod method = ScalingMethod::External;
};

/// Scales by the given method. `external` is read only by `ScalingMethod::External`. A matching of
/// this very matrix, if the caller has one, saves computing it. The factors do not depend on the
/// sharing.
[[nodiscard]] Result<ScalingOutcome> compute_scaling(const CscMatrix& matrix, ScalingMethod method,
                                                     std::span<const double> external = {},
                                                     const Mc64Result* kept_matching = nullptr,
                                                     const Sharing& sharing = {});

/// Factors that bring the largest magnitude of every nonzero row close to 1 (Ruiz's iteration).
/// They do not depend on the sharing.
[[nodiscard]] std::vector<double> infnorm_scaling(const CscMatrix& matrix,
                                                  const Sharing& sharing = {});

/// Factors under which the matched entries have magnitude 1 and no entry is larger.
[[nodiscard]] ScalingOutcome mc64_scaling(const Mc64Result& matching);

/// `Mc64` for a matrix with a long column and many that hold only a diagonal, else `InfNorm`.
[[nodiscard]] ScalingMethod quick_scaling_test(const CscMatrix& matrix);

/// Whether scale factors span so little that the rows they scale were already of about one size.
[[nodiscard]] bool is_mild(std::span<const double> factors);

}  // namespace tivak
