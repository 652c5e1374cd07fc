/*
 * Solves the KKT system of a working set, with the least shift of H in a schedule found to give
 * the matrix as many negative eigenvalues as active rows. BorderedKkt::solve narrows a bracket
 * over the schedule's steps, first by asking the factorisations kept from earlier working sets,
 * then by factorising afresh. Each BorderedFactor holds a base matrix K0 and expresses later
 * changes of the working set as borders of it, with a dense Schur complement S. Its follow() must
 * run before negative_eigenvalues(), and solve() needs a count from that first, since both use the
 * factor of S that follow() made.
 */
#include "qp/bordered_kkt.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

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

// Rows take the first m slots and bounds the rest, so the count stops at m. It is the number of
// negative eigenvalues that the right inertia calls for.
int active_rows(const QpConstraints& constraints, const SlotStatuses& statuses) {
  return static_cast<int>(
      std::count_if(statuses.begin(), statuses.begin() + constraints.m(), is_active));
}

}  // namespace

// Turns H and A into lists by variable, so that freeing a variable can read its column directly.
// Repeated entries stay separate, so whoever reads a list has to add them up.
KktColumns::KktColumns(const QpContext& context) : h(context.problem.n), a(context.problem.n) {
  const SymTMatrix& hessian = *context.problem.h;
  for (int t = 0; t < hessian.nnz(); ++t) {
    // The triplets count from 1 and hold one triangle, so an off-diagonal entry goes into both
    // columns and a diagonal one into its own only.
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

// Call it once factor_ holds the matrix of `statuses`. `position` inverts `unknowns`: it maps an
// unknown to its place in K0, or to -1 if K0 lacks it.
void BorderedFactor::reset(const SlotStatuses& statuses, std::vector<int> unknowns, int step,
                           double shift, int negative) {
  clear();
  std::vector<int> position(n() + context_.constraints.m(), -1);
  for (std::size_t k = 0; k < unknowns.size(); ++k) position[unknowns[k]] = static_cast<int>(k);
  base_ = Base{.statuses = statuses,
               .unknowns = std::move(unknowns),
               .position = std::move(position),
               .step = step,
               .shift = shift,
               .negative = negative,
               .generation = factor_.generation()};
}

// Leaves updates_ as it is, so that the count goes on over refactorisations.
void BorderedFactor::clear() {
  base_.reset();
  borders_.clear();
  schur_.clear();
  schur_factor_.reset();
  border_of_.assign(context_.constraints.slots(), -1);
}

// Slots list rows before bounds, unknowns list variables before rows. With n = 5 and m = 2, slot 1
// is row 1 and unknown 6, and slot 4 is the bound of variable 2 and unknown 2.
int BorderedFactor::unknown_of(int slot) const {
  const int m = context_.constraints.m();
  return slot < m ? n() + slot : slot - m;
}

// Compares `statuses` with what the borders stand for now, not with the last call, so a factor
// left out for several working sets catches up here. False means that no base is left and only a
// fresh factorisation helps.
QpExpected<bool> BorderedFactor::follow(const SlotStatuses& statuses) {
  if (!has_base()) return false;
  bool changed = false;
  for (int slot = 0; slot < context_.constraints.slots(); ++slot) {
    // Only active or not matters to the matrix: a move from one bound to the other needs no
    // border.
    const bool active = is_active(statuses[slot]);
    const int index = border_of_[slot];
    const bool was_active = index >= 0 ? borders_[index].active : is_active(base_->statuses[slot]);
    if (active == was_active) continue;
    changed = true;
    ++updates_;
    // A slot with a border that changes again is back where K0 has it, so the border goes and S
    // shrinks.
    if (index >= 0) {
      remove_border(index);
    } else if (std::ssize(borders_) >= context_.options.schur_refactor_dim) {
      clear();
      return false;
    } else if (auto added = add_border(slot, active); !added) {
      // A failed border leaves the set half updated, so the base is given up with it.
      clear();
      return Unexpected{added.error()};
    }
  }
  if (!changed) return true;

  std::vector<double> scale;
  for (const Border& border : borders_) scale.push_back(border.scale);
  // If S has no acceptable factor, the borders stay. negative_eigenvalues() then gives no count,
  // and a later change may make S usable again.
  schur_factor_ =
      borders_.empty() ? std::nullopt : DenseLdlt::factor(schur_, scale, kSchurPivotFloor);
  return true;
}

// K0 and S together have the negative eigenvalues of the bordered matrix. A border that takes an
// unknown out adds one positive and one negative eigenvalue of its own, so one is subtracted for
// each. For K0 = [2] with its only unknown taken out, S = 0 - 1·½·1 = -½, and 0 + 1 - 1 = 0, as an
// empty matrix should have.
std::optional<int> BorderedFactor::negative_eigenvalues() const {
  if (borders_.empty()) return base_->negative;
  if (!schur_factor_) return std::nullopt;
  const auto taken_out =
      std::ranges::count_if(borders_, [&](const Border& border) { return !has_unknown(border); });
  return base_->negative + schur_factor_->negative() - static_cast<int>(taken_out);
}

// Appends one row and column to S. This costs one solve with K0, whose result w = K0⁻¹·column is
// kept for later borders and for solve().
QpExpected<void> BorderedFactor::add_border(int slot, bool active) {
  const QpConstraints& constraints = context_.constraints;
  const std::vector<int>& position = base_->position;
  Border border{.slot = slot, .active = active, .column = {}, .w = {}, .scale = 0.0};
  const int unknown = unknown_of(slot);
  if (!has_unknown(border)) {
    // A unit column forces the unknown to zero: a variable now held at its bound, or the
    // multiplier of a row that was dropped.
    border.column.emplace_back(position[unknown], 1.0);
  } else if (active) {
    for (const auto& [column, value] : constraints.entries(slot)) {
      if (position[column] >= 0) border.column.emplace_back(position[column], value);
    }
  } else {
    // The variable's own diagonal entry and its entries in rows outside K0 are no part of this
    // column. coupling() supplies them.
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
    // Adds rather than assigns, because the column may name a position twice.
    border.w[at] += value;
    largest = std::max(largest, std::abs(value));
  }
  if (auto solved = factor_.resolve(border.w); !solved) return solved;

  // K0 carries the shift on its variables' diagonal, so a freed variable needs it too, or the
  // borders would describe a matrix with mixed shifts.
  const bool is_freed = has_unknown(border) && !active;
  const double own = coupling(border, border) + (is_freed ? base_->shift : 0.0);
  // Measures the terms whose difference is the pivot, so that cancellation shows. With own = 4,
  // largest = 2 and a largest |w| of 2, the scale is 8, and a pivot near 8e-9 counts as rounding.
  border.scale = std::abs(own) + largest * blas1::amax(border.w);
  std::vector<double> row;
  for (std::size_t k = 0; k < borders_.size(); ++k) {
    const double entry = coupling(borders_[k], border) - dot(borders_[k].column, border.w);
    // S is symmetric and stored in full: the entry ends row k here and also goes into the new row.
    schur_[k].push_back(entry);
    row.push_back(entry);
  }
  row.push_back(own - dot(border.column, border.w));
  schur_.push_back(std::move(row));
  border_of_[slot] = static_cast<int>(borders_.size());
  borders_.push_back(std::move(border));
  return {};
}

// Each entry of S depends on K0 and its own two borders alone, so the others stay valid without a
// new solve. Only the factor of S goes stale, and follow() renews it.
void BorderedFactor::remove_border(std::size_t index) {
  const auto at = static_cast<std::ptrdiff_t>(index);
  border_of_[borders_[index].slot] = -1;
  borders_.erase(borders_.begin() + at);
  schur_.erase(schur_.begin() + at);
  for (std::vector<double>& row : schur_) row.erase(row.begin() + at);
  // The borders behind the gap have moved down by one, and border_of_ has to follow.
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

// Expects S to be factorised if there are borders. Writes only the unknowns that the present
// working set has, so y keeps the caller's values for held variables.
QpExpected<void> BorderedFactor::solve(std::span<const double> remaining,
                                       std::span<double> y) const {
  const std::vector<int>& unknowns = base_->unknowns;
  const int m = context_.constraints.m();
  const auto is_taken_out = [&](int unknown) {
    return border_of_[unknown < n() ? m + unknown : unknown - n()] >= 0;
  };
  std::vector<double> z(unknowns.size());
  for (std::size_t k = 0; k < unknowns.size(); ++k) {
    // An unknown that was taken out starts from 0. Its equation is met by the border's extra
    // unknown, whatever its right-hand side, so that value cannot affect the others.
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
  // w is already K0⁻¹ times the border's column, so no second solve with K0 is needed.
  for (std::size_t b = 0; b < borders_.size(); ++b) blas1::axpy(-t[b], borders_[b].w, z);

  for (std::size_t k = 0; k < unknowns.size(); ++k) {
    if (!is_taken_out(unknowns[k])) y[unknowns[k]] = z[k];
  }
  // For a border that takes an unknown out, t is only an auxiliary multiplier and is dropped.
  for (std::size_t b = 0; b < borders_.size(); ++b) {
    if (has_unknown(borders_[b])) y[unknown_of(borders_[b].slot)] = t[b];
  }
  return {};
}

// Step 0 is no shift. With max_shifts = 3, an initial shift of 1e-4 and a factor of 10, the
// schedule is 0, 1e-4, 1e-3, 1e-2, and a dominance shift of 5 extends it by 0.1, 1 and 10.
BorderedKkt::BorderedKkt(const QpContext& context)
    : context_(context), columns_(context), shifts_{0.0} {
  for (int t = 1; t <= context.options.max_shifts; ++t) {
    shifts_.push_back(t == 1 ? context.options.initial_shift
                             : shifts_.back() * context.options.inertia_shift_factor);
  }
  // The schedule's shifts are fixed numbers, and a Hessian with larger entries needs larger ones.
  // Past the dominance shift only dependent rows can keep the inertia wrong.
  const SymTMatrix& h = *context.problem.h;
  const double dominance = dominance_shift(h.irows(), h.jcols(), h.values(), context.problem.n);
  // With max_shifts = 0 the schedule stays at the unshifted step alone.
  while (context.options.max_shifts > 0 && shifts_.back() <= dominance &&
         std::isfinite(shifts_.back())) {
    shifts_.push_back(shifts_.back() * context.options.inertia_shift_factor);
  }
  // One kept factor for each factor object. kept_ does not grow after this, so a bracket may point
  // into it.
  kept_.emplace_back(context, columns_, context.factor);
  for (std::size_t k = 0; k < context.factor.companions(); ++k) {
    kept_.emplace_back(context, columns_, *context.factor.companion(k));
  }
}

int BorderedKkt::border_updates() const {
  int updates = 0;
  for (const BorderedFactor& kept : kept_) updates += kept.updates();
  return updates;
}

// On entry rhs holds n entries for the variables, then one for each slot; on success it holds the
// solution in the same layout. The value returned is the shift that the solution belongs to.
QpExpected<double> BorderedKkt::solve(const SlotStatuses& statuses, std::span<double> rhs) {
  const int m = context_.constraints.m();
  const int first_bound = n_variables() + m;

  // The active bounds give their variables outright, and the matrix gives the other unknowns.
  std::vector<double> y(rhs.size());
  std::copy_n(rhs.begin() + first_bound, n_variables(), y.begin());
  // The shift is diagonal, so it does not link a held variable to a free one's equation. One
  // right-hand side therefore does for all steps.
  const std::vector<double> remaining = kkt_residual(context_, statuses, 0.0, rhs, y);

  // `failing` is the highest step known to fail, negative if there is none; `serving` is the
  // lowest known to serve, and last_step() + 1 stands for none. The answer is known when they are
  // neighbours.
  Bracket bracket{.serving = last_step() + 1, .left = {}};
  if (auto consulted = consult_kept_factors(statuses, bracket); !consulted) {
    return Unexpected{consulted.error()};
  }
  for (;;) {
    const bool is_closed = bracket.failing + 1 == bracket.serving;
    if (is_closed && bracket.serving > last_step()) {
      return Unexpected{inertia_control_exhausted(last_step(), shifts_.back())};
    }
    if (is_closed && bracket.solved) break;
    if (is_closed && bracket.server != nullptr) {
      const auto solved = solve_bordered(statuses, rhs, remaining, y, bracket);
      if (!solved) return Unexpected{solved.error()};
      if (*solved) break;
    }
    // Unshifted first, as most working sets need no shift. Then downwards from a shift that
    // serves, or else from the one that served last, for a run of working sets needs the same.
    int step = bracket.serving;
    // If step 0 fails, nothing serves yet and the last answer was 4, step 4 comes next. If it
    // serves, 3 is tried, and if that fails, 4 is the answer, with its solution still in y.
    if (bracket.failing < 0 && !is_closed) {
      step = 0;
    } else if (!is_closed) {
      step = bracket.serving <= last_step() ? bracket.serving - 1
                                            : std::max(bracket.failing + 1, last_answer_);
    }
    if (auto factored = factor_afresh(statuses, rhs, remaining, y, step, bracket); !factored) {
      return Unexpected{factored.error()};
    }
  }
  last_answer_ = bracket.serving;

  // The multiplier of a bound takes up what is left of its variable's equation.
  for (int i = 0; i < n_variables(); ++i) {
    if (is_active(statuses[m + i])) y[first_bound + i] = bracket.left[i];
  }
  // rhs changes only here, so an error leaves it as it was passed in.
  std::ranges::copy(y, rhs.begin());
  return shifts_[bracket.serving];
}

// Narrows the bracket without factorising K0 again. Each factor is asked at most once, and one
// whose step the bracket already settles is not even updated.
QpExpected<void> BorderedKkt::consult_kept_factors(const SlotStatuses& statuses, Bracket& bracket) {
  const int rows = active_rows(context_.constraints, statuses);
  std::vector<bool> consulted(kept_.size());
  for (;;) {
    // Of the kept factors whose shift lies between what is known, the nearest the last answer.
    BorderedFactor* next = nullptr;
    std::size_t next_index = 0;
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      const int step = kept_[k].step();
      if (consulted[k] || !kept_[k].has_base() || step <= bracket.failing ||
          step >= bracket.serving) {
        continue;
      }
      if (next == nullptr ||
          std::abs(step - last_answer_) < std::abs(next->step() - last_answer_)) {
        next = &kept_[k];
        next_index = k;
      }
    }
    if (next == nullptr) return {};
    consulted[next_index] = true;

    const int step = next->step();
    const auto follows = next->follow(statuses);
    if (!follows) return Unexpected{follows.error()};
    const std::optional<int> negative = *follows ? next->negative_eigenvalues() : std::nullopt;
    // Without a count the step is neither failing nor serving, so the bracket stays as it is.
    if (!negative) continue;
    // With 3 free variables and 2 active rows, 2 negative eigenvalues are right. A count of 3
    // calls for a larger shift, so this step becomes the failing one.
    if (*negative == rows) {
      bracket.serving = step;
      bracket.server = next;
    } else {
      bracket.failing = step;
    }
  }
}

QpExpected<bool> BorderedKkt::solve_bordered(const SlotStatuses& statuses,
                                             std::span<const double> rhs,
                                             std::span<const double> remaining, std::span<double> y,
                                             Bracket& bracket) {
  // The server gets one attempt. With the pointer cleared, an inaccurate result makes solve()
  // factorise the same step afresh.
  BorderedFactor& server = *std::exchange(bracket.server, nullptr);
  // Works on a copy, so a rejected result does not reach y.
  std::vector<double> trial(y.begin(), y.end());
  if (auto solved = server.solve(remaining, trial); !solved) return Unexpected{solved.error()};
  std::vector<double> left = kkt_residual(context_, statuses, server.shift(), rhs, trial);
  if (!is_accurate(statuses, remaining, left, trial)) return false;
  std::ranges::copy(trial, y.begin());
  bracket.left = std::move(left);
  bracket.solved = true;
  return true;
}

QpExpected<void> BorderedKkt::factor_afresh(const SlotStatuses& statuses,
                                            std::span<const double> rhs,
                                            std::span<const double> remaining, std::span<double> y,
                                            int step, Bracket& bracket) {
  // The factorisation replaces K0, so the borders on it are cleared first and the bracket must not
  // offer it as a server any more.
  BorderedFactor& kept = factor_for(step, bracket);
  if (&kept == bracket.server) bracket.server = nullptr;
  kept.clear();

  WorkingSetKkt kkt = kkt_working_set(*context_.problem.h, context_.constraints, statuses);
  std::vector<double> packed;
  for (const int unknown : kkt.unknowns) packed.push_back(remaining[unknown]);
  const int rows = kkt.matrix.dim - kkt.free_variables;
  const auto negative = kept.factor().factorize_unchecked(std::move(kkt.matrix), packed, rows,
                                                          kkt.free_variables, shifts_[step]);
  if (!negative && !negative.error().inertia_failure) return Unexpected{negative.error()};
  const bool serves = negative && *negative == rows;
  if (serves) {
    for (std::size_t k = 0; k < packed.size(); ++k) y[kkt.unknowns[k]] = packed[k];
  }
  // A factor with the wrong count is kept as well: after later changes it can still show at little
  // cost whether its step fails or serves.
  if (negative) kept.reset(statuses, std::move(kkt.unknowns), step, shifts_[step], *negative);

  if (!serves) {
    // A singular matrix fails as one with too many negative eigenvalues does.
    bracket.failing = step;
    // A bordered count had said that this step serves, and the fresh factorisation disagrees. The
    // fresh one wins, and the search goes on upwards from here.
    if (step >= bracket.serving) {
      bracket = Bracket{.failing = step, .serving = last_step() + 1, .left = {}};
    }
    return {};
  }
  bracket.serving = step;
  bracket.server = nullptr;
  bracket.solved = true;
  bracket.left = kkt_residual(context_, statuses, shifts_[step], rhs, y);
  return {};
}

/// One that has this shift, or none, or else the one whose shift is furthest from it. The unshifted
/// one, which serves most working sets, and the bracket's server go last.
BorderedFactor& BorderedKkt::factor_for(int step, const Bracket& bracket) {
  BorderedFactor* chosen = nullptr;
  int worth = 0;
  for (BorderedFactor& kept : kept_) {
    if (!kept.has_base() || kept.step() == step) return kept;
    const bool is_spared = &kept == bracket.server || kept.step() == 0;
    // The amount taken off exceeds any distance between two steps. With last_step() = 3 it is 8,
    // so a spared factor comes out negative and loses to one that is not spared, even at distance
    // 1.
    const int distance = std::abs(kept.step() - step) - (is_spared ? 2 * last_step() + 2 : 0);
    if (chosen == nullptr || distance > worth) {
      chosen = &kept;
      worth = distance;
    }
  }
  return *chosen;
}

// Checks only the equations that the matrix solves. The rest, such as a held variable's, have
// residuals that become multipliers and so need not be small.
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
  // With size = 1, a largest entry of 100 and a largest |y| of 5, the limit is 1e-10 · 501, about
  // 5e-8.
  return worst <= kBorderedResidual * (size + columns_.largest_entry * blas1::amax(y));
}

}  // namespace velkin
