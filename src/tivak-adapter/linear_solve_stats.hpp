#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "tivak/types.hpp"

namespace velkin {

/// What the factorisations of one linear solver were like, those that it then refused included.
struct LinearSolveStats {
  // Over all factorisations. Pivots are magnitudes.
  std::optional<double> max_fill_ratio;
  std::optional<double> min_pivot;
  std::optional<double> max_pivot;

  // Of the last one.
  std::optional<tivak::Inertia> inertia;
  std::optional<std::uint64_t> matrix_nnz;
  std::optional<std::uint64_t> factor_nnz;

  std::string solver_name = "tivak";
  std::uint64_t factorizations = 0;
  std::uint64_t analysis_reuses = 0;  ///< Factorisations that needed no symbolic analysis.
  std::uint64_t analyses = 0;
};

/// The statistics of whichever solver sharing this record factored last. Thread-safe.
class SharedLinearSolveStats {
 public:
  [[nodiscard]] LinearSolveStats snapshot() const {
    const std::lock_guard lock(mutex_);
    return stats_;
  }

  void store(const LinearSolveStats& stats) {
    const std::lock_guard lock(mutex_);
    stats_ = stats;
  }

  void reset() { store({}); }

 private:
  mutable std::mutex mutex_;
  LinearSolveStats stats_;
};

}  // namespace velkin
