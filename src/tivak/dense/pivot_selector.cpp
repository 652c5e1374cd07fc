#include "tivak/dense/pivot_selector.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tivak/dense/rook.hpp"

namespace tivak {

PivotOutcome PivotSelector::pivot_step(int last) {
  const bool reuses_max = std::exchange(follows_single_, false) && settings_.reuse_column_max;
  const double max = column_max();
  if (!std::isfinite(max) || !std::isfinite(diagonal())) return PivotOutcome::NotFinite;
  if (is_noise(front_.k(), max)) return accept_noise_column();
  if (front_.k() + 1 == last) return accept_single_pivot(max, may_delay_);
  if (max == 0 && !reuses_max) return accept_zero_column();
  if (dominates(max)) return rook_search(max, last, may_delay_);
  return pivot_off_diagonal(max, last);
}

PivotOutcome PivotSelector::panel(int width, int last) {
  const int begin = front_.k();
  const int end = begin + width;
  follows_single_ = false;
  PivotOutcome outcome = PivotOutcome::Eliminated;
  while (outcome == PivotOutcome::Eliminated && front_.k() < end) {
    const int k = front_.k();
    const double max = column_max();
    if (!std::isfinite(max) || !std::isfinite(diagonal())) return PivotOutcome::NotFinite;
    if (is_noise(k, max)) {
      outcome = accept_noise_column();
    } else if (max == 0) {
      outcome = accept_zero_column();
    } else if (dominates(max)) {
      outcome = accept_single_pivot(max, may_delay_);
    } else if (k + 1 < end && prepare_panel_pair(max, k == begin, last)) {
      outcome = take_pair();
    } else {
      return pivot_step(last);
    }
    follows_single_ = false;
  }
  return outcome;
}

bool PivotSelector::dominates(double column_max) const {
  return settings_.alpha * column_max <= std::abs(diagonal());
}

bool PivotSelector::is_noise(int j, double off_diagonal_max) const {
  // A line of a singular matrix's Schur complement is noise beside what was summed into it.
  const double tolerance = std::max(settings_.noise_tol, settings_.rounding(front_.line_scale(j)));
  if (off_diagonal_max > tolerance) return false;
  const double magnitude = std::abs(front_(j, j));
  if (magnitude == 0.0) return true;
  // Where the matrix has no diagonal entry of its own, elimination put there what it holds. A
  // diagonal of its own, however small, is data (a tiny barrier term, say).
  return magnitude <= tolerance && has_no_own_diagonal(j);
}

/// Line k + 1 holds nothing but noise, also where it meets column k.
bool PivotSelector::next_is_noise() {
  const int next = front_.k() + 1;
  front_.catch_up(next);
  const double max =
      std::max(std::abs(front_(next, front_.k())), front_.column_max(next, next + 1));
  return is_noise(next, max);
}

bool PivotSelector::passes_threshold(double column_max) const {
  return std::abs(diagonal()) > std::max(settings_.pivtol * column_max, settings_.small_pivot_tol);
}

/// r is the row of the column's largest entry.
PivotSelector::Preferred PivotSelector::bunch_kaufman(double column_max, int r, int last) {
  // With a zero diagonal only the other diagonal could need line r, which costs a cache miss for
  // each entry of a long row.
  if (r >= last && diagonal() == 0.0) return Preferred::Pair;
  const double alpha = settings_.alpha;
  const double sigma = front_.line_max(r);
  if (r < last && alpha * sigma <= std::abs(front_(r, r))) return Preferred::OtherDiagonal;
  const bool bounded = std::abs(diagonal()) * sigma >= alpha * (column_max * column_max);
  return bounded ? Preferred::Diagonal : Preferred::Pair;
}

PivotOutcome PivotSelector::pivot_off_diagonal(double column_max, int last) {
  const int k = front_.k();
  const int r = front_.find_in_column(column_max);
  // A row that is not fully summed cannot be the partner, but the next candidate may do, unless it
  // is noise: the pair would count that as an eigenvalue.
  const bool has_partner = r < last || front_(k + 1, k) != 0;
  Preferred preferred = has_partner ? bunch_kaufman(column_max, r, last) : Preferred::Diagonal;
  if (preferred == Preferred::Pair && r >= last && next_is_noise()) preferred = Preferred::Diagonal;
  switch (preferred) {
    case Preferred::OtherDiagonal: {
      const double sigma = front_.line_max(r);
      front_.symmetric_interchange(k, r);
      return rook_search(sigma, last, may_delay_);
    }
    case Preferred::Pair:
      if (r < last) front_.symmetric_interchange(k + 1, r);
      return attempt_pair(column_max, last);
    case Preferred::Diagonal:
      break;
  }
  return rook_search(column_max, last, may_delay_);
}

/// True when an acceptable 2x2 pivot is now on (k, k + 1).
bool PivotSelector::prepare_panel_pair(double column_max, bool may_interchange, int last) {
  const int next = front_.k() + 1;
  if (!may_interchange && std::abs(front_(next, front_.k())) != column_max) return false;
  const int r = front_.find_in_column(column_max);
  if (r >= last || bunch_kaufman(column_max, r, last) != Preferred::Pair) return false;
  front_.symmetric_interchange(next, r);
  return judge_leading_block() == BlockVerdict::Acceptable;
}

PivotOutcome PivotSelector::attempt_pair(double column_max, int last) {
  if (const auto shifted = static_pivot_2x2(leading_block(), settings_.static_pivot_value)) {
    const int k = front_.k();
    front_(k, k) = shifted->a11;
    front_(k + 1, k + 1) = shifted->a22;
    record_.modified = true;
    ++record_.n_perturbed;
  }
  const BlockVerdict verdict = judge_leading_block();
  if (verdict == BlockVerdict::Acceptable) return take_pair();
  if (may_delay_) return delay(column_max);
  if (verdict == BlockVerdict::Singular) {
    if (settings_.singular_policy == SingularPivotPolicy::Fail) return PivotOutcome::RankDeficient;
    record_.modified = true;
  }
  return rook_search(column_max, last, false);
}

/// The diagonal if it passes the threshold test, else a rook pivot, else the last resorts.
PivotOutcome PivotSelector::rook_search(double column_max, int last, bool may_delay) {
  if (!passes_threshold(column_max) && settings_.pivtol > 0) {
    if (const RookPivot found = find_rook_pivot(front_, last, settings_);
        found != RookPivot::None) {
      ++record_.n_rook_rescues;
      return found == RookPivot::OneByOne ? take_single() : take_pair();
    }
  }
  return accept_single_pivot(column_max, may_delay);
}

PivotOutcome PivotSelector::accept_single_pivot(double column_max, bool may_delay) {
  if (apply_static_pivot() || passes_threshold(column_max)) return take_single();
  if (may_delay) return delay(column_max);
  record_.modified = true;
  const double magnitude = std::abs(diagonal());
  const bool may_be_rounding = !carries_own_diagonal(front_.k());
  if (settings_.rounding_shift > 0 && magnitude <= settings_.rounding_shift && may_be_rounding) {
    return shift_as_zero(ZeroReason::Forced, settings_.rounding_shift, true);
  }
  // A column that is all within rounding of zero is a zero pivot, whatever sign rounding left.
  if (settings_.zero_shift > 0 && std::max(magnitude, column_max) <= settings_.small_pivot_tol) {
    return take_zero(ZeroReason::Noise);
  }
  return magnitude > settings_.zero_pivot_tol ? take_single() : take_zero(ZeroReason::Forced);
}

/// What elimination leaves of a dependent row is rounding noise, and no later front can make a
/// pivot of that. It would travel all the way to the root, together with every other such row. A
/// small line whose diagonal the caller put there is no such noise.
PivotOutcome PivotSelector::delay(double column_max) {
  const bool is_null = std::max(std::abs(diagonal()), column_max) < settings_.null_column_tol &&
                       !carries_own_diagonal(front_.k());
  return is_null ? take_zero(ZeroReason::Noise) : PivotOutcome::Delayed;
}

PivotOutcome PivotSelector::take_zero(ZeroReason reason) {
  record_.modified = true;
  if (settings_.singular_policy == SingularPivotPolicy::Fail) return PivotOutcome::RankDeficient;
  if (settings_.singular_policy == SingularPivotPolicy::Floor) {
    raise_diagonal(settings_.singular_floor);
    return take_single();
  }
  if (settings_.zero_shift > 0) return shift_as_zero(reason, settings_.zero_shift, true);
  count_zero(reason);
  diagonal() = 0.0;
  front_.eliminate_without_update();
  return PivotOutcome::Eliminated;
}

/// The pivot becomes at least `shift`, which adds nothing negative to the matrix, and counts as
/// zero. With `update`, the column's entries are eliminated with it: they are noise beside the
/// matrix, but left out they would make the factor that of another matrix than the one recorded.
PivotOutcome PivotSelector::shift_as_zero(ZeroReason reason, double shift, bool update) {
  double& d = diagonal();
  const double raised = std::max(d, shift);
  if (raised > d) record_.shifts.emplace_back(front_.k(), raised - d);
  d = raised;
  count_zero(reason);
  if (update) {
    front_.eliminate_1x1();
    follows_single_ = true;
  } else {
    front_.eliminate_without_update();
  }
  return PivotOutcome::Eliminated;
}

void PivotSelector::count_zero(ZeroReason reason) {
  record_.modified = true;
  ++record_.inertia.zero;
  record_.zero_pivots.count(reason);
}

/// What elimination leaves of a row that depends on others is rounding noise, and no later front
/// can make a pivot of that: a Schur complement keeps a zero column zero. Delayed, the column would
/// travel all the way to the root, and there it would count as a pivot of a random sign, or pair
/// with another column through an off-diagonal entry that is that noise. With `rounding_shift`,
/// such a column is a zero pivot even where zero pivots are otherwise floored: the floor would give
/// it rounding's sign.
PivotOutcome PivotSelector::accept_noise_column() {
  ++record_.n_noise_lines;
  if (settings_.stop_at_noise) return PivotOutcome::RankDeficient;
  if (apply_static_pivot()) return take_single();
  if (settings_.rounding_shift > 0) {
    return shift_as_zero(ZeroReason::Noise, settings_.rounding_shift, true);
  }
  return take_zero(ZeroReason::Noise);
}

/// A column with nothing below its diagonal is never delayed: no later update can change it.
PivotOutcome PivotSelector::accept_zero_column() {
  const SingularPivotPolicy policy = settings_.singular_policy;
  const double magnitude = std::abs(diagonal());
  if (apply_static_pivot()) {
    count_diagonal();
  } else if (magnitude > settings_.zero_pivot_tol) {
    if (policy == SingularPivotPolicy::CountZero && magnitude <= settings_.small_pivot_tol) {
      record_.modified = true;
    }
    count_diagonal();
  } else if (policy == SingularPivotPolicy::Fail) {
    return PivotOutcome::RankDeficient;
  } else if (policy == SingularPivotPolicy::Floor) {
    raise_diagonal(settings_.singular_floor);
    count_diagonal();
  } else if (settings_.zero_shift > 0) {
    return shift_as_zero(ZeroReason::Own, settings_.zero_shift, false);
  } else {
    count_zero(ZeroReason::Own);
  }
  front_.eliminate_without_update();
  return PivotOutcome::Eliminated;
}

PivotBlock PivotSelector::leading_block() {
  const int k = front_.k();
  front_.catch_up(k + 1);
  return {front_(k, k), front_(k + 1, k), front_(k + 1, k + 1)};
}

BlockVerdict PivotSelector::judge_leading_block() {
  const int k = front_.k();
  const PivotBlock block = leading_block();
  return judge_block(block, front_.column_max(k, k + 2), front_.column_max(k + 1, k + 2),
                     settings_);
}

bool PivotSelector::apply_static_pivot() {
  if (!(std::abs(diagonal()) < settings_.static_pivot_value)) return false;
  raise_diagonal(settings_.static_pivot_value);
  return true;
}

/// The sign stays; a zero of either sign becomes positive.
void PivotSelector::raise_diagonal(double magnitude) {
  double& d = diagonal();
  const double raised = std::max(std::abs(d), magnitude);
  d = d < 0 ? -raised : raised;
  record_.modified = true;
  ++record_.n_perturbed;
}

void PivotSelector::count_diagonal() {
  const bool positive = diagonal() > 0;
  record_.inertia.positive += positive ? 1 : 0;
  record_.inertia.negative += positive ? 0 : 1;
}

PivotOutcome PivotSelector::take_single() {
  if (!std::isfinite(diagonal())) return PivotOutcome::NotFinite;
  count_diagonal();
  front_.eliminate_1x1();
  follows_single_ = true;
  return PivotOutcome::Eliminated;
}

PivotOutcome PivotSelector::take_pair() {
  const PivotBlock block = leading_block();
  // A determinant that overflows would make the multipliers zero without a trace.
  if (!std::isfinite(block.det())) return PivotOutcome::NotFinite;
  record_.inertia += block_inertia(block);
  front_.eliminate_2x2(block);
  return PivotOutcome::Eliminated;
}

}  // namespace tivak
