/*
 * Compares matrix classes with plain dense arrays that hold the same entries. Builder functions
 * return a Case that pairs the two, every_kind collects the cases, and shared checks run products,
 * fused operations and maxima on both sides. The other tests cover cached validity, refused
 * arguments, Cholesky factors and columns shared between matrices. Each test that needs random
 * numbers seeds its own generator, so adding a draw changes the numbers that follow it in that
 * test.
 */
#include "common/numeric.hpp"
#include "forms.hpp"
#include "linalg/compound_matrix.hpp"
#include "linalg/debug_text.hpp"
#include "linalg/dense_matrix.hpp"
#include "linalg/diag_matrix.hpp"
#include "linalg/expansion_matrix.hpp"
#include "linalg/identity_matrix.hpp"
#include "linalg/low_rank_update_sym_matrix.hpp"
#include "linalg/triplet_matrix.hpp"

namespace velkin::test {
namespace {

using std::make_shared;
using testing::ElementsAre;

/// A matrix, the same as a dense array, and the kinds of vector that it is tried on.
struct Case {
  MatrixPtr matrix;
  // The expected values; every builder has to keep it in step with the matrix.
  FullMatrix full;
  // Whether vectors as long as a column, one entry per row, are compound; the next flag says the
  // same of vectors with one entry per column.
  bool compound_rows = false;
  bool compound_cols = false;
};

/// Positions are distinct, so that the maxima are those of the dense array.
Case general(std::mt19937& rng, int n_rows, int n_cols) {
  // Indices count from 1. The four positions differ as long as both dimensions are at least 2.
  const auto space = GenTMatrixSpace::create(n_rows, n_cols, {n_rows, 1, 1, 2}, {1, 1, n_cols, 2});
  const auto matrix = make_shared<GenTMatrix>(space, random_values(rng, 4));
  FullMatrix full(n_rows, n_cols);
  full.add_triplets(matrix->irows(), matrix->jcols(), matrix->values(), false);
  return {matrix, full};
}

// The entries lie in both triangles, (3,1) below the diagonal and (2,3) above it. The final true
// in add_triplets mirrors them in the dense array.
Case symmetric(std::mt19937& rng) {
  const auto matrix = make_shared<SymTMatrix>(
      SymTMatrixSpace::create(4, {1, 3, 2, 3}, {1, 1, 3, 3}), random_values(rng, 4));
  FullMatrix full(4, 4);
  full.add_triplets(matrix->irows(), matrix->jcols(), matrix->values(), true);
  return {matrix, full};
}

Case expansion() {
  FullMatrix full(5, 3);
  // The expansion indices 4, 1, 5 count from 1, so columns 0, 1 and 2 have their ones in rows 3, 0
  // and 4.
  full(3, 0) = full(0, 1) = full(4, 2) = 1;
  return {make_shared<ExpansionMatrix>(ExpansionMatrixSpace::create(5, 3, std::vector{4, 1, 5}, 1)),
          full};
}

/// Three block columns, or one that takes dense vectors.
Case grid(std::mt19937& rng, bool one_column) {
  // Either corner is 5 × 3 and so fits the last block row.
  const Case corner = one_column ? expansion() : general(rng, 5, 3);
  const int last = one_column ? 0 : 2;
  const auto matrix = make_shared<CompoundMatrix>(
      CompoundMatrixSpace{{1, 0, 5}, one_column ? std::vector{3} : std::vector{1, 0, 3}});
  FullMatrix full(6, matrix->n_cols());
  matrix->set_comp(2, last, corner.matrix);
  // The block rows have 1, 0 and 5 rows, so the last one starts at row 1. The corner starts at
  // column 1 behind the first block column, or at 0 if it is alone.
  full.add_block(1, one_column ? 0 : 1, 1, corner.full);
  if (!one_column) {
    matrix->set_comp(0, 0, make_shared<IdentityMatrix>(1, -3));
    // Here the index counts from 0: row 2 of the block is row 3 of the whole.
    matrix->set_comp(2, 0, make_shared<ExpansionMatrix>(5, std::vector{2}));
    full(0, 0) = -3;
    full(3, 0) = 1;
  }
  return {matrix, full, true, !one_column};
}

/// The columns of a random matrix, and that matrix.
std::pair<MultiVectorMatrixPtr, FullMatrix> columns(std::mt19937& rng, int n_rows, int n_cols) {
  // Built transposed, so that each column is one contiguous row that can be filled and turned into
  // a vector together.
  FullMatrix transposed(n_cols, n_rows);
  std::vector<VectorPtr> cols;
  for (Values& column : transposed.rows)
    cols.push_back(vector_of(column = random_values(rng, n_rows)));
  return {make_shared<MultiVectorMatrix>(DenseVectorSpace::create(n_rows), cols),
          transposed.transposed()};
}

Case low_rank(std::mt19937& rng, bool projected, bool reduced_diag) {
  // Without a projection the matrix pointer is null and the dense side uses the identity, so the
  // formulas below serve both cases.
  const Case p = projected ? expansion() : Case{nullptr, diagonal_matrix(Values(5, 1.0))};
  // V and U live in the space that P maps from: 3 entries per column with the projection, 5
  // without.
  const auto [v, full_v] = columns(rng, p.full.n_cols, 4);
  const auto [u, full_u] = columns(rng, p.full.n_cols, 1);
  // A reduced diagonal is projected along with V and U and so has 3 entries; a full one has 5.
  const Values d = random_values(rng, reduced_diag ? 3 : 5);
  const auto matrix =
      make_shared<LowRankUpdateSymMatrix>(LowRankUpdateSymMatrixSpace{5, p.matrix, reduced_diag});
  matrix->set_d(vector_of(d));
  matrix->set_v(v);
  matrix->set_u(u);

  // The dense value is D + PVVᵀPᵀ − PUUᵀPᵀ, with PDPᵀ in place of D if the diagonal is reduced.
  FullMatrix full =
      reduced_diag ? p.full * diagonal_matrix(d) * p.full.transposed() : diagonal_matrix(d);
  full.add_block(0, 0, 1, p.full * full_v * (p.full * full_v).transposed());
  full.add_block(0, 0, -1, p.full * full_u * (p.full * full_u).transposed());
  return {matrix, full};
}

// A reduced diagonal without a projection is left out: its 3 entries could not fill a 5 × 5
// matrix.
std::vector<Case> every_kind(std::mt19937& rng) {
  return {
      general(rng, 4, 3),
      symmetric(rng),
      expansion(),
      {make_shared<DiagMatrix>(vector_of({-3, 0.5, 2})), diagonal_matrix({-3, 0.5, 2})},
      {make_shared<IdentityMatrix>(3, -2), diagonal_matrix({-2, -2, -2})},
      grid(rng, false),
      grid(rng, true),
      low_rank(rng, false, false),
      low_rank(rng, true, false),
      low_rank(rng, true, true),
  };
}

// Checks 1.5·A·x + beta·y and its transposed form. Bits 0 and 1 of `forms` choose which inputs
// have all entries equal.
void expect_products(const Case& c, std::mt19937& rng, int forms) {
  const Values short_values = values_in_form(rng, c.full.n_cols, forms, 0);
  const Values long_values = values_in_form(rng, c.full.n_rows(), forms, 1);
  for (const double beta : {0.0, 1.0, -0.5}) {
    const auto updated = [beta](Values product, const Values& old) {
      for (std::size_t i = 0; i < old.size(); ++i) product[i] = 1.5 * product[i] + beta * old[i];
      return all_near(product);
    };
    const auto target = [beta](const Values& old, bool compound) {
      // With beta = 0 the target starts as NaN. Since 0 · NaN is NaN, only code that overwrites
      // the target without reading it passes.
      return vector_of(beta == 0 ? Values(old.size(), kNaN) : old, compound);
    };
    const auto y = target(long_values, c.compound_rows);
    c.matrix->mult_vector(1.5, *vector_of(short_values, c.compound_cols), beta, *y);
    EXPECT_THAT(read_flat(*y), updated(c.full * short_values, long_values));

    const auto x = target(short_values, c.compound_cols);
    c.matrix->trans_mult_vector(1.5, *vector_of(long_values, c.compound_rows), beta, *x);
    EXPECT_THAT(read_flat(*x), updated(c.full.transposed() * long_values, short_values));
  }
}

void expect_fused_operations(const Case& c, std::mt19937& rng, int forms) {
  const int n = c.full.n_cols;
  // Entries of s are divisors, so they are drawn from 0.5 to 2, away from zero.
  const Values s = values_in_form(rng, n, forms, 0, 0.5);
  const Values z = values_in_form(rng, n, forms, 1);
  const Values r = values_in_form(rng, n, forms, 2);
  const Values d = values_in_form(rng, c.full.n_rows(), forms, 3);
  const auto col_vector = [&](const Values& values) { return vector_of(values, c.compound_cols); };

  Values quotient(n);
  Values update = c.full.transposed() * d;
  for (int j = 0; j < n; ++j) {
    quotient[j] = -2 * z[j] / s[j];
    // Each entry is (r − 2·z·(Aᵀd)) / s. With r = 1, z = 0.5, (Aᵀd) = 3 and s = 2 it is (1 − 3) /
    // 2 = −1.
    update[j] = (r[j] - 2 * z[j] * update[j]) / s[j];
  }
  Values sum = c.full * quotient;
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += d[i];

  const auto large = vector_of(d, c.compound_rows);
  const auto small = blank(n, c.compound_cols);
  // This must run first: it reads d from `large`, which add_mult_quotient then updates in place.
  // `small` starts uninitialised, so each of its entries has to be written.
  c.matrix->trans_mult_quotient_update(-2, *col_vector(s), *col_vector(r), *col_vector(z), *large,
                                       *small);
  EXPECT_THAT(read_flat(*small), all_near(update));
  c.matrix->add_mult_quotient(-2, *col_vector(s), *col_vector(z), *large);
  EXPECT_THAT(read_flat(*large), all_near(sum));
}

TEST(Matrix, EveryKindMultipliesLikeItsDenseArray) {
  std::mt19937 rng(2);
  std::vector<Case> cases = every_kind(rng);
  // Triplet matrices are tried again with compound columns, then with both sides compound. The
  // loop variable is a copy, so the flags build up from one push to the next.
  for (Case triplets : {general(rng, 4, 3), symmetric(rng)}) {
    triplets.compound_cols = true;
    cases.push_back(triplets);
    triplets.compound_rows = true;
    cases.push_back(triplets);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(debug_text(*c.matrix));
    EXPECT_TRUE(c.matrix->has_valid_numbers());
    // The four bits cover s, z, r and d. The plain products use only the lowest two, so each of
    // their combinations is repeated with fresh numbers.
    for (int forms = 0; forms < 16; ++forms) {
      expect_products(c, rng, forms);
      expect_fused_operations(c, rng, forms);
    }
  }
}

// The floor is where each maximum starts, so a row of smaller entries yields the floor itself.
Values row_maxima(const FullMatrix& a, double floor) {
  Values maxima(a.n_rows(), floor);
  for (int i = 0; i < a.n_rows(); ++i) {
    for (const double entry : a.rows[i]) maxima[i] = std::max(maxima[i], std::abs(entry));
  }
  return maxima;
}

TEST(Matrix, MaximaAreThoseOfTheDenseArray) {
  std::mt19937 rng(3);
  for (const Case& c : every_kind(rng)) {
    SCOPED_TRACE(debug_text(*c.matrix));
    for (const bool init : {true, false}) {
      const auto rows = vector_of(Values(c.full.n_rows(), 0.7), c.compound_rows);
      const auto cols = vector_of(Values(c.full.n_cols, 0.7), c.compound_cols);
      // This kind has no maxima and must say so; the comparison is skipped for it.
      if (c.matrix->as<LowRankUpdateSymMatrix>()) {
        EXPECT_THAT([&] { c.matrix->compute_col_amax(*cols, init); },
                    fails_with("not implemented"));
        continue;
      }
      c.matrix->compute_row_amax(*rows, init);
      c.matrix->compute_col_amax(*cols, init);
      // With init the 0.7 already in the vectors is discarded; without it 0.7 takes part in the
      // maximum. SymTMatrix is expected to start from zero either way.
      const double floor = init || c.matrix->as<SymTMatrix>() ? 0.0 : 0.7;
      // Compared exactly, since taking maxima involves no rounding.
      EXPECT_EQ(read_flat(*rows), row_maxima(c.full, floor));
      EXPECT_EQ(read_flat(*cols), row_maxima(c.full.transposed(), floor));
    }
  }
}

TEST(Matrix, ValidityFollowsEachChange) {
  const VectorPtr good = vector_of({1, 2});
  const VectorPtr bad = vector_of({1, kNaN});

  GenTMatrix triplets(GenTMatrixSpace::create(1, 1, {1, 1}, {1, 1}));
  EXPECT_TRUE(triplets.has_valid_numbers());
  // Validity was asked for just before, so a remembered answer must not outlive a write through
  // values_mut().
  triplets.values_mut()[1] = kInfinity;
  EXPECT_FALSE(triplets.has_valid_numbers());

  DiagMatrix diag(good);
  EXPECT_TRUE(diag.has_valid_numbers());
  diag.set_diag(bad);
  EXPECT_FALSE(diag.has_valid_numbers());

  CompoundMatrix blocks({{2}, {2}});
  EXPECT_TRUE(blocks.has_valid_numbers());
  EXPECT_FALSE(blocks.diagonal());
  blocks.set_comp(0, 0, make_shared<DiagMatrix>(bad));
  EXPECT_FALSE(blocks.has_valid_numbers());
  // Being diagonal depends on the blocks and not on their numbers, so a NaN does not matter here.
  EXPECT_TRUE(blocks.diagonal());

  LowRankUpdateSymMatrix w({2});
  EXPECT_THAT([&] { (void)w.has_valid_numbers(); }, fails_with("diagonal D not set"));
  w.set_d(good);
  // A null column stands for one that was never set and makes the matrix invalid, just like a NaN.
  for (const VectorPtr& column : {good, bad, VectorPtr()}) {
    w.set_u(make_shared<MultiVectorMatrix>(DenseVectorSpace::create(2), std::vector{column}));
    EXPECT_EQ(w.has_valid_numbers(), column == good);
  }
}

TEST(Matrix, BadShapesAndIndicesAreRefused) {
  EXPECT_THAT(
      [] {
        GenTMatrixSpace(2, 2, {1, 2}, {1});
      },
      fails_with("irows/jcols length mismatch"));
  // Triplet indices count from 1, so 3 is beyond two columns, and 0 in the next check is too
  // small.
  EXPECT_THAT([] { GenTMatrixSpace(3, 2, {1}, {3}); }, fails_with("outside 1..2"));
  EXPECT_THAT([] { SymTMatrixSpace(2, {0}, {1}); }, fails_with("outside 1..2"));
  EXPECT_THAT([] { ExpansionMatrix(0, std::vector{7}); }, fails_with("outside"));
  EXPECT_THAT([] { CompoundMatrix({{1}, {1}}).set_comp(1, 0, nullptr); }, fails_with("no block"));
  EXPECT_THAT([] { (void)DiagMatrix(2).has_valid_numbers(); }, fails_with("diag is unset"));

  const auto y = vector_of({1, 2, 3, 4, 5});
  const MatrixPtr p = expansion().matrix;
  EXPECT_THAT(
      [&] {
        p->mult_vector(1, *vector_of({1, 2}), 0, *y);
      },
      fails_with("dimension 2, not 3"));
  EXPECT_THAT(
      [&] {
        // The length is right this time; it is the compound form that is refused.
        p->mult_vector(1, *vector_of({1, 2, 3}, true), 0, *y);
      },
      fails_with("only supports DenseVector"));

  const auto sparse_maxima = vector_of({1, 2, 3, 4, 5}, true);
  for (const MatrixPtr& triplets : std::initializer_list<MatrixPtr>{
           make_shared<GenTMatrix>(GenTMatrixSpace::create(5, 5, {1}, {1}), Values{9}),
           make_shared<SymTMatrix>(SymTMatrixSpace::create(5, {1}, {1}), Values{9})}) {
    SCOPED_TRACE(debug_text(*triplets));
    EXPECT_THAT([&] { triplets->compute_row_amax(*sparse_maxima, false); },
                fails_with("requires a DenseVector argument"));
    // The refusal has to come before anything is written.
    EXPECT_THAT(read_flat(*sparse_maxima), ElementsAre(1, 2, 3, 4, 5));
  }

  CompoundMatrix blocks({{2, 3}, {2, 3}});
  blocks.set_comp(1, 1, make_shared<IdentityMatrix>(3));
  // The vector has the right length, 5, but is dense, so it cannot be split into the two blocks
  // that this matrix needs.
  EXPECT_THAT([&] { blocks.mult_vector(1, *y->make_new_copy(), 0, *y); },
              fails_with("no component"));
  EXPECT_THAT(read_flat(*y), ElementsAre(1, 2, 3, 4, 5));
}

TEST(DenseMatrix, CholeskyFactorSolvesTheGramSystem) {
  std::mt19937 rng(4);
  const auto [v, full_v] = columns(rng, 6, 3);
  FullMatrix gram = diagonal_matrix({0.5, 0.5, 0.5});
  // The same system on the dense side: 0.5·I + 2·VᵀV.
  gram.add_block(0, 0, 2, full_v.transposed() * full_v);
  DenseSymMatrix a(3);
  a.set_identity();
  // The last two arguments are the factor on the new product and the factor on the old content,
  // here the identity.
  a.high_rank_update_transpose(*v, *v, 2, 0.5);
  DenseGenMatrix factor(3, 3);
  ASSERT_TRUE(factor.compute_cholesky_factor(a));

  const Values b = random_values(rng, 3);
  auto x = DenseVector::from_values(b);
  factor.cholesky_solve_vector(x);
  EXPECT_THAT(x.values_copy(), all_near(solve_dense(gram, b)));

  DenseGenMatrix many(3, 2);
  // Storage is by column, so skipping 3 entries puts b into the second column.
  std::ranges::copy(b, many.values_mut().begin() + 3);
  factor.cholesky_solve_matrix(many);
  // Solving for a whole matrix must give bit for bit what solving for one vector gives.
  EXPECT_TRUE(std::ranges::equal(many.column(1), x.values()));

  // The bad pivot comes last, after two good ones, and `factor` still holds an earlier success; a
  // failure must clear that state.
  for (const double pivot : {0.0, -1.0, kNaN, kInfinity}) {
    a.set_identity();
    a.entry_mut(2, 2) = pivot;
    EXPECT_FALSE(factor.compute_cholesky_factor(a));
    EXPECT_FALSE(factor.initialized());
  }
}

TEST(MultiVectorMatrix, ProductLeavesSharedColumnsAlone) {
  std::mt19937 rng(5);
  const auto [u, full_u] = columns(rng, 4, 2);
  DenseGenMatrix c(2, 2);
  c.entry_mut(0, 1) = 3;
  c.entry_mut(1, 0) = 5;
  for (const double b : {0.0, 2.0}) {
    // With b = 0 the target has no columns yet. With b = 2 it is a copy that shares its columns
    // with u, so writing into them in place would change u as well.
    MultiVectorMatrix w = b == 0 ? MultiVectorMatrix(u->space()) : *u;
    w.add_right_mult_matrix(-1, *u, c, b);
    // c has 5 below and 3 above a zero diagonal, so column 0 is b·u0 − 5·u1 and column 1 is −3·u0
    // + b·u1.
    EXPECT_THAT(read_flat(*w.col(0)), all_near(full_u * Values{b, -5}));
    EXPECT_THAT(read_flat(*w.col(1)), all_near(full_u * Values{-3, b}));
    EXPECT_EQ(read_flat(*u->col(0)), full_u.transposed().rows[0]);
  }
  EXPECT_THAT([space = u->space()] { (void)MultiVectorMatrix(space).col(0); },
              fails_with("column is unset"));
}

}  // namespace
}  // namespace velkin::test
