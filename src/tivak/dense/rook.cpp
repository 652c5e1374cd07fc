#include "tivak/dense/rook.hpp"

#include <algorithm>
#include <cmath>

namespace tivak {
namespace {

constexpr int kMaxRookMoves = 8;

LineEntry largest_in_line(ActiveFront& front, int x) { return front.largest_in_line(x, x); }

bool is_single_pivot(double diagonal, double line_max, const DensePivotSettings& settings) {
  const double magnitude = std::abs(diagonal);
  return magnitude >= settings.pivtol * line_max && magnitude > settings.zero_pivot_tol;
}

bool is_pair_pivot(ActiveFront& front, int h, int i, const DensePivotSettings& settings) {
  const int p = std::min(h, i);
  const int q = std::max(h, i);
  const PivotBlock block{front(p, p), front(q, p), front(q, q)};
  return judge_block(block, front.largest_in_line(p, q).magnitude,
                     front.largest_in_line(q, p).magnitude, settings) == BlockVerdict::Acceptable;
}

/// Moves line h to position k and line i to position k + 1.
void rook_pair_interchanges(ActiveFront& front, int h, int i) {
  const int k = front.k();
  front.symmetric_interchange(k, h);
  front.symmetric_interchange(k + 1, i == k ? h : i);
}

}  // namespace

RookPivot find_rook_pivot(ActiveFront& front, int last, const DensePivotSettings& settings) {
  const auto take_single = [&](int x) {
    front.symmetric_interchange(front.k(), x);
    return RookPivot::OneByOne;
  };

  int h = front.k();
  LineEntry in_h = largest_in_line(front, h);
  if (in_h.magnitude == 0) return RookPivot::None;
  // Every later line is tested for a 1x1 pivot when the search arrives there.
  if (is_single_pivot(front(h, h), in_h.magnitude, settings)) return take_single(h);

  for (int move = 0; move < kMaxRookMoves; ++move) {
    const int i = in_h.index;
    const LineEntry in_i = largest_in_line(front, i);
    if (i < last) {
      if (is_single_pivot(front(i, i), in_i.magnitude, settings)) return take_single(i);
      if (h < last && in_i.magnitude <= in_h.magnitude && is_pair_pivot(front, h, i, settings)) {
        rook_pair_interchanges(front, h, i);
        return RookPivot::TwoByTwo;
      }
    }
    // Two lines that point at each other have nothing new to offer.
    if (in_i.index == h) break;
    h = i;
    in_h = in_i;
  }
  return RookPivot::None;
}

}  // namespace tivak
