#pragma once

#include <span>

#include "tivak/numeric/factor.hpp"
#include "tivak/numeric/storage.hpp"

namespace tivak {

/// What the solves keep from call to call.
struct SolveWorkspace {
  Scratch<double> permuted;
  Scratch<double> front;
  Scratch<double> interleaved;
};

/// x ← S·Pᵀ·(L·D·Lᵀ)⁻¹·P·S·b for n rows of `width` interleaved right-hand sides, where `width` is
/// one that `with_width_for` chooses. x may be b. Entries that belong to a zero pivot pass through
/// D unchanged. Each right-hand side sees the same operations in the same order, at any width.
void solve_interleaved(const NumericFactor& factor, int width, const double* b, double* x,
                       SolveWorkspace& workspace);

/// The same in place for any number of right-hand sides, one after the other in `rhs`.
void solve_multi(const NumericFactor& factor, std::span<double> rhs, SolveWorkspace& workspace);

}  // namespace tivak
