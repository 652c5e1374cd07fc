/*
 * Compresses random triplets into sparse rows and compares them with a dense matrix that sums the
 * same triplets. Index offset, triangular or full storage and the number of triplets vary, while
 * one converter per format takes on successive structures. Malformed patterns have to be refused
 * with a message.
 */
#include "linalg/triplet_to_csr.hpp"

#include "support/dense_algebra.hpp"

namespace velkin::test {
namespace {

/// The entries that the compressed arrays hold. Columns must ascend.
FullMatrix expanded(const TripletToCsrConverter& csr, const Values& values) {
  FullMatrix result(csr.dim(), csr.dim());
  for (int row = 0; row < csr.dim(); ++row) {
    int previous = -1;
    for (int p = csr.row_start()[row]; p < csr.row_start()[row + 1]; ++p) {
      const int col = csr.col_index()[p - csr.offset()] - csr.offset();
      // Strict ascent also shows that equal positions were merged, so the assignment below cannot
      // overwrite an earlier entry of the row.
      EXPECT_GT(col, std::exchange(previous, col));
      result(row, col) = values[p - csr.offset()];
    }
  }
  return result;
}

TEST(TripletToCsr, EveryFormatHoldsTheSumsInTripletOrder) {
  constexpr int kDim = 6;
  std::mt19937 rng(6);
  for (int format = 0; format < 4; ++format) {
    TripletToCsrConverter csr(format % 2, format >= 2);
    // Sixty triplets on 36 positions must repeat some; 0 and 5 then require the converter to drop
    // its larger structure.
    for (const int count : {60, 0, 5}) {
      const auto irows = random_indices(rng, count, kDim);
      const auto jcols = random_indices(rng, count, kDim);
      const Values values = random_values(rng, count);
      FullMatrix expected(kDim, kDim);
      expected.add_triplets(irows, jcols, values, true);
      // Triangular storage keeps columns from the diagonal on, so in row 2 the expected columns 0
      // and 1 are cleared.
      for (int row = 0; row < kDim && !csr.full_storage(); ++row)
        std::fill_n(expected.rows[row].begin(), row, 0.0);

      Values compressed(csr.initialize_structure(kDim, irows, jcols));
      csr.convert_values(values, compressed);
      EXPECT_EQ(expanded(csr, compressed).rows, expected.rows);
    }
  }
}

TEST(TripletToCsr, RefusesWhatIsNoPattern) {
  const auto convert = [](int dim, std::vector<int> irows, std::vector<int> jcols) {
    return [=] { TripletToCsrConverter(0, false).initialize_structure(dim, irows, jcols); };
  };
  EXPECT_THAT(convert(2, {1, 2}, {1}), fails_with("length mismatch"));
  // Indices count from 1, so 3 and 0 both miss a dimension of 2.
  EXPECT_THAT(convert(2, {3}, {1}), fails_with("outside"));
  EXPECT_THAT(convert(2, {1}, {0}), fails_with("outside"));
  EXPECT_THAT(convert(0, {1}, {1}), fails_with("dim > 0"));
  EXPECT_THAT(convert(-1, {}, {}), fails_with("dim > 0"));
}

}  // namespace
}  // namespace velkin::test
