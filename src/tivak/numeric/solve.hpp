#pragma once

#include <span>

#include "tivak/numeric/factor.hpp"
#include "tivak/numeric/storage.hpp"

namespace tivak {

/// The most right-hand sides that share one traversal of the factor.
inline constexpr int kMaxSolveWidth = 16;

/// What the solves keep from call to call.
struct SolveWorkspace {
  Scratch<double> permuted;
  Scratch<double> front;
};

/// Overwrites up to `kMaxSolveWidth` right-hand sides of n entries with S·Pᵀ·(L·D·Lᵀ)⁻¹·P·S·b.
/// Entries that belong to a zero pivot pass through D unchanged. Each right-hand side sees the same
/// operations in the same order, however many there are.
void solve_columns(const NumericFactor& factor, std::span<double* const> columns,
                   SolveWorkspace& workspace);

/// The same for any number of right-hand sides, one after the other in `rhs`.
void solve_multi(const NumericFactor& factor, std::span<double> rhs, SolveWorkspace& workspace);

}  // namespace tivak
