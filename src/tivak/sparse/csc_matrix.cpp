/*
 * Builds, checks and reads symmetric matrices of which only the lower triangle is stored, by
 * columns. `CscMatrix::create` takes finished arrays and refuses those that break the layout,
 * while triplets go through `TripletAssembler`, which sorts them once, merges equal positions and
 * remembers the entry that each triplet adds to. Later calls of `assemble` then only sum values.
 * The readers rely on the order established here: rows strictly ascend in a column and none lies
 * above the diagonal, so a stored diagonal entry comes first.
 */
#include "tivak/sparse/csc_matrix.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "common/large_vector.hpp"
#include "tivak/sparse/buckets.hpp"

namespace tivak {
namespace {

constexpr int kMaxEntries = std::numeric_limits<int>::max();
constexpr std::string_view kUpperTriangle =
    "is upper-triangle; CscMatrix stores only the lower triangle (row >= col)";

Unexpected<TivakError> unequal_triplet_arrays() {
  return invalid_input("triplet arrays must have equal length");
}

// Equal lengths are checked first, because the last loop reads `cols[k]` for each row. Repeated
// positions pass, since the assembler sums them. For n = 0 any triplet is out of bounds.
Result<void> check_triplets(int n, std::span<const int> rows, std::span<const int> cols) {
  if (rows.size() != cols.size()) return unequal_triplet_arrays();
  if (n < 0) return invalid_input("negative order n={}", n);
  if (std::ssize(rows) > kMaxEntries) return invalid_input("too many triplets: {}", rows.size());
  for (int col : cols) {
    if (col < 0 || col >= n) return invalid_input("column index {} out of bounds for n={}", col, n);
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int row = rows[k];
    if (row < 0 || row >= n) return invalid_input("row index {} out of bounds for n={}", row, n);
    if (row < cols[k])
      return invalid_input("triplet {} ({}, {}) {}", k, row, cols[k], kUpperTriangle);
  }
  return {};
}

Result<void> check_column(const Pattern& pattern, int j) {
  const auto rows = pattern.column(j);
  for (int row : rows) {
    if (row < 0 || row >= pattern.n()) {
      return invalid_input("row index {} out of bounds in column {}", row, j);
    }
    if (row < j) return invalid_input("row index {} in column {} {}", row, j, kUpperTriangle);
  }
  // `greater_equal` also finds equal neighbours, so rows 1, 3, 3 are refused as well as 3, 1: a
  // column must not hold a row twice.
  const auto disorder = std::adjacent_find(rows.begin(), rows.end(), std::greater_equal{});
  if (disorder != rows.end()) {
    return invalid_input("row indices not sorted in column {} ({}>={})", j, disorder[0],
                         disorder[1]);
  }
  return {};
}

// Looking at the first entry is enough only because rows ascend and none is less than j.
bool has_diagonal(const Pattern& lower, int j) {
  return !lower.column(j).empty() && lower.column(j).front() == j;
}

/// The numbers of the triplets of each column, by ascending row.
Buckets sort_triplets(int n, std::span<const int> rows, std::span<const int> cols) {
  // Sorting by row and then, stably, by column leaves the rows ascending in each column. The
  // triplets (2,0), (1,0), (2,1), (1,0), numbered 0 to 3, come out of the first sort as 1, 3, 0, 2
  // and of the second as 1, 3, 0 for column 0 and 2 for column 1. Equal positions end up side by
  // side, in the order given.
  const Buckets by_row = sort_into_buckets(n, [&](auto put) {
    for (int k = 0; k < std::ssize(rows); ++k) put(rows[k], k);
  });
  return sort_into_buckets(n, [&](auto put) {
    for (int k : by_row.items) put(cols[k], k);
  });
}

}  // namespace

CscMatrix::CscMatrix(Pattern pattern, std::vector<double> values)
    : pattern_(std::make_shared<const Pattern>(std::move(pattern))), values_(std::move(values)) {}

Result<CscMatrix> CscMatrix::create(int n, std::vector<int> col_ptr, std::vector<int> row_idx,
                                    std::vector<double> values) {
  if (n < 0) return invalid_input("negative order n={}", n);
  // The length is settled before `back` and `front` are called, which need a vector that is not
  // empty. It is computed in 64 bits because n + 1 overflows for the largest int.
  if (const auto length = std::int64_t{n} + 1; std::ssize(col_ptr) != length) {
    return invalid_input("col_ptr length {} != n+1={}", col_ptr.size(), length);
  }
  if (row_idx.size() != values.size()) return invalid_input("row_idx and values length mismatch");
  // As `col_ptr` holds ints, this equality also keeps the number of entries within an int.
  if (col_ptr.back() != std::ssize(row_idx)) return invalid_input("col_ptr[n] != nnz");
  // Together with the last pointer being nnz, this puts the range of every column inside
  // `row_idx`, which `check_column` relies on when it reads the rows.
  if (col_ptr.front() != 0 || !std::is_sorted(col_ptr.begin(), col_ptr.end())) {
    return invalid_input("col_ptr must start at 0 and never decrease");
  }
  Pattern pattern{std::move(col_ptr), std::move(row_idx)};
  for (int j = 0; j < n; ++j) {
    if (auto checked = check_column(pattern, j); !checked) return Unexpected{checked.error()};
  }
  return CscMatrix(std::move(pattern), std::move(values));
}

Result<CscMatrix> CscMatrix::from_triplets(int n, std::span<const int> rows,
                                           std::span<const int> cols,
                                           std::span<const double> values) {
  // Checked here because `assemble` treats a wrong number of values as a broken requirement, and
  // not as an error to return.
  if (values.size() != rows.size()) return unequal_triplet_arrays();
  auto assembler = TripletAssembler::create(n, rows, cols);
  if (!assembler) return Unexpected{assembler.error()};
  // `assemble` returns a reference into the local assembler, so the result has to take a copy
  // before that is destroyed.
  return assembler->assemble(values);
}

std::vector<double> CscMatrix::diagonal() const {
  std::vector<double> entries(n(), 0.0);
  for (int j = 0; j < n(); ++j) {
    // A diagonal entry that is not stored reads as 0, the same as a stored zero.
    if (has_diagonal(*pattern_, j)) entries[j] = values_[pattern_->col_ptr[j]];
  }
  return entries;
}

std::int64_t CscMatrix::symmetric_nnz() const {
  // Every entry counts twice, and a diagonal one is then taken back once: 5 entries, 3 of them
  // diagonal, give 10 − 3 = 7. Twice an int may not fit an int, hence the 64 bits.
  std::int64_t count = 2 * std::int64_t{nnz()};
  for (int j = 0; j < n(); ++j) {
    if (has_diagonal(*pattern_, j)) --count;
  }
  return count;
}

Pattern CscMatrix::symmetric_pattern() const {
  // Mirroring can nearly double the entries, and the bucket offsets are ints, so the count is
  // checked before the sort.
  velkin::require(symmetric_nnz() <= kMaxEntries, "CscMatrix::symmetric_pattern: too many entries");
  // A column receives its rows above the diagonal, in order, before its own turn comes.
  Buckets columns = sort_into_buckets(n(), [this](auto put) {
    for_each_entry([&put](int row, int col, double) {
      put(col, row);
      if (row != col) put(row, col);
    });
  });
  return {std::move(columns.start), std::move(columns.items)};
}

std::vector<double> CscMatrix::to_dense() const {
  const std::size_t order = n();
  // The size is a `size_t` product, as 50,000² already exceeds an int. Column-major; only the
  // lower triangle is filled, and the entries above the diagonal stay 0.
  std::vector<double> dense(order * order, 0.0);
  for_each_entry([&](int row, int col, double value) { dense[col * order + row] = value; });
  return dense;
}

void CscMatrix::mul_vec(std::span<const double> x, std::span<double> y) const {
  const int order = n();
  velkin::require(std::ssize(x) >= order && std::ssize(y) >= order,
                  "CscMatrix::mul_vec: vectors of {} and {} entries for n={}", x.size(), y.size(),
                  order);
  const int* col_ptr = pattern_->col_ptr.data();
  const int* row_idx = pattern_->row_idx.data();
  // `y` is cleared before `x` is read, so the two must not overlap. Entries of `y` beyond the
  // order are left alone.
  std::fill_n(y.begin(), order, 0.0);
  for (int j = 0; j < order; ++j) {
    const double x_j = x[j];
    // Starts from what earlier columns have added to row j. For the matrix with rows (2, 1) and
    // (1, 3) and x = (1, 2), column 0 gives y[0] = 2 + 2 = 4 and puts 1 into y[1]; column 1 starts
    // from that 1 and ends at 1 + 6 = 7.
    double y_j = y[j];
    for (int k = col_ptr[j]; k < col_ptr[j + 1]; ++k) {
      // What this adds to y[j] for a diagonal entry is overwritten below, so it counts once.
      y[row_idx[k]] += values_[k] * x_j;
      y_j += values_[k] * x[row_idx[k]];
    }
    y[j] = y_j;
  }
}

TripletAssembler::TripletAssembler(CscMatrix matrix, std::vector<int> entry_of_triplet)
    : matrix_(std::move(matrix)), entry_of_triplet_(std::move(entry_of_triplet)) {}

Result<TripletAssembler> TripletAssembler::create(int n, std::span<const int> rows,
                                                  std::span<const int> cols) {
  if (auto checked = check_triplets(n, rows, cols); !checked) return Unexpected{checked.error()};
  const Buckets triplets = sort_triplets(n, rows, cols);

  Pattern pattern;
  velkin::reserve_large(pattern.col_ptr, triplets.start.size());
  velkin::reserve_large(pattern.row_idx, rows.size());
  std::vector<int> entry_of_triplet = velkin::filled_large(rows.size(), 0);
  for (int j = 0; j < n; ++j) {
    // Reset for each column, to a value that is no row: otherwise a column that begins with the
    // row the last one ended with would lose that entry.
    int previous_row = -1;
    for (int k : triplets[j]) {
      // Only a new row makes an entry; a repeat maps to the one just made. The four triplets
      // traced in `sort_triplets` give rows 1, 2 in column 0 and 2 in column 1, and
      // `entry_of_triplet` = 1, 0, 2, 0.
      if (rows[k] != previous_row) pattern.row_idx.push_back(rows[k]);
      previous_row = rows[k];
      entry_of_triplet[k] = pattern.nnz() - 1;
    }
    pattern.col_ptr.push_back(pattern.nnz());
  }
  std::vector<double> zeros = velkin::filled_large(pattern.nnz(), 0.0);
  return TripletAssembler(CscMatrix(std::move(pattern), std::move(zeros)),
                          std::move(entry_of_triplet));
}

const CscMatrix& TripletAssembler::assemble(std::span<const double> values) {
  velkin::require(values.size() == entry_of_triplet_.size(),
                  "TripletAssembler::assemble: {} values for {} triplets", values.size(),
                  entry_of_triplet_.size());
  const std::span<double> sums = matrix_.values();
  // The matrix still holds the sums of the previous call. The reference returned is to that same
  // matrix, so the next call changes what earlier callers see through it.
  std::fill(sums.begin(), sums.end(), 0.0);
  for (std::size_t k = 0; k < values.size(); ++k) sums[entry_of_triplet_[k]] += values[k];
  return matrix_;
}

}  // namespace tivak
