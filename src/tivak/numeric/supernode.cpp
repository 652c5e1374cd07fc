#include "tivak/numeric/supernode.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "tivak/dense/factor.hpp"
#include "tivak/dense/share_out.hpp"
#include "tivak/trace.hpp"

namespace tivak {
namespace {

constexpr int kEntriesCopiedPerPart = 16384;

/// The inverse of a Schur complement is a part of the inverse of the matrix. So a column that is
/// this small beside the norm proves a condition number of at least about the reciprocal.
constexpr double kNullColumnShare = 1e-10;

/// What a zero pivot is raised to, beside the norm. No eigenvalue beyond it changes sign, and the
/// matrix with it added is regular enough that refinement with its factor reaches the residual
/// that proves that factor's inertia.
constexpr double kZeroShiftShare = 1e-6;

/// In a matrix that lines of noise have shown singular, a line whose entries are all within this
/// many rounding errors of the largest term summed into it, about 2e-7 of it, is taken for noise
/// too. What cancels in a long chain of updates keeps far more than one rounding error of the
/// terms it was summed from, and a line this small beside them carries hardly a digit. Taking too
/// much for noise costs no truth: each such pivot is raised, the raise is recorded, and refinement
/// against the raised matrix decides whether the factor stands.
constexpr double kRoundingShare = 1e9;

/// How a front treats columns without an acceptable pivot.
struct DelayRule {
  bool may_delay = false;
  bool breaks_cascade = false;
  bool ignores_capacity = false;
};

/// The work on one supernode.
class FrontJob {
 public:
  FrontJob(int s, const Factorisation& factorisation, NumericWorkspace& workspace)
      : shared_(factorisation),
        plan_(factorisation.sources.plan),
        children_(plan_.tree().children[s]),
        workspace_(workspace),
        front_{.supernode = s,
               .n_own = plan_.tree()[s].ncols,
               .below = {.order = static_cast<int>(plan_.rows_below(s).size())}},
        unpadded_(plan_.unpadded_rows(s)) {
    for (int child : children_) front_.n_delayed_in += shared_.blocks[child].n_delayed;
  }

  Result<void> run(FactorStorage& storage) {
    const Result<DelayRule> rule = delay_rule();
    if (!rule) return Unexpected{rule.error()};
    assemble();

    const int n_summed = front_.n_summed();
    double* diagonals = workspace_.pivots.at_least(4 * std::size_t(n_summed));
    int* indices = workspace_.indices.at_least(std::size_t(front_.nrow()) + n_summed);
    list_delayed(indices);
    const FrontPivots pivots{.perm = indices + n_summed,
                             .d = diagonals,
                             .offdiag = diagonals + n_summed,
                             .own_diagonal = own_diagonals(indices, diagonals + 2 * n_summed),
                             .line_scale = line_scales(indices, diagonals + 3 * n_summed)};
    const Trace trace(shared_.settings.trace);
    const Result<FrontFactor> result = eliminate(*rule, pivots);
    if (!result) return Unexpected{result.error()};
    if (trace) report(*rule, *result, trace.milliseconds());

    const SupernodeFactor factor = store(pivots, result->n_eliminated, indices, storage);
    shared_.factors[front_.supernode] = factor;
    hand_off(result->n_eliminated);
    workspace_.summary += summarise(factor, *result, *rule);
    for (const auto& [k, added] : result->shifts)
      workspace_.shifts.emplace_back(factor.rows[k], added);
    return {};
  }

 private:
  [[nodiscard]] Result<DelayRule> delay_rule() const {
    const NumericSettings& settings = shared_.settings;
    const int s = front_.supernode;
    if (plan_.tree().parent[s] == kNoParent) return DelayRule{};
    const int capacity = plan_.tree()[s].delay_capacity;
    if (front_.n_delayed_in <= capacity)
      return DelayRule{.may_delay = settings.allow_delayed_pivots};
    if (settings.over_capacity == OverCapacity::Fail) {
      return Unexpected{DelayBudgetExceeded{s, front_.n_delayed_in, capacity}};
    }
    if (settings.over_capacity == OverCapacity::Break) return DelayRule{.breaks_cascade = true};
    return DelayRule{.may_delay = true, .ignores_capacity = true};
  }

  [[nodiscard]] int unpadded_order() const {
    return unpadded_.empty() ? front_.nrow()
                             : front_.n_summed() + static_cast<int>(unpadded_.size());
  }

  void assemble() {
    front_.summed =
        workspace_.summed_columns.at_least(std::size_t(front_.nrow()) * front_.n_summed());
    const int host = plan_.host(front_.supernode);
    Square& below = front_.below;
    if (host == FrontPlan::kNoHost) {
      below.stride = below.order;
      below.array = workspace_.blocks.take(below.array_size());
    } else {
      below.stride = shared_.blocks[host].below.stride;
      below.array = shared_.blocks[host].below.array;
    }
    assemble_front(front_, shared_.sources, workspace_.dense.parallel, workspace_.assembly);
    for (int child : children_) {
      const ContributionBlock& block = shared_.blocks[child];
      workspace_.blocks.give_back(block.delayed, block.delayed_size());
      if (child != host) workspace_.blocks.give_back(block.below.array, block.below.array_size());
    }
  }

  Result<FrontFactor> eliminate(DelayRule rule, const FrontPivots& pivots) {
    const NumericSettings& settings = shared_.settings;
    const DenseMatrix matrix = front_.matrix();
    const int ncol = front_.n_summed();
    if (settings.sqd_mode) {
      return factor_front_sqd(matrix, ncol, settings.dense, workspace_.dense, pivots);
    }
    DensePivotSettings dense = settings.dense;
    // Only a front that must take a pivot raises what it cannot take: the others delay it.
    if (rule.may_delay) dense.rounding_shift = 0.0;
    if (rule.ignores_capacity) dense.null_column_tol = settings.null_column_tol;
    if (rule.breaks_cascade && dense.rounding_shift == 0.0) {
      // The raised pivots keep the factor of a good matrix good enough that the break can stay.
      // Where rounding is judged, the matrix is singular, and a break raises its zero pivots as
      // any front does, so that all it adds is recorded and nowhere negative.
      dense.zero_shift = 0.0;
      const std::optional<double>& floor = settings.cascade_break_threshold;
      dense.singular_policy = floor ? SingularPivotPolicy::Floor : SingularPivotPolicy::CountZero;
      dense.singular_floor = floor.value_or(0.0);
    }
    return factor_front_blocked(matrix, ncol, rule.may_delay, dense, workspace_.dense, pivots);
  }

  /// `delayed` holds the positions of the columns that the children delayed.
  SupernodeFactor store(const FrontPivots& pivots, int n_eliminated, const int* delayed,
                        FactorStorage& storage) const {
    SupernodeFactor factor{.nrow = unpadded_order(), .n_eliminated = n_eliminated};
    int* rows = storage.rows.allocate(factor.max_indices());
    double* values = storage.values.allocate(factor.max_values());
    factor.rows = rows;
    factor.values = values;

    list_rows(pivots.perm, delayed, rows);
    for (int k = 0; k < n_eliminated; ++k) {
      values[k] = pivots.d[k];
      values[n_eliminated + k] = pivots.offdiag[k];
    }
    double* entries = values + 2 * std::ptrdiff_t{n_eliminated};
    if (factor.is_compressed()) {
      const int kept = compress_columns(factor, rows + factor.nrow, entries);
      storage.rows.shrink_last(factor.entries_before(n_eliminated) - kept);
      storage.values.shrink_last(factor.entries_before(n_eliminated) - kept);
    } else {
      copy_columns(factor, entries);
    }
    return factor;
  }

  /// Writes the positions of the columns that the children delayed, in the front's order.
  void list_delayed(int* delayed) const {
    for (int child : children_) {
      const SupernodeFactor& factor = shared_.factors[child];
      delayed =
          std::copy_n(factor.rows + factor.n_eliminated, shared_.blocks[child].n_delayed, delayed);
    }
  }

  /// Writes the diagonal entry of each fully summed column in the scaled matrix, 0 where none is
  /// stored. `delayed` holds the positions of the delayed columns.
  const double* own_diagonals(const int* delayed, double* own) const {
    const int first_col = plan_.tree()[front_.supernode].first_col;
    const AssemblySources& sources = shared_.sources;
    for (int p = 0; p < front_.n_summed(); ++p) {
      const int position = p < front_.n_own ? first_col + p : delayed[p - front_.n_own];
      const int source = plan_.diagonal_source(position);
      const double scale = sources.scale[position];
      own[p] = source == FrontPlan::kNoEntry ? 0.0 : scale * (sources.values[source] * scale);
    }
    return own;
  }

  /// Writes the line scale of each fully summed column, or gives null where rounding is not judged.
  /// Only a front that cannot delay needs them: it must take pivots whose diagonal may be only
  /// rounding. `delayed` holds the positions of the delayed columns.
  const double* line_scales(const int* delayed, double* scales) const {
    const std::span<const double> by_position = shared_.sources.line_scale;
    if (by_position.empty()) return nullptr;
    const int first_col = plan_.tree()[front_.supernode].first_col;
    const int n_summed = front_.n_summed();
    for (int p = 0; p < n_summed; ++p) {
      scales[p] = by_position[p < front_.n_own ? first_col + p : delayed[p - front_.n_own]];
    }
    // What the children added counts too: elimination there may have summed larger terms.
    const int nrow = front_.nrow();
    for (int j = 0; j < n_summed; ++j) {
      const double* column = front_.summed_column(j);
      double largest = scales[j];
      for (int i = j; i < n_summed; ++i) {
        const double magnitude = std::abs(column[i]);
        largest = std::max(largest, magnitude);
        scales[i] = std::max(scales[i], magnitude);
      }
      for (int i = n_summed; i < nrow; ++i) largest = std::max(largest, std::abs(column[i]));
      scales[j] = largest;
    }
    return scales;
  }

  /// Writes the positions of the front's rows in pivot order. `delayed` holds those of the columns
  /// that the children delayed.
  void list_rows(const int* perm, const int* delayed, int* rows) const {
    const int first_col = plan_.tree()[front_.supernode].first_col;
    const int* below = plan_.rows_below(front_.supernode).data();
    const int n_own = front_.n_own;
    const int n_summed = front_.n_summed();
    for (int p = 0; p < n_summed; ++p) {
      rows[p] = perm[p] < n_own ? first_col + perm[p] : delayed[perm[p] - n_own];
    }
    copy_rows_below(below, rows + n_summed);
  }

  /// Copies one item for each row below, leaving out the padding.
  template <class T>
  void copy_rows_below(const T* source, T* target) const {
    if (unpadded_.empty()) {
      std::copy_n(source, front_.below.order, target);
    } else {
      for (int index : unpadded_) *target++ = source[index];
    }
  }

  /// Writes the column starts, with the rows of the nonzeros behind them; returns their number.
  int compress_columns(const SupernodeFactor factor, int* column_starts, double* entries) const {
    int* entry_rows = column_starts + factor.n_eliminated + 1;
    int kept = 0;
    for (int k = 0; k < factor.n_eliminated; ++k) {
      column_starts[k] = kept;
      const double* column = front_.summed_column(k);
      for (int row = k + 1; row < factor.nrow; ++row) {
        // A zero is written too, and then overwritten: that is faster than a branch.
        entries[kept] = column[row];
        entry_rows[kept] = factor.rows[row];
        kept += column[row] != 0.0 ? 1 : 0;
      }
    }
    return column_starts[factor.n_eliminated] = kept;
  }

  void copy_columns(const SupernodeFactor& factor, double* entries) const {
    const int columns = factor.n_eliminated;
    const int width = kEntriesCopiedPerPart / factor.nrow + 1;
    for_each_part((columns + width - 1) / width, workspace_.dense.parallel, [&](int part) {
      for (int k = part * width; k < std::min(columns, (part + 1) * width); ++k) {
        const double* column = front_.summed_column(k);
        const double* below = column + front_.n_summed();
        copy_rows_below(below,
                        std::copy(column + k + 1, below, entries + factor.entries_before(k)));
      }
    });
  }

  void hand_off(int n_eliminated) {
    ContributionBlock& block = shared_.blocks[front_.supernode];
    block = {.below = front_.below, .n_delayed = front_.n_summed() - n_eliminated};
    block.delayed = workspace_.blocks.take(block.delayed_size());
    const DenseMatrix matrix = front_.matrix();
    const std::ptrdiff_t size = block.order();
    for (int j = 0; j < block.n_delayed; ++j) {
      std::copy_n(matrix.diagonal(n_eliminated + j), size - j, block.delayed + j * size + j);
    }
  }

  [[nodiscard]] FactorSummary summarise(const SupernodeFactor& factor, const FrontFactor& result,
                                        DelayRule rule) const {
    const std::int64_t columns = factor.n_eliminated;
    return {.inertia = result.inertia,
            .zero_pivots = result.zero_pivots,
            .n_noise_lines = result.n_noise_lines,
            .pivots = pivot_range(factor),
            .nnz_l = (factor.nrow - columns) * columns + columns * (columns + 1) / 2,
            .sum_delayed_in = front_.n_delayed_in,
            .max_delayed_in = front_.n_delayed_in,
            .max_nrow = factor.nrow,
            .n_perturbed = result.n_perturbed,
            .n_rook_rescues = result.n_rook_rescues,
            .break_modified = rule.breaks_cascade && result.modified,
            .modified = result.modified};
  }

  void report(DelayRule rule, const FrontFactor& result, double milliseconds) const {
    print_line(
        "[sn-trace] sn={} nrow={} exp_ncol={} elim={} n_del_in={} may_del={} cb={} nelim={} "
        "n_del_out={} rook_rescues={} pos={} neg={} zero={} ms={:.3f}",
        front_.supernode, unpadded_order(), front_.n_summed(), front_.n_summed(),
        front_.n_delayed_in, rule.may_delay, rule.breaks_cascade, result.n_eliminated,
        result.n_delayed, result.n_rook_rescues, result.inertia.positive, result.inertia.negative,
        result.inertia.zero, milliseconds);
  }

  const Factorisation& shared_;
  const FrontPlan& plan_;
  std::span<const int> children_;
  NumericWorkspace& workspace_;
  Front front_;
  std::span<const int> unpadded_;
};

}  // namespace

void size_zero_pivot_tolerances(NumericSettings& numeric, double norm, int n) {
  DensePivotSettings& dense = numeric.dense;
  if (dense.singular_policy != SingularPivotPolicy::Fail) {
    const double noise = norm * std::sqrt(n) * velkin::kEpsilon;
    dense.small_pivot_tol = std::max(dense.small_pivot_tol, noise);
    // Below one rounding error of the matrix's scale, no entry can be told from zero.
    dense.noise_tol = norm * velkin::kEpsilon;
  }
  // The cap keeps a dense row, which has a large norm, from making the other rows look like noise.
  const double capped = std::min(norm, 1.0);
  numeric.null_column_tol = kNullColumnShare * capped;
  if (dense.singular_policy == SingularPivotPolicy::CountZero) {
    dense.zero_shift = kZeroShiftShare * capped;
  }
}

NumericSettings judging_rounding(NumericSettings numeric) {
  DensePivotSettings& dense = numeric.dense;
  if (dense.singular_policy == SingularPivotPolicy::CountZero) {
    dense.rounding_share = kRoundingShare;
    dense.rounding_shift = dense.zero_shift;
  }
  return numeric;
}

Result<void> factor_supernode(int s, const Factorisation& factorisation, FactorStorage& storage,
                              NumericWorkspace& workspace) {
  return FrontJob(s, factorisation, workspace).run(storage);
}

}  // namespace tivak
