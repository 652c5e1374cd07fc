// All nine functions are in this one file, so that a linker that is asked for one takes them all.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/thread_storage.hpp"
#include "tivak.h"
#include "tivak/capi_settings.hpp"
#include "tivak/solver.hpp"
#include "tivak/trace.hpp"

namespace tivak {
namespace {

constexpr double kNoPivot = -1.0;

class TivakHandle {
 public:
  int set_structure(std::span<const int> col_ptr, std::span<const int> row_idx) {
    std::vector<double> values(row_idx.size(), 0.0);
    values.reserve(1);  // A matrix without entries still has an address for its values.
    auto matrix =
        CscMatrix::create(static_cast<int>(col_ptr.size() - 1), {col_ptr.begin(), col_ptr.end()},
                          {row_idx.begin(), row_idx.end()}, std::move(values));
    if (!matrix) return TIVAK_ERROR;
    matrix_ = *std::move(matrix);
    num_neg_ = 0;
    factor_is_current_ = false;
    return TIVAK_SUCCESS;
  }

  [[nodiscard]] double* values() { return matrix_ ? matrix_->values().data() : nullptr; }

  int factor(std::optional<int> expected_neg) {
    if (!matrix_) return TIVAK_ERROR;
    factor_is_current_ = false;
    const Trace trace(trace_requested("TIVAK_FACTOR_TRACE"));
    const FactorStatus status = solver_.factor(*matrix_);
    if (trace) report(*matrix_, status, trace.milliseconds());

    if (std::holds_alternative<FatalError>(status)) return TIVAK_ERROR;
    factor_is_current_ = true;
    if (std::holds_alternative<Singular>(status)) return TIVAK_SINGULAR;
    num_neg_ = static_cast<int>(solver_.num_negative_eigenvalues());  // At most n, an int here.
    return expected_neg.value_or(num_neg_) == num_neg_ ? TIVAK_SUCCESS : TIVAK_WRONG_INERTIA;
  }

  int solve(int nrhs, double* rhs) {
    if (!matrix_ || !factor_is_current_) return TIVAK_ERROR;
    const std::span sides(rhs, static_cast<std::size_t>(nrhs) * matrix_->n());
    if (!velkin::env_bool("TIVAK_REFINE").value_or(true)) {
      return solver_.solve_unrefined(sides, nrhs) ? TIVAK_SUCCESS : TIVAK_ERROR;
    }
    // Only a solution that a backward-stable solve would give counts; else the sides stay.
    const std::vector<double> given(sides.begin(), sides.end());
    const Result<bool> stable = solver_.solve_backward_stable(*matrix_, sides, nrhs);
    if (stable && *stable) return TIVAK_SUCCESS;
    std::ranges::copy(given, sides.begin());
    return TIVAK_ERROR;
  }

  [[nodiscard]] int num_neg() const { return num_neg_; }

  /// Of the factor that `solve` would use, if there is one.
  [[nodiscard]] PivotRange pivots() const {
    constexpr PivotRange kNone{kNoPivot, kNoPivot};
    const NumericFactor* factor = factor_is_current_ ? solver_.stored_factor() : nullptr;
    return factor != nullptr ? factor->summary.reported_pivots().value_or(kNone) : kNone;
  }

 private:
  void report(const CscMatrix& matrix, const FactorStatus& status, double milliseconds) const {
    const NumericFactor none;
    const NumericFactor& factor = solver_.stored_factor() ? *solver_.stored_factor() : none;
    print_line(
        "[tivak factor] n={} nnz={} {:.1f} ms snodes={} sum_delayed={} max_delayed={} status={}",
        matrix.n(), matrix.nnz(), milliseconds, factor.supernodes.size(),
        factor.summary.sum_delayed_in, factor.summary.max_delayed_in, to_string(status));
  }

  TivakSolver solver_{settings_from_environment()};
  std::optional<CscMatrix> matrix_;
  int num_neg_ = 0;
  bool factor_is_current_ = false;  ///< Else what the solver holds belongs to an earlier matrix.
};

/// What the action returns for the handle, or `failure` if the handle is null or the action throws.
template <class T, class Action>
T guarded(void* handle, T failure, Action action) noexcept {
  if (handle == nullptr) return failure;
  velkin::prepare_thread_for_exceptions();
  try {
    return action(*static_cast<TivakHandle*>(handle));
  } catch (...) {
    return failure;
  }
}

}  // namespace
}  // namespace tivak

using tivak::guarded;
using tivak::kNoPivot;
using tivak::TivakHandle;

void* tivak_new() {
  try {
    return std::make_unique<TivakHandle>().release();
  } catch (...) {
    return nullptr;
  }
}

int tivak_set_structure(void* handle, int n, int nnz, const int* col_ptr, const int* row_idx) {
  if (n < 0 || nnz < 0 || col_ptr == nullptr || row_idx == nullptr) return TIVAK_ERROR;
  // The column pointers say how many row indices there are: none is read unless `nnz` agrees.
  if (col_ptr[n] != nnz) return TIVAK_ERROR;
  return guarded<int>(handle, TIVAK_ERROR, [&](TivakHandle& self) {
    return self.set_structure({col_ptr, col_ptr + n + 1}, {row_idx, row_idx + nnz});
  });
}

double* tivak_values_ptr(void* handle) {
  return guarded<double*>(handle, nullptr, [](TivakHandle& self) { return self.values(); });
}

int tivak_factor(void* handle, int check_inertia, int expected_neg) {
  return guarded<int>(handle, TIVAK_ERROR, [&](TivakHandle& self) {
    return self.factor(check_inertia != 0 ? std::optional(expected_neg) : std::nullopt);
  });
}

int tivak_solve(void* handle, int nrhs, double* rhs) {
  if (nrhs < 1 || rhs == nullptr) return TIVAK_ERROR;
  return guarded<int>(handle, TIVAK_ERROR,
                      [&](TivakHandle& self) { return self.solve(nrhs, rhs); });
}

int tivak_num_neg(void* handle) {
  return guarded(handle, -1, [](const TivakHandle& self) { return self.num_neg(); });
}

double tivak_min_pivot(void* handle) {
  return guarded(handle, kNoPivot, [](const TivakHandle& self) { return self.pivots().smallest; });
}

double tivak_max_pivot(void* handle) {
  return guarded(handle, kNoPivot, [](const TivakHandle& self) { return self.pivots().largest; });
}

void tivak_free(void* handle) {
  const std::unique_ptr<TivakHandle> owner(static_cast<TivakHandle*>(handle));
}
