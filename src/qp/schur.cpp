#include "qp/schur.hpp"

#include <algorithm>
#include <cmath>

#include "linalg/blas1.hpp"

namespace velkin {
namespace {

/// t ← c⁻¹·t, by Gaussian elimination with partial pivoting.
QpExpected<void> solve_dense(std::vector<std::vector<double>> c, std::span<double> t) {
  const int dim = static_cast<int>(c.size());
  for (int k = 0; k < dim; ++k) {
    int pivot = k;
    for (int i = k + 1; i < dim; ++i) {
      if (std::abs(c[i][k]) > std::abs(c[pivot][k])) pivot = i;
    }
    if (c[pivot][k] == 0.0) {
      return qp_failure(QpError::Kind::LinearSolverFailure,
                        fmt::format("Schur block is singular at column {}", k));
    }
    std::swap(c[k], c[pivot]);
    std::swap(t[k], t[pivot]);
    for (int i = k + 1; i < dim; ++i) {
      const double multiple = c[i][k] / c[k][k];
      blas1::axpy(-multiple, std::span(c[k]).subspan(k), std::span(c[i]).subspan(k));
      t[i] -= multiple * t[k];
    }
  }
  for (int k = dim - 1; k >= 0; --k) {
    t[k] = (t[k] - blas1::dot(std::span(c[k]).subspan(k + 1), t.subspan(k + 1))) / c[k][k];
  }
  return {};
}

}  // namespace

QpExpected<double> SchurKkt::solve(const SlotStatuses& statuses, std::span<double> rhs) {
  if (std::ssize(rhs) != kmax_dim()) {
    return qp_failure(
        QpError::Kind::DimensionMismatch,
        fmt::format("Schur solve RHS length {} but K_max dim is {}", rhs.size(), kmax_dim()));
  }
  const std::vector<double> given(rhs.begin(), rhs.end());
  if (auto done = follow(statuses); !done) return Unexpected{done.error()};
  if (auto done = schur_solve(rhs); !done) return Unexpected{done.error()};
  // The updates keep no account of the inertia. For a step, whose right-hand side is 0 on every
  // slot, rhsᵀ·y over the variables is yᵀHy, which is not negative on the working set of a minimum.
  // Where it is, that working set needs a shift, which only a factorisation finds.
  const std::span<const double> variables = std::span(given).first(context_.problem.n);
  const bool is_step = std::ranges::all_of(std::span(given).subspan(variables.size()),
                                           [](double entry) { return entry == 0.0; });
  if (!v_cols_.empty() && is_step && blas1::dot(variables, rhs.first(variables.size())) < 0.0) {
    if (auto done = schur_initial_factor(statuses); !done) return Unexpected{done.error()};
    std::ranges::copy(given, rhs.begin());
    if (auto done = schur_solve(rhs); !done) return Unexpected{done.error()};
  }

  for (std::size_t slot = 0; slot < statuses.size(); ++slot) {
    if (!is_active(statuses[slot])) rhs[context_.problem.n + slot] = 0.0;
  }
  return shift_;
}

QpExpected<void> SchurKkt::schur_solve(std::span<double> rhs) {
  if (auto done = context_.factor.resolve(rhs); !done) return done;

  std::vector<double> weights;
  for (const Column& v : v_cols_) weights.push_back(blas1::dot(v, rhs));
  if (auto done = solve_dense(block_, weights); !done) return done;
  for (std::size_t j = 0; j < weights.size(); ++j) blas1::axpy(-weights[j], w_cols_[j], rhs);
  return {};
}

/// Brings the represented working set up to `statuses`.
QpExpected<void> SchurKkt::follow(const SlotStatuses& statuses) {
  if (!represented_) return schur_initial_factor(statuses);
  for (int slot = 0; slot < context_.constraints.slots(); ++slot) {
    const bool active = is_active(statuses[slot]);
    if (active == is_active((*represented_)[slot])) continue;
    // A shift belongs to the working set that needed it. The next one may need none, or more.
    if (shift_ > 0.0) return schur_initial_factor(statuses);
    if (auto done = schur_add_or_drop(slot, active); !done) return done;
    (*represented_)[slot] = statuses[slot];
    if (std::ssize(block_) >= context_.options.schur_refactor_dim)
      return schur_initial_factor(statuses);
  }
  return {};
}

QpExpected<void> SchurKkt::schur_initial_factor(const SlotStatuses& statuses) {
  const auto& [problem, constraints, options, factor] = context_;
  represented_.reset();
  Column zero(kmax_dim());
  const int active = static_cast<int>(std::ranges::count_if(statuses, is_active));
  const auto shift = factor.factorize_with_inertia_control(
      kkt_all_slots(*problem.h, constraints, statuses), zero, active, problem.n, options);
  if (!shift) return Unexpected{shift.error()};

  represented_ = statuses;
  shift_ = *shift;
  v_cols_.clear();
  w_cols_.clear();
  block_.clear();
  return {};
}

QpExpected<void> SchurKkt::schur_add_or_drop(int slot, bool add) {
  // Adding writes the slot's coefficients into its row and column, and takes the 1 off its
  // diagonal.
  const double sign = add ? 1.0 : -1.0;
  const int row = context_.problem.n + slot;
  Column u(kmax_dim());
  Column v(kmax_dim());
  u[row] = 1.0;
  v[row] = -0.5 * sign;
  for (const auto& [column, value] : context_.constraints.entries(slot)) v[column] += sign * value;

  ++updates_;
  if (auto done = append_columns(u, v); !done) return done;
  return append_columns(std::move(v), std::move(u));
}

/// Gives U the column u and V the column v, and borders the block.
QpExpected<void> SchurKkt::append_columns(Column u, Column v) {
  if (auto done = context_.factor.resolve(u); !done) return done;
  const Column& w = w_cols_.emplace_back(std::move(u));
  for (std::size_t i = 0; i < block_.size(); ++i) block_[i].push_back(blas1::dot(v_cols_[i], w));

  std::vector<double>& last_row = block_.emplace_back();
  for (const Column& w_j : w_cols_) last_row.push_back(blas1::dot(v, w_j));
  last_row.back() += 1.0;
  v_cols_.push_back(std::move(v));
  return {};
}

}  // namespace velkin
