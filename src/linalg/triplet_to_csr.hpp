#pragma once

#include <span>
#include <vector>

namespace velkin {

/// Turns the 1-based triplets of a symmetric matrix (in either triangle, repeats adding up) into
/// compressed rows with ascending columns, and then moves any number of value sets into that order.
class TripletToCsrConverter {
 public:
  /// `offset` (0 or 1) is the index base of the result. Without `full_storage` it holds the upper
  /// triangle by rows, which is the lower triangle by columns.
  TripletToCsrConverter(int offset, bool full_storage);

  /// Converts a pattern and returns the number of compressed entries.
  int initialize_structure(int dim, std::span<const int> irows, std::span<const int> jcols);

  /// Values at one position are summed in triplet order.
  void convert_values(std::span<const double> triplet, std::span<double> compressed) const;

  [[nodiscard]] std::span<const int> row_start() const { return row_start_; }
  [[nodiscard]] std::span<const int> col_index() const { return col_index_; }
  /// For each compressed entry, the first triplet at its position. The three maps are 0-based.
  [[nodiscard]] std::span<const int> first_triplet_pos() const { return first_triplet_pos_; }
  /// The further triplets, and the compressed entry that each is added to.
  [[nodiscard]] std::span<const int> dup_triplet_pos() const { return dup_triplet_pos_; }
  [[nodiscard]] std::span<const int> dup_compressed_pos() const { return dup_compressed_pos_; }

  [[nodiscard]] int offset() const { return offset_; }
  [[nodiscard]] bool full_storage() const { return full_storage_; }
  [[nodiscard]] bool initialized() const { return !row_start_.empty(); }
  [[nodiscard]] int dim() const { return dim_; }
  [[nodiscard]] int nnz_triplet() const { return nnz_triplet_; }
  [[nodiscard]] int nnz_compressed() const { return static_cast<int>(col_index_.size()); }
  [[nodiscard]] int num_duplicates() const { return static_cast<int>(dup_triplet_pos_.size()); }

 private:
  void compress_upper_triangle(std::span<const int> irows, std::span<const int> jcols);
  void mirror_upper_triangle();

  int offset_;
  bool full_storage_;
  int dim_ = 0;
  int nnz_triplet_ = 0;
  std::vector<int> row_start_;
  std::vector<int> col_index_;
  std::vector<int> first_triplet_pos_;
  std::vector<int> dup_triplet_pos_;
  std::vector<int> dup_compressed_pos_;
};

}  // namespace velkin
