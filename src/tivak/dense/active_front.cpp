#include "tivak/dense/active_front.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "tivak/dense/share_out.hpp"

namespace tivak {
namespace {

constexpr int kGroup = PackedLayout::kGroup;
constexpr std::size_t kCacheLine = 64;

/// Up to this order, scalar loops beat the queue. Only the kernels have a fused form, though.
constexpr int kMaxTinyOrder = 12;

/// The queue is applied at the start of a group, so it can grow this far past the batch size.
constexpr int kOvershoot = kGroup + 1;
constexpr int kMaxBatchSize = 64;
static_assert(((kMaxBatchSize + kOvershoot) | 1) <= PivotQueue::kCapacity);

/// With fewer terms, updating a group of columns together saves nothing.
constexpr int kMinTermsForGroup = 6;

/// The rectangles in which the queue is applied: their rows of L stay in the second-level cache
/// while the columns use them. One band of columns is one task.
constexpr int kBandColumns = 32;
constexpr int kBandEntriesOfL = 32 * 1024;
/// A smaller update is over before other threads have fetched its data.
constexpr std::int64_t kMinParallelProducts = 1'000'000;
/// The look-ahead reaches this many columns past a full queue, so that the queue fills again
/// before this thread needs the others' work.
constexpr int kLookAheadBeyondBatch = 2 * kGroup;

int divide_rounding_up(int a, int b) { return (a + b - 1) / b; }

/// Batches of equal size, so that no pass over the front is made for a few last pivots.
int batch_size_for(int ncol) {
  if (ncol <= kMaxBatchSize) return ncol;
  return divide_rounding_up(ncol, divide_rounding_up(ncol, kMaxBatchSize));
}

double* aligned_scratch(std::vector<double>& storage, std::size_t count) {
  constexpr std::size_t kSlack = kCacheLine / sizeof(double);
  if (storage.size() < count + kSlack) [[unlikely]] {
    storage.assign(count + count / 2 + kSlack, 0.0);
  }
  void* start = storage.data();
  std::size_t room = storage.size() * sizeof(double);
  return static_cast<double*>(std::align(kCacheLine, count * sizeof(double), start, room));
}

}  // namespace

ActiveFront::ActiveFront(const DenseMatrix& front, int ncol, bool fused, FrontWorkspace& workspace,
                         const FrontPivots& pivots)
    : front_(front), workspace_(workspace), pivots_(pivots), ncol_(ncol) {
  for (int i = 0; i < n(); ++i) pivots_.perm[i] = i;
  workspace.interchanges_.clear();
  if (fused || n() > kMaxTinyOrder) set_up_queue(fused);
}

void ActiveFront::set_up_queue(bool fused) {
  const int n = front_.n();
  kernels_ = &kernels_for(workspace_.instruction_set, fused);
  batch_size_ = batch_size_for(ncol_);
  const std::size_t groups = divide_rounding_up(n, kGroup);
  // An odd number of cache lines per group spreads one term over all sets of the cache.
  queue_.layout.group_stride = (std::min(ncol_, batch_size_ + kOvershoot) | 1) * kGroup;
  queue_.layout.padding = -n & (kGroup - 1);
  const std::size_t packed_size = groups * queue_.layout.group_stride;
  // The look-ahead needs a second queue.
  const std::size_t queues = workspace_.parallel ? 2 : 1;
  queue_.l = aligned_scratch(workspace_.packed_, 2 * queues * packed_size + groups * kGroup);
  queue_.w = queue_.l + packed_size;
  offloaded_.layout = queue_.layout;
  if (workspace_.parallel) {
    offloaded_.l = queue_.w + packed_size;
    offloaded_.w = offloaded_.l + packed_size;
  }
  row_copy_ = queue_.l + 2 * queues * packed_size + queue_.layout.padding;

  workspace_.pivots_applied_.assign(n, 0);
  pivots_applied_ = workspace_.pivots_applied_.data();
}

int ActiveFront::find_in_column(double magnitude) const {
  const double* column = front_.diagonal(k_);
  const int last = n() - 1 - k_;
  int i = 1;
  while (i < last && std::abs(column[i]) != magnitude) ++i;
  return k_ + i;
}

double ActiveFront::line_max(int x) {
  if (x == scanned_line_) return scanned_max_;
  settle(x);
  double largest = 0.0;
  if (is_behind(x)) {
    apply_queue_to_line(x);
    largest =
        std::max(std::abs(front_(x, k_)), kernels_->max_magnitude(row_copy_ + k_ + 1, x - k_ - 1));
  } else {
    // std::max passes over a NaN in the row, where the kernel above would return it.
    largest = std::max(largest, std::abs(front_(x, k_)));
    if (is_tiny()) {
      for (int j = k_ + 1; j < x; ++j) largest = std::max(largest, std::abs(front_(x, j)));
    } else if (x > k_ + 1) {
      for (int j = k_ + 1; j < x; ++j) {
        row_copy_[j] = front_(x, j);
        largest = std::max(largest, std::abs(row_copy_[j]));
      }
      copied_line_ = x;
    }
  }
  scanned_line_ = x;
  scanned_max_ = std::max(largest, column_max(x, x + 1));
  return scanned_max_;
}

LineEntry ActiveFront::largest_in_line(int x, int skipped) {
  settle(x);
  if (is_tiny()) return scalar_largest_in_line(x, skipped);
  copy_row(x);
  LineEntry largest{x, 0.0};
  // Each stretch of the line is scanned with the vector kernel, and searched only if it holds a
  // new largest magnitude. A NaN makes the kernel's answer useless, and the plain loop decides.
  const auto scan = [&](const double* values, int first_index, int count) {
    if (count <= 0) return;
    const double stretch_max = kernels_->max_magnitude(values, count);
    if (std::isnan(stretch_max)) {
      for (int i = 0; i < count; ++i) {
        if (std::abs(values[i]) > largest.magnitude)
          largest = {first_index + i, std::abs(values[i])};
      }
    } else if (stretch_max > largest.magnitude) {
      int i = 0;
      while (std::abs(values[i]) != stretch_max) ++i;
      largest = {first_index + i, stretch_max};
    }
  };
  // The crossing with `skipped` splits a stretch in two.
  const auto scan_around = [&](const double* values, int first_index, int end_index) {
    if (skipped >= first_index && skipped < end_index) {
      scan(values, first_index, skipped - first_index);
      scan(values + (skipped + 1 - first_index), skipped + 1, end_index - skipped - 1);
    } else {
      scan(values, first_index, end_index - first_index);
    }
  };
  if (k_ < x) scan_around(&front_(x, k_), k_, k_ + 1);
  scan_around(row_copy_ + k_ + 1, k_ + 1, x);
  scan_around(&front_(x, x) + 1, x + 1, n());
  return largest;
}

LineEntry ActiveFront::scalar_largest_in_line(int x, int skipped) const {
  LineEntry largest{x, 0.0};
  const auto consider = [&](int index, double value) {
    if (std::abs(value) > largest.magnitude && index != skipped) largest = {index, std::abs(value)};
  };
  for (int j = k_; j < x; ++j) consider(j, front_(x, j));
  const double* column = &front_(x, x);
  for (int i = x + 1; i < n(); ++i) consider(i, column[i - x]);
  return largest;
}

/// Brings line x up to date, with its row from column k + 1 on in `row_copy_`.
void ActiveFront::copy_row(int x) {
  if (x == copied_line_) return;
  if (is_behind(x)) return apply_queue_to_line(x);
  if (x <= k_ + 1) return;
  for (int j = k_ + 1; j < x; ++j) row_copy_[j] = front_(x, j);
  copied_line_ = x;
}

void ActiveFront::symmetric_interchange(int p, int q) {
  if (p == q) return;
  const int a = std::min(p, q);
  const int b = std::max(p, q);
  catch_up(a);
  catch_up(b);
  std::swap(pivots_.perm[a], pivots_.perm[b]);

  double* const column_a = front_.diagonal(a);
  double* const column_b = front_.diagonal(b);
  std::swap(column_a[0], column_b[0]);
  std::swap_ranges(column_b + 1, column_b + (n() - b), column_a + (b + 1 - a));
  for (int i = a + 1; i < b; ++i) std::swap(column_a[i - a], front_(b, i));
  for (int j = k_; j < a; ++j) std::swap(front_(a, j), front_(b, j));
  if (k_ > 0) workspace_.interchanges_.push_back({k_, a, b});
  scanned_line_ = kNoLine;
  copied_line_ = kNoLine;
}

void ActiveFront::eliminate_1x1() {
  const double d = front_(k_, k_);
  eliminate_single(d != 0 ? 1 / d : 1.0, d);
}

void ActiveFront::eliminate_without_update() {
  std::fill_n(front_.diagonal(k_) + 1, n() - k_ - 1, 0.0);
  eliminate_single(1.0, 0.0);
}

void ActiveFront::eliminate_single(double scale, double weight) {
  double& diagonal = front_(k_, k_);
  pivots_.d[k_] = diagonal;
  pivots_.offdiag[k_] = 0.0;
  const double largest = is_tiny() ? scalar_eliminate_single(front_, k_, scale, weight)
                                   : kernels_->pack_single(front_, queue_, k_, scale, weight);
  diagonal = 1.0;
  advance(1, largest);
}

void ActiveFront::eliminate_2x2(const PivotBlock& block) {
  pivots_.d[k_] = block.a11;
  pivots_.d[k_ + 1] = block.a22;
  pivots_.offdiag[k_] = block.a21;
  pivots_.offdiag[k_ + 1] = 0.0;
  const double largest = is_tiny() ? scalar_eliminate_pair(front_, k_, block)
                                   : kernels_->pack_pair(front_, queue_, k_, block);
  front_(k_, k_) = 1.0;
  front_(k_ + 1, k_) = 0.0;
  front_(k_ + 1, k_ + 1) = 1.0;
  advance(2, largest);
}

void ActiveFront::advance(int columns, double largest_multiplier) {
  largest_multiplier_ = std::max(largest_multiplier_, largest_multiplier);
  k_ += columns;
  settle(k_);
  scanned_line_ = kNoLine;
  copied_line_ = kNoLine;
  if (!is_tiny()) enqueue(columns);
}

/// Takes the columns that were just packed into the queue, and brings column k up to date.
void ActiveFront::enqueue(int columns) {
  queue_.opens_pair[queue_.size] = columns == 2;
  queue_.has_pairs |= columns == 2;
  queue_.size += columns;
  if (k_ == ncol_) return;

  const bool entered_group = queue_.layout.round_down(k_, kGroup) > k_ - columns;
  if (entered_group && queue_.size >= kMinTermsForGroup) prepare_next_group();
  if (const int first_term = first_owed_term(k_); first_term < queue_.size) {
    kernels_->update_block(front_, queue_, {k_, n()}, {k_, k_ + 1}, first_term);
  }
}

/// Applies a full queue. Otherwise lets the columns up to the end of k's group catch up together,
/// which reads the queue once for all of them.
void ActiveFront::prepare_next_group() {
  if (queue_.size >= batch_size_) return apply_queue_from(k_, true);
  const int begin = queue_.layout.round_down(k_, kGroup);
  const int end = begin + kGroup;
  if (end > ncol_) return;
  settle(end - 1);
  kernels_->update_block(front_, queue_, {k_, n()}, {k_, end}, 0);
  std::fill_n(queue_.l + queue_.layout.offset(begin), queue_.size * kGroup, 0.0);
  std::fill_n(queue_.w + queue_.layout.offset(begin), queue_.size * kGroup, 0.0);
  std::fill(pivots_applied_ + k_, pivots_applied_ + end, k_);
}

/// Leaves the row, from column k + 1 on, in `row_copy_` as well.
void ActiveFront::apply_queue_to_line(int x) {
  const int first_term = first_owed_term(x);
  if (const IndexRange row{k_ + 1, x}; row.begin < row.end) {
    for (int j = row.begin; j < row.end; ++j) row_copy_[j] = front_(x, j);
    kernels_->update_row(row_copy_, queue_, x, row, first_term);
    for (int j = row.begin; j < row.end; ++j) front_(x, j) = row_copy_[j];
    copied_line_ = x;
  }
  kernels_->update_block(front_, queue_, {x, n()}, {x, x + 1}, first_term);
  for (int term = first_term; term < queue_.size; ++term) {
    queue_.l[queue_.layout.offset(x) + term * kGroup] = 0.0;
    queue_.w[queue_.layout.offset(x) + term * kGroup] = 0.0;
  }
  pivots_applied_[x] = k_;
}

/// Applies the whole queue to the columns from the given one on, and empties it.
void ActiveFront::apply_queue_from(int first_column, bool may_look_ahead) {
  wait_for_others();
  const int order = n() - first_column;
  if (order <= kBandColumns) {
    kernels_->update_block(front_, queue_, {first_column, n()}, {first_column, n()}, 0);
  } else {
    // Counted from the last column, a band keeps its number as the front shrinks.
    const int bands = divide_rounding_up(order, kBandColumns);
    const auto update_band = [&](int band) {
      const int end = n() - band * kBandColumns;
      apply_queue_to_columns({std::max(end - kBandColumns, first_column), end});
    };
    const std::int64_t products = std::int64_t{order} * order / 2 * queue_.size;
    const int look_ahead_end = std::min(
        queue_.layout.round_down(first_column, kGroup) + batch_size_ + kLookAheadBeyondBatch,
        ncol_);
    if (may_look_ahead && looks_ahead(n(), workspace_) && products >= kMinParallelProducts &&
        n() - look_ahead_end > kBandColumns) {
      look_ahead_from(first_column, look_ahead_end);
    } else if (workspace_.parallel && products >= kMinParallelProducts) {
      share_out(bands, std::cref(update_band));
    } else {
      for (int band = 0; band < bands; ++band) update_band(band);
    }
  }
  queue_.size = 0;
  queue_.has_pairs = false;
}

/// Hands the application of the queue to the other threads, which update the columns up to `end`
/// first, a group at a time; then starts an empty queue in the other storage.
void ActiveFront::look_ahead_from(int first_column, int end) {
  std::swap(offloaded_.l, queue_.l);
  std::swap(offloaded_.w, queue_.w);
  offloaded_.size = queue_.size;
  offloaded_.has_pairs = queue_.has_pairs;
  std::copy_n(queue_.opens_pair, queue_.size, offloaded_.opens_pair);

  const int begin = offloaded_.layout.round_down(first_column, kGroup);
  const int groups = divide_rounding_up(end - begin, kGroup);
  const int bands = divide_rounding_up(n() - end, kBandColumns);
  const auto job = [this, first_column, begin, end, groups](int job) {
    if (job < groups) {
      const int column = std::max(begin + job * kGroup, first_column);
      kernels_->update_block(front_, offloaded_, {column, n()},
                             {column, std::min(begin + (job + 1) * kGroup, end)}, 0);
      return;
    }
    // Counted from the last column, as when nothing looks ahead.
    const int column_end = n() - (job - groups) * kBandColumns;
    const IndexRange columns{std::max(column_end - kBandColumns, end), column_end};
    const int height = kBandEntriesOfL / offloaded_.size / kBandColumns * kBandColumns;
    for (int row = columns.begin; row < n();) {
      const int rows_end = std::min(offloaded_.layout.round_down(row, kGroup) + height, n());
      kernels_->update_block(front_, offloaded_, {row, rows_end}, columns, 0);
      row = rows_end;
    }
  };
  look_ahead_begin_ = begin;
  look_ahead_end_ = end;
  ready_end_ = first_column;
  others_.start(groups, groups + bands, job);
  settle(first_column);
}

void ActiveFront::wait_for_others(int line) {
  if (look_ahead_end_ == kNoLookAhead) return;
  if (line < look_ahead_end_) {
    const int group = (line - look_ahead_begin_) / kGroup;
    others_.wait_for(group);
    ready_end_ = look_ahead_begin_ + (group + 1) * kGroup;
    return;
  }
  others_.finish();
  look_ahead_end_ = kNoLookAhead;
  ready_end_ = kNoLookAhead;
}

void ActiveFront::apply_queue_to_columns(IndexRange columns) const {
  const int height = kBandEntriesOfL / queue_.size / kBandColumns * kBandColumns;
  for (int begin = columns.begin; begin < n();) {
    const int end = std::min(queue_.layout.round_down(begin, kGroup) + height, n());
    kernels_->update_block(front_, queue_, {begin, end}, columns, 0);
    begin = end;
  }
}

void ActiveFront::finish() {
  // When columns were delayed, `advance` has brought the first of them up to date already.
  const int first_owing = k_ < ncol_ ? k_ + 1 : k_;
  wait_for_others();
  if (queue_.size > 0 && first_owing < n()) apply_queue_from(first_owing, false);
  interchange_eliminated_rows();
}

/// The interchanges reach L last, a column at a time: one by one, each would miss the cache in
/// every column.
void ActiveFront::interchange_eliminated_rows() const {
  const auto& interchanges = workspace_.interchanges_;
  auto later = interchanges.begin();
  for (int j = 0; later != interchanges.end(); ++j) {
    double* const column = front_.diagonal(j);
    for (auto it = later; it != interchanges.end(); ++it) {
      std::swap(column[it->a - j], column[it->b - j]);
    }
    while (later != interchanges.end() && later->eliminated <= j + 1) ++later;
  }
}

}  // namespace tivak
