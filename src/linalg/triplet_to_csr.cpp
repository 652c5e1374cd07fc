/*
 * Builds the compressed rows of a symmetric matrix from its triplets, together with the maps that
 * carry values into them. The triplets are folded into the upper triangle, sorted and merged, and
 * for full storage the result is then mirrored below the diagonal. Both steps work with 0-based
 * indices, and the offset is added at the end. Value conversion reads just the maps, so it can be
 * repeated for new values without sorting again.
 */
#include "linalg/triplet_to_csr.hpp"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

#include "common/error.hpp"

namespace velkin {
namespace {

// One input entry folded into the upper triangle; `triplet` is its 0-based place in the input
// arrays.
struct UpperEntry {
  int row;  ///< 0-based, at most `col`.
  int col;
  int triplet;
};

std::vector<UpperEntry> sorted_upper_entries(int dim, std::span<const int> irows,
                                             std::span<const int> jcols) {
  std::vector<UpperEntry> entries;
  entries.reserve(irows.size());
  for (int p = 0; p < std::ssize(irows); ++p) {
    // Entries (3, 1) and (1, 3) both become row 0, column 2, so the two count as repeats and add
    // up. With the smaller index in `row`, two comparisons are enough to check both bounds.
    const auto [row, col] = std::minmax(irows[p], jcols[p]);
    require(1 <= row && col <= dim, "TripletToCsrConverter: entry ({}, {}) is outside 1..{}",
            irows[p], jcols[p], dim);
    entries.push_back({row - 1, col - 1, p});
  }
  // The triplet index breaks ties because `std::sort` is not stable. Repeats thus stay in triplet
  // order, which fixes the order of summation.
  std::sort(entries.begin(), entries.end(), [](const UpperEntry& a, const UpperEntry& b) {
    return std::tie(a.row, a.col, a.triplet) < std::tie(b.row, b.col, b.triplet);
  });
  return entries;
}

}  // namespace

TripletToCsrConverter::TripletToCsrConverter(int offset, bool full_storage)
    : offset_(offset), full_storage_(full_storage) {
  require(offset == 0 || offset == 1, "TripletToCsrConverter: offset {} is not 0 or 1", offset);
}

int TripletToCsrConverter::initialize_structure(int dim, std::span<const int> irows,
                                                std::span<const int> jcols) {
  require(irows.size() == jcols.size(),
          "TripletToCsrConverter: irows/jcols length mismatch ({} and {})", irows.size(),
          jcols.size());
  require(dim > 0 || (dim == 0 && irows.empty()), "assertion failed: dim > 0");

  // The work is done on a separate object, so an exception leaves the structure held so far
  // untouched.
  TripletToCsrConverter fresh(offset_, full_storage_);
  fresh.dim_ = dim;
  fresh.nnz_triplet_ = static_cast<int>(irows.size());
  fresh.compress_upper_triangle(irows, jcols);
  if (full_storage_) fresh.mirror_upper_triangle();
  for (int& start : fresh.row_start_) start += offset_;
  for (int& col : fresh.col_index_) col += offset_;
  *this = std::move(fresh);
  return nnz_compressed();
}

void TripletToCsrConverter::compress_upper_triangle(std::span<const int> irows,
                                                    std::span<const int> jcols) {
  // Entries of row r are counted in slot r + 1, so that the running sum below turns counts into
  // starts: counts 2, 0, 1 give 0, 2, 2, 3.
  row_start_.assign(dim_ + std::size_t{1}, 0);
  int last_row = -1;
  for (const auto& [row, col, triplet] : sorted_upper_entries(dim_, irows, jcols)) {
    // Sorting has made repeats adjacent, so comparing with the last stored entry finds them. While
    // nothing is stored, `last_row` is -1 and `back()` is not evaluated.
    if (row == last_row && col == col_index_.back()) {
      dup_triplet_pos_.push_back(triplet);
      dup_compressed_pos_.push_back(nnz_compressed() - 1);
      continue;
    }
    last_row = row;
    ++row_start_[row + 1];
    col_index_.push_back(col);
    first_triplet_pos_.push_back(triplet);
  }
  std::partial_sum(row_start_.begin(), row_start_.end(), row_start_.begin());
}

void TripletToCsrConverter::mirror_upper_triangle() {
  // The arrays are rebuilt in place, so the upper triangle has to be read from a copy.
  const TripletToCsrConverter upper = *this;
  const auto for_each_upper_entry = [&upper](auto visit) {
    for (int row = 0; row < upper.dim_; ++row) {
      for (int p = upper.row_start_[row]; p < upper.row_start_[row + 1]; ++p) {
        visit(row, upper.col_index_[p], p);
      }
    }
  };

  std::fill(row_start_.begin(), row_start_.end(), 0);
  for_each_upper_entry([this](int row, int col, int) {
    ++row_start_[row + 1];
    // A diagonal entry is its own mirror image and must be counted once.
    if (col != row) ++row_start_[col + 1];
  });
  std::partial_sum(row_start_.begin(), row_start_.end(), row_start_.begin());
  col_index_.resize(row_start_.back());
  first_triplet_pos_.resize(row_start_.back());
  dup_triplet_pos_.clear();
  dup_compressed_pos_.clear();

  // Rows are visited from the top, so each receives its mirrored entries first, in column order.
  std::vector<int> cursor = row_start_;
  // The upper duplicates are ordered by compressed position, so one index moving forward meets
  // them all during a single pass.
  int dup = 0;
  for_each_upper_entry([&](int row, int col, int p) {
    const int here = cursor[row]++;
    // With upper entries (0,0), (0,1), (1,1) the rows start at 0 and 2; entry (0,1) goes to
    // position 1 and its mirror to position 2.
    const int mirror = col == row ? here : cursor[col]++;
    col_index_[here] = col;
    col_index_[mirror] = row;
    first_triplet_pos_[here] = first_triplet_pos_[mirror] = upper.first_triplet_pos_[p];
    for (; dup < upper.num_duplicates() && upper.dup_compressed_pos_[dup] == p; ++dup) {
      dup_compressed_pos_.push_back(here);
      if (mirror != here) dup_compressed_pos_.push_back(mirror);
      // The resize appends the triplet index once or twice, to match the positions just added.
      dup_triplet_pos_.resize(dup_compressed_pos_.size(), upper.dup_triplet_pos_[dup]);
    }
  });
}

void TripletToCsrConverter::convert_values(std::span<const double> triplet,
                                           std::span<double> compressed) const {
  require(std::ssize(triplet) >= nnz_triplet_ && std::ssize(compressed) >= nnz_compressed(),
          "TripletToCsrConverter: a value array is shorter than its pattern");
  // Assigning the first triplets overwrites old contents, so the caller need not clear the array.
  // This loop must finish before the duplicates are added.
  for (int p = 0; p < nnz_compressed(); ++p) compressed[p] = triplet[first_triplet_pos_[p]];
  for (int k = 0; k < num_duplicates(); ++k)
    compressed[dup_compressed_pos_[k]] += triplet[dup_triplet_pos_[k]];
}

}  // namespace velkin
