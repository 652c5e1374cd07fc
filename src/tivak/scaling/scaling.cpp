#include "tivak/scaling/scaling.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/large_vector.hpp"
#include "common/numeric.hpp"
#include "tivak/dense/vectorised.hpp"
#include "tivak/scaling/value_bounds.hpp"
#include "tivak/sparse/column_ranges.hpp"

namespace tivak {
namespace {

constexpr int kMaxEquilibrationRounds = 10;
constexpr double kEquilibrationTolerance = 1e-8;
constexpr int kRescaledRows = 256;  // At a time, while they are in the nearest cache.
// Up to this order the rounds go straight over the entries: sharing them out and the vector code
// cost more than the few entries of such a matrix.
constexpr int kMaxDirectOrder = 32;

constexpr double kMaxExponent = 709.0;  // exp of it is still finite.

constexpr int kLongColumnNonzeros = 32;
constexpr double kMinDiagonalOnlyShare = 0.3;

constexpr double kGoodInfNormSpread = 1e3;
constexpr double kMaxMatchingSpread = 0x1p52;
constexpr double kWideDiagonalSpread = 1e6;
constexpr double kGoodMatchingQuality = 1e6;
constexpr double kMaxQualityLoss = 1e5;

/// The largest nonzero magnitude over the smallest; infinite when there is no such quotient.
double spread(std::span<const double> values) {
  double smallest = velkin::kInfinity;
  double largest = 0.0;
  for (double value : values) {
    if (value == 0.0) continue;
    smallest = std::min(smallest, std::abs(value));
    largest = std::max(largest, std::abs(value));
  }
  return std::isfinite(smallest) ? largest / smallest : velkin::kInfinity;
}

ScalingOutcome matching_scaling(const CscMatrix& matrix, const Mc64Result* kept_matching) {
  return kept_matching ? mc64_scaling(*kept_matching) : mc64_scaling(mc64_matching(matrix));
}

ScalingOutcome automatic_scaling(const CscMatrix& matrix, const Mc64Result* kept_matching,
                                 const Sharing& sharing) {
  std::vector<double> infnorm = infnorm_scaling(matrix, sharing);
  if (quick_scaling_test(matrix) == ScalingMethod::InfNorm) {
    return {.factors = std::move(infnorm), .method = ScalingMethod::InfNorm};
  }

  const auto fall_back = [&infnorm](FallbackReason reason) {
    return ScalingOutcome{std::move(infnorm), ScalingKind::InfNormFallback, reason, 0,
                          ScalingMethod::InfNorm};
  };
  if (is_mild(infnorm)) return fall_back(FallbackReason::InfNormAlreadyGood);

  ScalingOutcome matched = matching_scaling(matrix, kept_matching);
  if (spread(matched.factors) > kMaxMatchingSpread)
    return fall_back(FallbackReason::MatchingTooWide);
  if (spread(matrix.diagonal()) >= kWideDiagonalSpread) return matched;

  const double quality = scaling_quality(matrix, matched.factors);
  if (quality <= kGoodMatchingQuality) return matched;
  const double infnorm_quality = scaling_quality(matrix, infnorm);
  // With a zero on the diagonal both are infinite; the quotient is then NaN and the matching stays.
  if (infnorm_quality <= 0.0 || quality / infnorm_quality > kMaxQualityLoss) {
    return fall_back(FallbackReason::MatchingMuchWorse);
  }
  return matched;
}

/// Divides factors by the roots of their rows' largest magnitudes, and clears those. Returns
/// whether all were 0 or close to 1. The loop has no branch, so that several roots are taken at
/// once.
bool rescale(double* __restrict s, double* __restrict row_max, int count) {
  std::int64_t unbalanced = 0;
  for (int j = 0; j < count; ++j) {
    const double largest = row_max[j] + (row_max[j] == 0.0 ? 1.0 : 0.0);
    s[j] /= std::sqrt(largest);
    unbalanced += std::abs(largest - 1.0) >= kEquilibrationTolerance ? 1 : 0;
    row_max[j] = 0.0;
  }
  return unbalanced == 0;
}

/// Takes the magnitudes of the entries of column j in the consecutive rows first, first + 1, … into
/// their rows' maxima and returns the largest, as the general loop would, NaN passed over: without
/// the indirection the loop becomes vector code. `values` are the column's from row `first` on.
double gather_consecutive_rows(const double* s, const double* values, double s_j, double* row_max,
                               int count) {
  // Pairs, which every 64-bit processor has; the compiler joins them where vectors are wider.
  using Vector = double __attribute__((vector_size(16)));
  using Bits = long long __attribute__((vector_size(16)));
  constexpr int kWidth = sizeof(Vector) / sizeof(double);
  const auto load = [](const double* p) {
    Vector v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  };
  // A comparison with NaN is false, so each keeps what it had, as std::max(a, b) does.
  const auto max = [](Vector a, Vector b) { return a < b ? b : a; };
  Vector largest{};
  int t = 0;
  for (; t + kWidth <= count; t += kWidth) {
    const Vector product = load(s + t) * load(values + t) * s_j;
    const auto magnitude =
        reinterpret_cast<Vector>(reinterpret_cast<Bits>(product) & __INT64_MAX__);
    const Vector row = max(load(row_max + t), magnitude);
    __builtin_memcpy(row_max + t, &row, sizeof row);
    largest = max(largest, magnitude);
  }
  double result = 0.0;
  for (; t < count; ++t) {
    const double magnitude = std::abs(s[t] * values[t] * s_j);
    row_max[t] = std::max(row_max[t], magnitude);
    result = std::max(result, magnitude);
  }
  for (int lane = 0; lane < kWidth; ++lane) result = std::max(result, largest[lane]);
  return result;
}

/// Raises a maximum of magnitudes that other threads may raise at the same time. Neither 0 nor NaN
/// raises it, as neither changes std::max(target, value).
void raise_shared_max(double& target, double value) {
  if (!(value > 0.0)) return;
  std::atomic_ref<double> shared(target);
  double current = shared.load(std::memory_order_relaxed);
  while (current < value &&
         !shared.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
  }
}

/// One round of equilibration; returns whether the rows were already balanced. `row_max` is all
/// zero before and after; `balanced` has one flag for each range. The round reads only the factors
/// that it started with, and a maximum does not depend on the order of its terms, so the factors
/// come out the same for any ranges.
bool equilibrate(const CscMatrix& matrix, ColumnRanges& ranges, double* s, double* row_max,
                 std::span<char> balanced) {
  const int* col_ptr = matrix.pattern().col_ptr.data();
  const int* row_idx = matrix.pattern().row_idx.data();
  const double* values = matrix.values().data();
  // An entry below its range is done first, while no factor changes, straight into the maxima of
  // its row and its column: a list of them for the ranges below could hold most of the matrix.
  // The jobs are handed on through one reference each, which a std::function holds without
  // taking memory of its own.
  if (ranges.size() > 1) {
    const auto raise_crossings = [&](int range) {
      for (int j = ranges.begin(range); j < ranges.end(range); ++j) {
        const double s_j = s[j];
        double largest = 0.0;
        for (int k = ranges.first_crossing(j, range); k < col_ptr[j + 1]; ++k) {
          const int i = row_idx[k];
          const double magnitude = std::abs(s[i] * values[k] * s_j);
          raise_shared_max(row_max[i], magnitude);
          largest = std::max(largest, magnitude);
        }
        raise_shared_max(row_max[j], largest);
      }
    };
    ranges.for_each([&raise_crossings](int range) { raise_crossings(range); });
  }
  const auto rescale_range = [&](int range) {
    run_vectorised([&] {
      bool range_balanced = true;
      for (int first = ranges.begin(range), end = first; first < ranges.end(range); first = end) {
        end = first + std::min(kRescaledRows, ranges.end(range) - first);
        for (int j = first; j < end; ++j) {
          const double s_j = s[j];
          double largest = row_max[j];
          const int begin = col_ptr[j];
          const int end_of_range = ranges.first_crossing(j, range);
          const int count = end_of_range - begin;
          // A dense column, as in every front of the dense path, has its rows one after the other.
          if (count > 1 && row_idx[end_of_range - 1] - row_idx[begin] == count - 1) {
            const int i = row_idx[begin];
            largest = std::max(
                largest, gather_consecutive_rows(s + i, values + begin, s_j, row_max + i, count));
          } else {
            for (int k = begin; k < end_of_range; ++k) {
              const int i = row_idx[k];
              const double magnitude = std::abs(s[i] * values[k] * s_j);
              row_max[i] = std::max(row_max[i], magnitude);
              largest = std::max(largest, magnitude);
            }
          }
          row_max[j] = largest;
        }
        // No later column has an entry in these rows: they are complete, and their s is not read
        // again.
        range_balanced &= rescale(s + first, row_max + first, end - first);
      }
      balanced[range] = range_balanced ? 1 : 0;
    });
  };
  ranges.for_each([&rescale_range](int range) { rescale_range(range); });
  return std::ranges::find(balanced, 0) == balanced.end();
}

/// The largest scaled magnitude in every row, from a whole pass over the matrix on this thread.
void gather_all_row_maxima(const CscMatrix& matrix, const double* s, double* row_max) {
  const int* col_ptr = matrix.pattern().col_ptr.data();
  const int* row_idx = matrix.pattern().row_idx.data();
  const double* values = matrix.values().data();
  run_vectorised([&] {
    for (int j = 0; j < matrix.n(); ++j) {
      const double s_j = s[j];
      double largest = row_max[j];
      const int begin = col_ptr[j];
      const int count = col_ptr[j + 1] - begin;
      if (count > 1 && row_idx[begin + count - 1] - row_idx[begin] == count - 1) {
        const int i = row_idx[begin];
        largest = std::max(largest,
                           gather_consecutive_rows(s + i, values + begin, s_j, row_max + i, count));
      } else {
        for (int k = begin; k < begin + count; ++k) {
          const int i = row_idx[k];
          const double magnitude = std::abs(s[i] * values[k] * s_j);
          row_max[i] = std::max(row_max[i], magnitude);
          largest = std::max(largest, magnitude);
        }
      }
      row_max[j] = largest;
    }
  });
}

/// After the first rounds of equilibration the factors change little, and in a dense matrix only
/// a few entries of each row come near its largest. The shortlist keeps those entries, and a round
/// over it finds the same maxima as a pass over the whole matrix, for as long as the factors have
/// not moved apart enough since it was made for another entry to overtake.
///
/// An entry is kept when its magnitude is at least `kShare` of its row's or its column's largest.
/// Another entry of the row, smaller than that share when the list was made, stays below the
/// largest kept one while every factor has changed by a ratio within `kMaxDrift` of every other:
/// kShare · kMaxDrift is far enough below 1 to cover the rounding of the products.
class Shortlist {
 public:
  /// Worth making for a matrix whose columns hold this many entries on average.
  static constexpr int kMinEntriesPerColumn = 64;

  /// The entries that can hold their row's largest magnitude under the factors `s`, given the
  /// maxima under them; empty if they are too many to pay, or a maximum is not finite.
  Shortlist(const CscMatrix& matrix, const double* s, const double* row_max)
      : factors_when_made_(s, s + matrix.n()) {
    const int n = matrix.n();
    std::vector<double> bar(n);
    for (int i = 0; i < n; ++i) {
      if (!std::isfinite(row_max[i])) return;
      // An empty row keeps nothing: its entries stay zero.
      bar[i] = row_max[i] > 0.0 ? kShare * row_max[i] : velkin::kInfinity;
    }
    const std::size_t most = matrix.nnz() / kMaxShareOfEntries;
    entries_.reserve(most + kWidth);
    run_vectorised([&] { keep_candidates(matrix, s, bar.data(), most, entries_); });
    usable_ = entries_.size() <= most;
    if (!usable_) {
      entries_.clear();
      entries_.shrink_to_fit();
    }
  }

  /// Whether a round over the list gives the maxima under the factors `s`.
  [[nodiscard]] bool covers(const double* s) const {
    if (!usable_) return false;
    double least = velkin::kInfinity;
    double most = 0.0;
    for (std::size_t j = 0; j < factors_when_made_.size(); ++j) {
      const double drift = s[j] / factors_when_made_[j];
      least = std::min(least, drift);
      most = std::max(most, drift);
    }
    return most <= kMaxDrift * least;
  }

  /// Raises the maxima of the rows by the kept entries, each magnitude formed as in a whole pass.
  void gather_row_maxima(const double* s, double* row_max) const {
    for (const Entry& entry : entries_) {
      const double magnitude = std::abs(s[entry.row] * entry.value * s[entry.column]);
      row_max[entry.row] = std::max(row_max[entry.row], magnitude);
      row_max[entry.column] = std::max(row_max[entry.column], magnitude);
    }
  }

 private:
  static constexpr double kShare = 0.8;
  static constexpr double kMaxDrift = 1.2;
  /// A longer list would save too little of a pass to pay for its memory.
  static constexpr int kMaxShareOfEntries = 16;

  struct Entry {
    int row;
    int column;
    double value;
  };

  /// Entries tested at a time. No function takes or returns such a vector: where the processor's
  /// vectors are narrower, that would change how it is passed.
  static constexpr int kWidth = 4;

  /// Stops once `kept` holds more than `most` entries.
  static void keep_candidates(const CscMatrix& matrix, const double* s, const double* bar,
                              std::size_t most, std::vector<Entry>& kept) {
    const int* col_ptr = matrix.pattern().col_ptr.data();
    const int* row_idx = matrix.pattern().row_idx.data();
    const double* values = matrix.values().data();
    // The entries k … end − 1 of column j.
    const auto keep = [&](int j, int k, int end) {
      for (; k < end; ++k) {
        const int i = row_idx[k];
        const double magnitude = std::abs(s[i] * values[k] * s[j]);
        if (magnitude >= bar[i] || magnitude >= bar[j]) kept.push_back({i, j, values[k]});
      }
    };
    for (int j = 0; j < matrix.n() && kept.size() <= most; ++j) {
      const int begin = col_ptr[j];
      const int end = col_ptr[j + 1];
      if (end - begin <= kWidth || row_idx[end - 1] - row_idx[begin] != end - begin - 1) {
        keep(j, begin, end);
        continue;
      }
      // Most entries of a dense column are far from the bar: a vector at a time is tested, and
      // only one that holds a candidate is looked at entry by entry.
      const int at = begin + (end - begin) % kWidth;
      keep(j, begin, at);
      const double s_j = s[j];
      const double bar_j = bar[j];
      const double* s_k = s + (row_idx[begin] - begin);
      const double* bar_k = bar + (row_idx[begin] - begin);
      using Vector = double __attribute__((vector_size(kWidth * sizeof(double))));
      using Bits = long long __attribute__((vector_size(kWidth * sizeof(double))));
      for (int k = at; k < end; k += kWidth) {
        Vector factors;
        Vector entries;
        Vector bars;
        __builtin_memcpy(&factors, s_k + k, sizeof factors);
        __builtin_memcpy(&entries, values + k, sizeof entries);
        __builtin_memcpy(&bars, bar_k + k, sizeof bars);
        const Vector product = factors * entries * s_j;
        const auto magnitude =
            reinterpret_cast<Vector>(reinterpret_cast<Bits>(product) & __INT64_MAX__);
        // At the lower of the two bars, which is the test of either.
        const Bits hit = magnitude >= (bars < bar_j ? bars : bar_j);
        const Bits folded = hit | __builtin_shufflevector(hit, hit, 2, 3, 0, 1);
        if ((folded[0] | folded[1]) != 0) [[unlikely]]
          keep(j, k, k + kWidth);
      }
    }
  }

  std::vector<double> factors_when_made_;
  std::vector<Entry> entries_;
  bool usable_ = false;
};

/// The rounds of `infnorm_scaling` for a matrix of order at most kMaxDirectOrder, on this thread:
/// the same products and maxima, and so the same factors.
std::vector<double> infnorm_scaling_direct(const CscMatrix& matrix) {
  const int n = matrix.n();
  const int* col_ptr = matrix.pattern().col_ptr.data();
  const int* row_idx = matrix.pattern().row_idx.data();
  const double* values = matrix.values().data();
  std::vector<double> factors(n, 1.0);
  std::array<double, kMaxDirectOrder> row_max{};
  for (int round = 0; round < kMaxEquilibrationRounds; ++round) {
    for (int j = 0; j < n; ++j) {
      const double s_j = factors[j];
      for (int k = col_ptr[j]; k < col_ptr[j + 1]; ++k) {
        const int i = row_idx[k];
        const double magnitude = std::abs(factors[i] * values[k] * s_j);
        row_max[i] = std::max(row_max[i], magnitude);
        row_max[j] = std::max(row_max[j], magnitude);
      }
    }
    if (rescale(factors.data(), row_max.data(), n)) break;
  }
  return factors;
}

}  // namespace

std::vector<double> infnorm_scaling(const CscMatrix& matrix, const Sharing& sharing) {
  const int n = matrix.n();
  if (n <= kMaxDirectOrder) return infnorm_scaling_direct(matrix);
  std::vector<double> factors = velkin::filled_large(n, 1.0);
  velkin::LargeVector<double> row_max(n, 0.0);
  ColumnRanges ranges(matrix.pattern(), sharing);
  const bool dense = n > 0 && matrix.nnz() >= std::int64_t{Shortlist::kMinEntriesPerColumn} * n;
  std::optional<Shortlist> shortlist;
  std::vector<char> balanced(ranges.size());
  for (int round = 0; round < kMaxEquilibrationRounds; ++round) {
    // The first round moves the factors most; the list is made in the second.
    if (dense && round == 1) {
      gather_all_row_maxima(matrix, factors.data(), row_max.data());
      shortlist.emplace(matrix, factors.data(), row_max.data());
    } else if (shortlist && shortlist->covers(factors.data())) {
      shortlist->gather_row_maxima(factors.data(), row_max.data());
    } else {
      if (equilibrate(matrix, ranges, factors.data(), row_max.data(), balanced)) break;
      continue;
    }
    if (rescale(factors.data(), row_max.data(), n)) break;
  }
  return factors;
}

ScalingOutcome mc64_scaling(const Mc64Result& matching) {
  const int n = static_cast<int>(matching.matching.size());
  ScalingOutcome outcome{.factors = std::vector(n, 1.0),
                         .unmatched = n - matching.matched,
                         .method = ScalingMethod::Mc64};
  if (outcome.unmatched > 0) outcome.kind = ScalingKind::ImperfectMatching;
  for (int i = 0; i < n; ++i) {
    const double exponent = (matching.u[i] + matching.v[i] - matching.colmax[i]) / 2;
    if (matching.matching[i] != kUnmatched && std::isfinite(exponent)) {
      outcome.factors[i] = std::exp(std::clamp(exponent, -kMaxExponent, kMaxExponent));
    }
  }
  return outcome;
}

ScalingMethod quick_scaling_test(const CscMatrix& matrix) {
  const Pattern& pattern = matrix.pattern();
  int longest = 0;
  double diagonal_only = 0;
  for (int j = 0; j < matrix.n(); ++j) {
    const auto rows = pattern.column(j);
    const auto values = matrix.values().subspan(pattern.col_ptr[j], rows.size());
    const auto nonzeros =
        static_cast<int>(std::ssize(values) - std::count(values.begin(), values.end(), 0.0));
    longest = std::max(longest, nonzeros);
    if (nonzeros == 1 && rows.front() == j && values.front() != 0.0) ++diagonal_only;
  }
  return longest > kLongColumnNonzeros && diagonal_only / matrix.n() >= kMinDiagonalOnlyShare
             ? ScalingMethod::Mc64
             : ScalingMethod::InfNorm;
}

Result<ScalingOutcome> compute_scaling(const CscMatrix& matrix, ScalingMethod method,
                                       std::span<const double> external,
                                       const Mc64Result* kept_matching, const Sharing& sharing) {
  switch (method) {
    case ScalingMethod::InfNorm:
      return ScalingOutcome{.factors = infnorm_scaling(matrix, sharing),
                            .method = ScalingMethod::InfNorm};
    case ScalingMethod::Mc64:
      return matching_scaling(matrix, kept_matching);
    case ScalingMethod::Identity:
      return ScalingOutcome{.factors = std::vector(matrix.n(), 1.0),
                            .kind = ScalingKind::Identity,
                            .method = ScalingMethod::Identity};
    case ScalingMethod::External:
      if (std::ssize(external) != matrix.n()) {
        return invalid_input("external scaling has length {} but matrix has n={}", external.size(),
                             matrix.n());
      }
      return ScalingOutcome{{external.begin(), external.end()}};
    case ScalingMethod::Auto:
      break;
  }
  return automatic_scaling(matrix, kept_matching, sharing);
}

bool is_mild(std::span<const double> factors) { return spread(factors) < kGoodInfNormSpread; }

}  // namespace tivak
