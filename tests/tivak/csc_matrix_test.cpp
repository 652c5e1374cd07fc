/*
 * Checks how a symmetric matrix is built from triplets or from compressed columns, with only its
 * lower triangle stored, and how it is then read back, multiplied and reassembled. The refusal
 * tests also pin down which fault is named when the input has several.
 */
#include "tivak/sparse/csc_matrix.hpp"

#include <gmock/gmock.h>

#include "support/sparse_matrices.hpp"

namespace tivak::test {
namespace {

using testing::ElementsAre;
using Indices = std::vector<int>;

TEST(CscMatrix, SortsTripletsAndSumsDuplicatesInInputOrder) {
  // In any other order the 1 would survive the cancellation.
  const CscMatrix matrix =
      *CscMatrix::from_triplets(3, Indices{2, 1, 2, 0, 2, 2}, Indices{0, 1, 0, 0, 0, 1},
                                Values{1.0, 5.0, 1e17, 4.0, -1e17, 7.0});
  // Row 2 of column 0 stays in the pattern although its value cancelled to zero, so the structure
  // does not depend on the values.
  EXPECT_EQ(matrix.pattern(), (Pattern{{0, 2, 4, 4}, {0, 2, 1, 2}}));
  // Column by column, with the upper triangle left at zero.
  EXPECT_EQ(matrix.to_dense(), (Values{4, 0, 0, 0, 5, 7, 0, 0, 0}));
  EXPECT_EQ(matrix.symmetric_pattern(), (Pattern{{0, 2, 4, 6}, {0, 2, 1, 2, 0, 1}}));
  EXPECT_THAT(CscMatrix::from_triplets(0, {}, {}, {})->pattern().col_ptr, ElementsAre(0));
}

TEST(CscMatrix, AssemblerForgetsTheEarlierValues) {
  // Entry (1, 0) is given twice. The second call yields 10 + 30 = 40; with the first call's values
  // left in place it would be 44.
  TripletAssembler assembler = *TripletAssembler::create(2, Indices{1, 0, 1}, Indices{0, 0, 0});
  assembler.assemble(Values{1, 2, 3});
  EXPECT_EQ(assembler.assemble(Values{10, 20, 30}).to_dense(), (Values{20, 40, 0, 0}));
}

TEST(CscMatrix, ProductUsesBothTrianglesAndTheDiagonalOnce) {
  std::mt19937 rng(1);
  const CscMatrix matrix = random_symmetric(30, 6, 0.5, 1);
  const Values x = random_values(rng, 30);
  // Starts as NaN, so a product that added to y instead of overwriting it would be noticed.
  Values y(30, velkin::kNaN);
  matrix.mul_vec(x, y);
  EXPECT_THAT(y, velkin::test::all_near(full(matrix) * x));
  EXPECT_THROW(matrix.mul_vec(Values(29), y), velkin::InternalError);
}

TEST(CscMatrix, RefusesBadInputWithItsFirstFault) {
  const std::string upper =
      "is upper-triangle; CscMatrix stores only the lower triangle (row >= col)";
  const auto triplets = [](const Indices& rows, const Indices& cols) {
    return refusal(CscMatrix::from_triplets(3, rows, cols, Values(2)));
  };
  EXPECT_EQ(triplets({0, 1}, {0}), "triplet arrays must have equal length");
  // Triplet 0 already lies above the diagonal, yet the column is named: all column indices are
  // checked before any row.
  EXPECT_EQ(triplets({0, 1}, {1, 3}), "column index 3 out of bounds for n=3");
  EXPECT_EQ(triplets({0, -1}, {0, 0}), "row index -1 out of bounds for n=3");
  // Rows and triangle are checked together, triplet by triplet, so triplet 0 is named ahead of the
  // row index 9 in triplet 1.
  EXPECT_EQ(triplets({0, 9}, {1, 0}), "triplet 0 (0, 1) " + upper);

  const auto arrays = [](const Indices& col_ptr, const Indices& rows) {
    return refusal(CscMatrix::create(2, col_ptr, rows, Values(2)));
  };
  EXPECT_EQ(arrays({0, 2}, {0, 1}), "col_ptr length 2 != n+1=3");
  EXPECT_EQ(arrays({0, 1, 1}, {0}), "row_idx and values length mismatch");
  EXPECT_EQ(arrays({0, 1, 1}, {0, 1}), "col_ptr[n] != nnz");
  // All three end at 2 and pass the count check; only their start or their interior is wrong.
  for (const Indices& col_ptr : {Indices{0, 5, 2}, {0, -1, 2}, {1, 1, 2}}) {
    EXPECT_EQ(arrays(col_ptr, {0, 1}), "col_ptr must start at 0 and never decrease");
  }
  EXPECT_EQ(arrays({0, 1, 2}, {0, 2}), "row index 2 out of bounds in column 1");
  EXPECT_EQ(arrays({0, 1, 2}, {0, 0}), "row index 0 in column 1 " + upper);
  // Row indices must strictly increase, so a duplicate counts as unsorted.
  EXPECT_EQ(arrays({0, 2, 2}, {1, 1}), "row indices not sorted in column 0 (1>=1)");
}

}  // namespace
}  // namespace tivak::test
