#pragma once

// The rules that fit a factorisation to the size of its matrix.

#include <cstdint>
#include <optional>
#include <span>

#include "tivak/dense/settings.hpp"
#include "tivak/numeric/front_plan.hpp"
#include "tivak/sharing.hpp"
#include "tivak/sparse/csc_matrix.hpp"

namespace tivak {

/// Whether a matrix with that many stored entries is factored as one dense front, unordered.
[[nodiscard]] bool takes_dense_path(int n, int nnz);

/// Whether there is enough work for threads, and either a tree that branches or a front that is
/// large enough to be shared.
[[nodiscard]] bool worth_threads(const FrontPlan& plan, std::optional<std::uint64_t> min_work);

/// The largest row sum of |S·A·S|. Each row is summed in the order of its columns, so the norm does
/// not depend on the sharing.
[[nodiscard]] double scaled_infinity_norm(const CscMatrix& matrix, std::span<const double> factors,
                                          const Sharing& sharing = {});

}  // namespace tivak
