#include "qp/bordered_kkt.hpp"

#include <algorithm>
#include <cmath>

#include "linalg/blas1.hpp"

namespace velkin {
namespace {

/// A pivot of S this small beside the terms that it came from may be rounding alone.
constexpr double kSchurPivotFloor = 1e-9;
/// A bordered solve whose residual is larger than this, relative to the system, is not trusted:
/// a factorisation of the working set's matrix does better.
constexpr double kBorderedResidual = 1e-10;

double dot(std::span<const std::pair<int, double>> column, std::span<const double> x) {
  double sum = 0.0;
  for (const auto& [position, value] : column) sum += value * x[position];
  return sum;
}

int active_rows(const QpConstraints& constraints, const SlotStatuses& statuses) {
  return static_cast<int>(
      std::count_if(statuses.begin(), statuses.begin() + constraints.m(), is_active));
}

}  // namespace

KktColumns::KktColumns(const QpContext& context) : h(context.problem.n), a(context.problem.n) {
  const SymTMatrix& hessian = *context.problem.h;
  for (int t = 0; t < hessian.nnz(); ++t) {
    const int i = hessian.irows()[t] - 1, j = hessian.jcols()[t] - 1;
    const double value = hessian.values()[t];
    h[i].emplace_back(j, value);
    if (i != j) h[j].emplace_back(i, value);
    largest_entry = std::max(largest_entry, std::abs(value));
  }
  const QpConstraints& constraints = context.constraints;
  for (int row = 0; row < constraints.m(); ++row) {
    for (const auto& [column, value] : constraints.entries(row)) {
      a[column].emplace_back(row, value);
      largest_entry = std::max(largest_entry, std::abs(value));
    }
  }
}

void BorderedFactor::reset(const SlotStatuses& statuses, std::vector<int> unknowns, double shift,
                           int negative) {
  clear();
  std::vector<int> position(n() + context_.constraints.m(), -1);
  for (std::size_t k = 0; k < unknowns.size(); ++k) position[unknowns[k]] = static_cast<int>(k);
  base_ = Base{.statuses = statuses,
               .unknowns = std::move(unknowns),
               .position = std::move(position),
               .shift = shift,
               .negative = negative,
               .generation = factor_.generation()};
}

void BorderedFactor::clear() {
  base_.reset();
  borders_.clear();
  schur_.clear();
  schur_factor_.reset();
  border_of_.assign(context_.constraints.slots(), -1);
}

int BorderedFactor::unknown_of(int slot) const {
  const int m = context_.constraints.m();
  return slot < m ? n() + slot : slot - m;
}

QpExpected<bool> BorderedFactor::follow(const SlotStatuses& statuses) {
  if (!base_ || base_->generation != factor_.generation()) return false;
  bool changed = false;
  for (int slot = 0; slot < context_.constraints.slots(); ++slot) {
    const bool active = is_active(statuses[slot]);
    const int index = border_of_[slot];
    const bool was_active = index >= 0 ? borders_[index].active : is_active(base_->statuses[slot]);
    if (active == was_active) continue;
    changed = true;
    ++updates_;
    if (index >= 0) {
      remove_border(index);
    } else if (std::ssize(borders_) >= context_.options.schur_refactor_dim) {
      clear();
      return false;
    } else if (auto added = add_border(slot, active); !added) {
      clear();
      return Unexpected{added.error()};
    }
  }
  if (!changed) return true;

  std::vector<double> scale;
  for (const Border& border : borders_) scale.push_back(border.scale);
  schur_factor_ =
      borders_.empty() ? std::nullopt : DenseLdlt::factor(schur_, scale, kSchurPivotFloor);
  return true;
}

std::optional<int> BorderedFactor::negative_eigenvalues() const {
  if (borders_.empty()) return base_->negative;
  if (!schur_factor_) return std::nullopt;
  const auto taken_out =
      std::ranges::count_if(borders_, [&](const Border& border) { return !has_unknown(border); });
  return base_->negative + schur_factor_->negative() - static_cast<int>(taken_out);
}

QpExpected<void> BorderedFactor::add_border(int slot, bool active) {
  const QpConstraints& constraints = context_.constraints;
  const std::vector<int>& position = base_->position;
  Border border{.slot = slot, .active = active, .column = {}, .w = {}, .scale = 0.0};
  const int unknown = unknown_of(slot);
  if (!has_unknown(border)) {
    border.column.emplace_back(position[unknown], 1.0);
  } else if (active) {
    for (const auto& [column, value] : constraints.entries(slot)) {
      if (position[column] >= 0) border.column.emplace_back(position[column], value);
    }
  } else {
    for (const auto& [variable, value] : columns_.h[unknown]) {
      if (variable != unknown && position[variable] >= 0) {
        border.column.emplace_back(position[variable], value);
      }
    }
    for (const auto& [row, value] : columns_.a[unknown]) {
      if (position[n() + row] >= 0) border.column.emplace_back(position[n() + row], value);
    }
  }

  border.w.assign(base_->unknowns.size(), 0.0);
  double largest = 0.0;
  for (const auto& [at, value] : border.column) {
    border.w[at] += value;
    largest = std::max(largest, std::abs(value));
  }
  if (auto solved = factor_.resolve(border.w); !solved) return solved;

  const bool is_freed = has_unknown(border) && !active;
  const double own = coupling(border, border) + (is_freed ? base_->shift : 0.0);
  border.scale = std::abs(own) + largest * blas1::amax(border.w);
  std::vector<double> row;
  for (std::size_t k = 0; k < borders_.size(); ++k) {
    const double entry = coupling(borders_[k], border) - dot(borders_[k].column, border.w);
    schur_[k].push_back(entry);
    row.push_back(entry);
  }
  row.push_back(own - dot(border.column, border.w));
  schur_.push_back(std::move(row));
  border_of_[slot] = static_cast<int>(borders_.size());
  borders_.push_back(std::move(border));
  return {};
}

void BorderedFactor::remove_border(std::size_t index) {
  const auto at = static_cast<std::ptrdiff_t>(index);
  border_of_[borders_[index].slot] = -1;
  borders_.erase(borders_.begin() + at);
  schur_.erase(schur_.begin() + at);
  for (std::vector<double>& row : schur_) row.erase(row.begin() + at);
  for (std::size_t k = index; k < borders_.size(); ++k) {
    border_of_[borders_[k].slot] = static_cast<int>(k);
  }
}

/// Only variables that K0 holds and rows that it leaves out have unknowns of their own, coupled
/// by H between two variables and by A between a row and a variable.
double BorderedFactor::coupling(const Border& a, const Border& b) const {
  const QpConstraints& constraints = context_.constraints;
  if (!has_unknown(a) || !has_unknown(b)) return 0.0;
  const bool a_freed = constraints.is_bound(a.slot);
  const bool b_freed = constraints.is_bound(b.slot);
  double sum = 0.0;
  if (a_freed && b_freed) {
    const int other = unknown_of(b.slot);
    for (const auto& [variable, value] : columns_.h[unknown_of(a.slot)]) {
      if (variable == other) sum += value;
    }
  } else if (a_freed != b_freed) {
    const Border& row = a_freed ? b : a;
    const int variable = unknown_of(a_freed ? a.slot : b.slot);
    for (const auto& [column, value] : constraints.entries(row.slot)) {
      if (column == variable) sum += value;
    }
  }
  return sum;
}

QpExpected<void> BorderedFactor::solve(std::span<const double> remaining,
                                       std::span<double> y) const {
  const std::vector<int>& unknowns = base_->unknowns;
  const int m = context_.constraints.m();
  const auto is_taken_out = [&](int unknown) {
    return border_of_[unknown < n() ? m + unknown : unknown - n()] >= 0;
  };
  std::vector<double> z(unknowns.size());
  for (std::size_t k = 0; k < unknowns.size(); ++k) {
    if (!is_taken_out(unknowns[k])) z[k] = remaining[unknowns[k]];
  }
  if (auto solved = factor_.resolve(z); !solved) return solved;

  // The border's own unknowns: t = S⁻¹·(r_B − Bᵀ·K0⁻¹·r), and then the rest is K0⁻¹·(r − B·t).
  std::vector<double> t(borders_.size());
  for (std::size_t b = 0; b < borders_.size(); ++b) {
    const Border& border = borders_[b];
    t[b] = (has_unknown(border) ? remaining[unknown_of(border.slot)] : 0.0) - dot(border.column, z);
  }
  if (!borders_.empty()) schur_factor_->solve(t);
  for (std::size_t b = 0; b < borders_.size(); ++b) blas1::axpy(-t[b], borders_[b].w, z);

  for (std::size_t k = 0; k < unknowns.size(); ++k) {
    if (!is_taken_out(unknowns[k])) y[unknowns[k]] = z[k];
  }
  for (std::size_t b = 0; b < borders_.size(); ++b) {
    if (has_unknown(borders_[b])) y[unknown_of(borders_[b].slot)] = t[b];
  }
  return {};
}

BorderedKkt::BorderedKkt(const QpContext& context)
    : context_(context), columns_(context), exact_(context, columns_, context.factor) {
  if (QpFactor* companion = context.factor.companion()) {
    shifted_.emplace(context, columns_, *companion);
  }
}

int BorderedKkt::schur_updates() const {
  return exact_.updates() + (shifted_ ? shifted_->updates() : 0);
}

QpExpected<double> BorderedKkt::solve(const SlotStatuses& statuses, std::span<double> rhs) {
  const int m = context_.constraints.m();
  const int first_bound = n_variables() + m;

  // The active bounds give their variables outright, and the matrix gives the other unknowns.
  std::vector<double> y(rhs.size());
  std::copy_n(rhs.begin() + first_bound, n_variables(), y.begin());
  const std::vector<double> remaining = kkt_residual(context_, statuses, 0.0, rhs, y);

  std::vector<double> left;
  double shift = 0.0;
  const auto exact = try_bordered(exact_, statuses, rhs, remaining, y, left);
  if (!exact) return Unexpected{exact.error()};
  if (*exact != Outcome::Solved) {
    bool solved = false;
    if (*exact == Outcome::Unknown) {
      const auto unshifted = factor_unshifted(statuses, remaining, y);
      if (!unshifted) return Unexpected{unshifted.error()};
      solved = *unshifted;
      if (solved) left = kkt_residual(context_, statuses, 0.0, rhs, y);
    }
    if (!solved) {
      const auto bordered = shifted_ ? try_bordered(*shifted_, statuses, rhs, remaining, y, left)
                                     : QpExpected<Outcome>(Outcome::Unknown);
      if (!bordered) return Unexpected{bordered.error()};
      if (*bordered == Outcome::Solved) {
        shift = shifted_->shift();
      } else {
        // A run of working sets that need a shift keeps the one found first while it serves.
        double first_shift = context_.options.initial_shift;
        if (shifted_ && shifted_->has_base()) first_shift = shifted_->shift();
        if (*bordered == Outcome::NeedsShift) first_shift *= context_.options.inertia_shift_factor;
        auto shifted = factor_shifted(statuses, remaining, y, first_shift);
        if (!shifted) return shifted;
        shift = *shifted;
        left = kkt_residual(context_, statuses, shift, rhs, y);
      }
    }
  }

  // The multiplier of a bound takes up what is left of its variable's equation.
  for (int i = 0; i < n_variables(); ++i) {
    if (is_active(statuses[m + i])) y[first_bound + i] = left[i];
  }
  std::ranges::copy(y, rhs.begin());
  return shift;
}

QpExpected<BorderedKkt::Outcome> BorderedKkt::try_bordered(
    BorderedFactor& bordered, const SlotStatuses& statuses, std::span<const double> rhs,
    std::span<const double> remaining, std::span<double> y, std::vector<double>& left) {
  const auto follows = bordered.follow(statuses);
  if (!follows) return Unexpected{follows.error()};
  if (!*follows) return Outcome::Unknown;
  const std::optional<int> negative = bordered.negative_eigenvalues();
  if (!negative) return Outcome::Unknown;
  if (*negative != active_rows(context_.constraints, statuses)) return Outcome::NeedsShift;

  std::vector<double> trial(y.begin(), y.end());
  if (auto solved = bordered.solve(remaining, trial); !solved) return Unexpected{solved.error()};
  std::vector<double> trial_left = kkt_residual(context_, statuses, bordered.shift(), rhs, trial);
  if (!is_accurate(statuses, remaining, trial_left, trial)) return Outcome::Unknown;
  std::ranges::copy(trial, y.begin());
  left = std::move(trial_left);
  return Outcome::Solved;
}

bool BorderedKkt::is_accurate(const SlotStatuses& statuses, std::span<const double> remaining,
                              std::span<const double> left, std::span<const double> y) const {
  const QpConstraints& constraints = context_.constraints;
  double worst = 0.0;
  double size = 0.0;
  for (int slot = 0; slot < constraints.slots(); ++slot) {
    // A variable's own equation, while it is free; a row's, while it is held.
    if (is_active(statuses[slot]) == constraints.is_bound(slot)) continue;
    const int unknown = slot < constraints.m() ? n_variables() + slot : slot - constraints.m();
    worst = std::max(worst, std::abs(left[unknown]));
    size = std::max(size, std::abs(remaining[unknown]));
  }
  return worst <= kBorderedResidual * (size + columns_.largest_entry * blas1::amax(y));
}

QpExpected<bool> BorderedKkt::factor_unshifted(const SlotStatuses& statuses,
                                               std::span<const double> remaining,
                                               std::span<double> y) {
  WorkingSetKkt kkt = kkt_working_set(*context_.problem.h, context_.constraints, statuses);
  std::vector<double> packed;
  for (const int unknown : kkt.unknowns) packed.push_back(remaining[unknown]);
  const int rows = kkt.matrix.dim - kkt.free_variables;
  const auto negative =
      context_.factor.factorize_unchecked(std::move(kkt.matrix), packed, rows, kkt.free_variables);
  if (!negative) {
    exact_.clear();
    if (!negative.error().inertia_failure) return Unexpected{negative.error()};
    return false;
  }
  if (*negative == rows) {
    for (std::size_t k = 0; k < packed.size(); ++k) y[kkt.unknowns[k]] = packed[k];
  }
  exact_.reset(statuses, std::move(kkt.unknowns), 0.0, *negative);
  return *negative == rows;
}

QpExpected<double> BorderedKkt::factor_shifted(const SlotStatuses& statuses,
                                               std::span<const double> remaining,
                                               std::span<double> y, double first_shift) {
  QpFactor& factor = shifted_ ? shifted_->factor() : context_.factor;
  WorkingSetKkt kkt = kkt_working_set(*context_.problem.h, context_.constraints, statuses);
  std::vector<double> packed;
  for (const int unknown : kkt.unknowns) packed.push_back(remaining[unknown]);
  const int rows = kkt.matrix.dim - kkt.free_variables;
  auto shift = factor.factorize_with_inertia_control(
      std::move(kkt.matrix), packed, rows, kkt.free_variables, context_.options, first_shift);
  if (!shift) {
    if (shifted_) shifted_->clear();
    return shift;
  }
  for (std::size_t k = 0; k < packed.size(); ++k) y[kkt.unknowns[k]] = packed[k];
  if (shifted_) shifted_->reset(statuses, std::move(kkt.unknowns), *shift, rows);
  return shift;
}

}  // namespace velkin
