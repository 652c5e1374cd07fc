#pragma once

#include <span>

#include "tivak/numeric/factor.hpp"
#include "tivak/numeric/solve.hpp"
#include "tivak/sparse/csc_matrix.hpp"

namespace tivak {

/// What the refinement keeps from call to call.
struct RefinementWorkspace {
  SolveWorkspace solve;
  Scratch<double> vectors;
};

/// Overwrites right-hand sides, one after the other in `rhs`, with solutions that are refined
/// against the matrix until their residuals are at rounding level or stop shrinking. Each gets its
/// iterate of least residual. The corrections of several share their traversals of the factor.
void solve_refined(const CscMatrix& matrix, const NumericFactor& factor, std::span<double> rhs,
                   RefinementWorkspace& workspace);

/// The largest absolute row sum of the symmetric matrix whose lower triangle is stored, or NaN if a
/// value is NaN.
[[nodiscard]] double infinity_norm(const CscMatrix& matrix);

/// Goes on refining a solution x of A·x = b, of which `norm` is ‖A‖∞, for as long as its backward
/// error ‖b − A·x‖∞ / (‖A‖∞·‖x‖∞ + ‖b‖∞) shrinks, until that is what a backward-stable solve gives:
/// a few units of rounding, however ill-conditioned the matrix. Whether it got there: a system
/// without a solution, as a singular one may be, or a factor too far from its matrix, does not.
[[nodiscard]] bool refine_to_backward_stability(const CscMatrix& matrix, double norm,
                                                const NumericFactor& factor,
                                                std::span<const double> b, std::span<double> x,
                                                RefinementWorkspace& workspace);

/// Whether a refined solve with the factor reaches a small residual for a fixed right-hand side
/// that has a part in every direction. If refinement converges, no matrix between the factored one
/// and the given one is singular, so the factor also has the right inertia. Where the factor raised
/// zero pivots, the given matrix is taken with what that added to its diagonal.
enum class Shifted { No, Yes };
[[nodiscard]] bool factor_is_sound(const CscMatrix& matrix, const NumericFactor& factor,
                                   RefinementWorkspace& workspace, Shifted shifted = Shifted::Yes);

/// Whether a refined solve with the factor reaches a small residual for a fixed right-hand side
/// A·x, where x has a part in every direction. The factor of a singular matrix can pass this, which
/// then proves no inertia: only that the factor solves the systems that have a solution.
[[nodiscard]] bool factor_solves_consistent_systems(const CscMatrix& matrix,
                                                    const NumericFactor& factor,
                                                    RefinementWorkspace& workspace);

}  // namespace tivak
