/*
 * Factors a symmetric front in place as L·D·Lᵀ with one-by-one and two-by-two pivots. The
 * constructor does the whole job: it takes the column at k_ and either eliminates it, alone or
 * with a partner, or swaps it behind the remaining candidates as delayed. Pivot choice reads the
 * current trailing matrix, so an elimination must finish its update before the next search. Pivot
 * counts are added to and not reset, so the front must be fresh. L ends up in the values, D in d
 * and offdiag, and the order in perm.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "tivak/dense/factor.hpp"

namespace tivak::test {

/// A front that owns its values and, once factored, its pivots.
struct OwnedFront {
  explicit OwnedFront(int order) : n(order), values(n * n), perm(n), d(n), offdiag(n) {}

  // Both index orders reach the same stored entry, so the other triangle is never touched.
  double& operator()(int i, int j) { return values[std::min(i, j) * n + std::max(i, j)]; }
  double operator()(int i, int j) const { return values[std::min(i, j) * n + std::max(i, j)]; }

  // Must stay declared before the vectors, whose sizes the constructor computes from it.
  int n;
  std::vector<double> values;
  std::vector<int> perm;
  std::vector<double> d;
  std::vector<double> offdiag;
  FrontFactor factor;
};

/// The dense factorisation in its plainest form: scalar loops, and each pivot updates the whole
/// front at once. It shares no code with the fast one, which must give the same bits.
class ReferenceFactorisation {
 public:
  /// Thrown where the fast code returns `NumericallyRankDeficient`.
  struct RankDeficient {};

  ReferenceFactorisation(OwnedFront& front, int ncol, bool may_delay,
                         const DensePivotSettings& settings)
      : a_(front), out_(front.factor), s_(settings), n_(front.n), last_(ncol), delay_(may_delay) {
    std::iota(a_.perm.begin(), a_.perm.end(), 0);
    const bool panels = s_.block_size > 1 && !(n_ == 32 && ncol == 32);
    while (k_ < last_) {
      // Each pass advances k_ or lowers last_, so the loop ends. A refused column is not tried
      // again: with ncol 10 and two refusals, k_ stops at 8 and n_delayed is 2.
      if (panels && last_ - k_ >= 8 ? panel() : step()) continue;
      interchange(k_, --last_);
      cached_ = false;
    }
    out_.n_eliminated = k_;
    out_.n_delayed = ncol - k_;
    out_.needs_care = out_.modified;
    for (int j = 0; j < k_; ++j) {
      for (int i = j; i < n_; ++i) out_.needs_care |= mag(i, j) > 1e6;
    }
  }

 private:
  struct Largest {
    double value;
    int index;
  };
  enum class Block { Fine, Singular, Grows };

  double mag(int i, int j) const { return std::abs(a_(i, j)); }

  // Searches the trailing lines only. Ties keep the lowest index; a line without non-zero entries
  // gives value 0 and index -1.
  Largest largest(int line, int skipped = -1) const {
    Largest best{0.0, -1};
    for (int i = k_; i < n_; ++i) {
      if (i != line && i != skipped && mag(i, line) > best.value) best = {mag(i, line), i};
    }
    return best;
  }

  // A symmetric swap maps entry (p, q) onto itself, so it is left alone. The loop starts at 0, not
  // k_, so that finished rows of L move with their lines.
  void interchange(int p, int q) {
    std::swap(a_.perm[p], a_.perm[q]);
    std::swap(a_(p, p), a_(q, q));
    for (int i = 0; i < n_; ++i) {
      if (i != p && i != q) std::swap(a_(i, p), a_(i, q));
    }
  }

  // Each of the following returns false when the column is delayed.

  bool panel() {
    const int begin = k_;
    const int end = k_ + std::min(last_ - k_, s_.block_size);
    bool declined = false;
    while (k_ < end && !declined) {
      const auto [max, r] = largest(k_);
      if (max == 0) {
        zero_column();
      } else if (s_.alpha * max <= mag(k_, k_)) {
        if (!single(max, delay_)) return false;
      } else {
        // After the panel's first column, a partner must already be adjacent. If judge() then
        // refuses the pair, the interchange stays and step() starts from that order.
        declined = k_ + 1 >= end || r >= last_ || (r > k_ + 1 && k_ > begin) ||
                   other_dominates(r) || bounded(max, r);
        if (!declined) interchange(k_ + 1, r);
        declined = declined || judge(k_, k_ + 1) != Block::Fine || !eliminate_pair();
      }
    }
    // A flag left by the panel's last single pivot would make step() bypass zero_column() for an
    // all-zero column.
    cached_ = false;
    return !declined || step();
  }

  bool other_dominates(int r) const { return s_.alpha * largest(r).value <= mag(r, r); }
  // The Bunch-Kaufman test that spares a swap. With alpha 0.5, pivot 1 and max 4, the direct test
  // fails (2 > 1), but a partner line whose largest entry is 10 gives 10 >= 8, so the pivot stays.
  bool bounded(double max, int r) const {
    return mag(k_, k_) * largest(r).value >= s_.alpha * (max * max);
  }

  bool step() {
    const bool cached = std::exchange(cached_, false);
    const auto [max, r] = largest(k_);
    // Settled before any test that could delay the column.
    if (a_(k_, k_) == 0 && max <= s_.noise_tol) return noise_column();
    if (k_ + 1 == last_) return single(max, delay_);
    if (max == 0 && !cached) return zero_column();
    if (s_.alpha * max <= mag(k_, k_)) return rook(max, delay_);
    // The largest entry lies in a line that cannot be a pivot, which leaves the neighbour as
    // partner, unless its coupling is zero.
    if (r >= last_) {
      return bounded(max, r) || a_(k_ + 1, k_) == 0 ? rook(max, delay_) : attempt_pair(max);
    }
    if (other_dominates(r)) {
      interchange(k_, r);
      return rook(largest(k_).value, delay_);
    }
    if (bounded(max, r)) return rook(max, delay_);
    interchange(k_ + 1, r);
    return attempt_pair(max);
  }

  Block judge(int p, int q) const {
    const double x = a_(p, p), y = a_(q, p), z = a_(q, q);
    const double top = std::max({mag(p, p), mag(q, p), mag(q, q)});
    const double det = std::abs(x * z - y * y);
    if (top < 1e-20 || det <= s_.det_zero_tol) return Block::Singular;
    // Dividing by the largest entry first keeps the products in range. A difference below half of
    // either product counts as cancellation: x = y = 1, z = 1.5 gives 1 - 0.67 = 0.33 < 0.5, hence
    // Singular.
    const double xz = z * (x / top), yy = y * (y / top);
    if (std::abs(xz - yy) < std::max({std::abs(xz) / 2, 1e-20, yy / 2})) return Block::Singular;
    // Bounds the entries of L that eliminate_pair() would form by about 1 / pivtol.
    const double cp = largest(p, q).value, cq = largest(q, p).value;
    const bool fine = s_.pivtol * (mag(q, p) * cq + mag(q, q) * cp) <= det &&
                      s_.pivtol * (mag(p, p) * cq + mag(q, p) * cp) <= det;
    return fine ? Block::Fine : Block::Grows;
  }

  // Moves both diagonals equally, so both eigenvalues move by that amount and the smaller reaches
  // the static value. For x = y = z = 1 and a static value of 0.01, the eigenvalues 2 and 0 become
  // 2.01 and 0.01.
  void shift_pair() {
    double &x = a_(k_, k_), &z = a_(k_ + 1, k_ + 1);
    const double y = a_(k_ + 1, k_);
    const double gap = std::sqrt((2 * y) * (2 * y) + (x - z) * (x - z));
    const double plus = (x + z + gap) / 2, minus = (x + z - gap) / 2;
    const bool plus_is_small = std::abs(plus) <= std::abs(minus);
    const double small = plus_is_small ? plus : minus, other = plus_is_small ? minus : plus;
    if (std::abs(small) >= s_.static_pivot_value) return;
    const double sign = small < 0 || (small == 0 && other < 0) ? -1 : 1;
    x += sign * s_.static_pivot_value - small;
    z += sign * s_.static_pivot_value - small;
    out_.modified = true;
    ++out_.n_perturbed;
  }

  bool attempt_pair(double max) {
    shift_pair();
    const Block block = judge(k_, k_ + 1);
    if (block == Block::Fine) return eliminate_pair();
    if (delay_) return false;
    if (block == Block::Singular) {
      if (s_.singular_policy == SingularPivotPolicy::Fail) throw RankDeficient{};
      out_.modified = true;
    }
    // The shift changed only diagonals, so max still holds.
    return rook(max, false);
  }

  bool passes(double max) const {
    return mag(k_, k_) > std::max(s_.pivtol * max, s_.small_pivot_tol);
  }

  bool rook(double max, bool may_delay) {
    if (passes(max) || s_.pivtol <= 0 || largest(k_).value == 0) return single(max, may_delay);
    // Walks from each line to the one holding its largest entry, taking the first acceptable
    // diagonal or mutually largest pair. After eight passes the original column is used.
    for (int pass = 0, h = k_; pass < 8; ++pass) {
      const int i = largest(h).index;
      for (const int c : {h, i}) {
        if (c < last_ && mag(c, c) >= s_.pivtol * largest(c).value &&
            mag(c, c) > s_.zero_pivot_tol) {
          ++out_.n_rook_rescues;
          interchange(k_, c);
          return eliminate_single();
        }
      }
      if (std::max(h, i) < last_ && largest(i).value <= largest(h).value &&
          judge(std::min(h, i), std::max(h, i)) == Block::Fine) {
        ++out_.n_rook_rescues;
        interchange(k_, h);
        // If i was k_, the previous swap moved it to h.
        interchange(k_ + 1, i == k_ ? h : i);
        return eliminate_pair();
      }
      h = i;
    }
    return single(max, may_delay);
  }

  bool raise_to(double magnitude) {
    // Keeps the sign; zero becomes positive.
    a_(k_, k_) = (a_(k_, k_) < 0 ? -1 : 1) * std::max(mag(k_, k_), magnitude);
    ++out_.n_perturbed;
    return out_.modified = true;
  }

  bool raised_statically() {
    return mag(k_, k_) < s_.static_pivot_value && raise_to(s_.static_pivot_value);
  }

  /// A zero pivot raised to `zero_shift`, and eliminated with its column if `update`.
  bool shifted(bool update) {
    // No absolute value here: a tiny negative pivot also becomes the positive shift.
    a_(k_, k_) = std::max(a_(k_, k_), s_.zero_shift);
    ++out_.inertia.zero;
    out_.modified = true;
    if (update) return eliminate_single(false);
    for (int i = k_ + 1; i < n_; ++i) a_(i, k_) = 0;
    return record_pivot();
  }

  /// Applies the singular-pivot policy; true when the pivot counts as zero.
  bool stays_zero() {
    if (mag(k_, k_) > s_.zero_pivot_tol) return false;
    if (s_.singular_policy == SingularPivotPolicy::Fail) throw RankDeficient{};
    if (s_.singular_policy == SingularPivotPolicy::Floor) return !raise_to(s_.singular_floor);
    ++out_.inertia.zero;
    return out_.modified = true;
  }

  bool single(double max, bool may_delay) {
    // A statically raised pivot is accepted without the threshold test.
    if (raised_statically() || passes(max)) return eliminate_single();
    if (may_delay) return false;
    out_.modified = true;
    if (s_.zero_shift > 0 && std::max(mag(k_, k_), max) <= s_.small_pivot_tol) return zero();
    return mag(k_, k_) > s_.zero_pivot_tol ? eliminate_single() : zero();
  }

  /// A pivot that is numerically zero, by the singular-pivot policy.
  bool zero() {
    out_.modified = true;
    if (s_.singular_policy == SingularPivotPolicy::Fail) throw RankDeficient{};
    if (s_.singular_policy == SingularPivotPolicy::Floor) {
      raise_to(s_.singular_floor);
      return eliminate_single();
    }
    if (s_.zero_shift > 0) return shifted(true);
    ++out_.inertia.zero;
    for (int i = k_; i < n_; ++i) a_(i, k_) = 0;
    return record_pivot();
  }

  bool noise_column() { return raised_statically() ? eliminate_single() : zero(); }

  bool zero_column() {
    if (raised_statically()) {
      count(a_(k_, k_));
    } else if (mag(k_, k_) <= s_.zero_pivot_tol && s_.zero_shift > 0 &&
               s_.singular_policy == SingularPivotPolicy::CountZero) {
      return shifted(false);
    } else if (!stays_zero()) {
      out_.modified |=
          s_.singular_policy == SingularPivotPolicy::CountZero && mag(k_, k_) <= s_.small_pivot_tol;
      count(a_(k_, k_));
    }
    // Also turns any negative zeros into plain zeros.
    for (int i = k_ + 1; i < n_; ++i) a_(i, k_) = 0;
    return record_pivot();
  }

  void count(double sign) { ++(sign > 0 ? out_.inertia.positive : out_.inertia.negative); }

  bool record_pivot() {
    // Leaves the unit diagonal of L in place of the pivot.
    a_.d[k_] = std::exchange(a_(k_, k_), 1.0);
    ++k_;
    return true;
  }

  bool eliminate_single(bool counted = true) {
    const double d = a_(k_, k_);
    if (counted) count(d);
    for (int i = k_ + 1; i < n_ && d != 0; ++i) a_(i, k_) *= 1 / d;
    for (int j = k_ + 1; j < n_; ++j) {
      const double w = a_(j, k_) * d;
      for (int i = j; i < n_; ++i) {
        a_(i, j) = s_.fma ? std::fma(-w, a_(i, k_), a_(i, j)) : a_(i, j) - w * a_(i, k_);
      }
    }
    cached_ = s_.reuse_column_max;
    return record_pivot();
  }

  bool eliminate_pair() {
    const int p = k_, q = k_ + 1;
    const double x = a_(p, p), y = a_(q, p), z = a_(q, q);
    // The second fma recovers the rounding error of y * y, so the sign survives near-cancellation.
    // In a definite block both eigenvalues share the sign of x + z.
    const bool indefinite = std::fma(x, z, -(y * y)) + std::fma(-y, y, y * y) < 0;
    count(indefinite ? 1 : x + z);
    count(indefinite ? -1 : x + z);
    const double g = 1 / (x * z - y * y);
    for (int i = q + 1; i < n_; ++i) {
      const double b = a_(i, p), c = a_(i, q);
      a_(i, p) = g * (z * b - y * c);
      a_(i, q) = g * (x * c - y * b);
    }
    for (int j = q + 1; j < n_; ++j) {
      const double w0 = x * a_(j, p) + y * a_(j, q), w1 = y * a_(j, p) + z * a_(j, q);
      for (int i = j; i < n_; ++i) {
        a_(i, j) = s_.fma ? std::fma(-w1, a_(i, q), std::fma(-w0, a_(i, p), a_(i, j)))
                          : a_(i, j) - (w0 * a_(i, p) + w1 * a_(i, q));
      }
    }
    // The coupling belongs to D, so L gets a zero there.
    a_.offdiag[p] = std::exchange(a_(q, p), 0.0);
    record_pivot();
    return record_pivot();
  }

  OwnedFront& a_;
  FrontFactor& out_;
  const DensePivotSettings& s_;
  int n_;
  // Lines before k_ are eliminated, k_ to last_ - 1 are candidates, and last_ to ncol - 1 are
  // delayed.
  int k_ = 0;
  int last_;
  bool delay_;
  bool cached_ = false;
};

}  // namespace tivak::test
