/*
 * Checks the front end that passes a symmetric system to an inner solver in the format that solver
 * asks for, with or without scaling. The dense inner solver turns what it gets back into 1-based
 * triplets, assembles and solves them, and records what it was handed, so a test sees both the
 * answers and the matrix behind them. The structure has to be set before the first solve. The
 * tests cover repeated calls, scaling from the start or on demand, the raw dump, and the scaling
 * factors by themselves.
 */
#include "linsol/tsym_linear_solver.hpp"

#include <cstdint>
#include <cstring>

#include "support/dense_algebra.hpp"
#include "support/scoped_environment.hpp"
#include "support/temporary_directory.hpp"

namespace velkin::test {
namespace {

using enum SymSolverStatus;
using testing::ElementsAre;

/// A dense solver that takes any format, and shows what it was given.
struct DenseSolver final : SparseSymLinearSolverInterface {
  SymSolverStatus initialize_structure(int dim, int nonzeros, std::span<const int> ia,
                                       std::span<const int> ja) override {
    using enum MatrixFormat;
    matrix = FullMatrix(dim, dim);
    values.assign(nonzeros, 0.0);
    rows.assign(ia.begin(), ia.end());
    cols.assign(ja.begin(), ja.end());
    if (format == TripletFormat) return Success;
    const int base = format == CsrFormat1Offset || format == CsrFullFormat1Offset ? 1 : 0;
    // Row numbers are rebuilt from the row ends: `resize` fills just the places it adds, so ends
    // of 2 and 3 give the rows 1, 1, 2. Without the clear, the copied row starts would stay in
    // front.
    rows.clear();
    for (int row = 1; row <= dim; ++row) rows.resize(ia[row] - base, row);
    for (int& col : cols) col += 1 - base;
    return Success;
  }

  SymSolverStatus multi_solve(bool new_matrix, std::span<const int>, std::span<const int>, int nrhs,
                              std::span<double> rhs, bool, int) override {
    // Recorded before the early return, so that calls answered with `CallAgain` show up as well.
    new_matrix_flags.push_back(new_matrix);
    if (repeats_wanted-- > 0) {
      // Wiping the values forces the caller to fill them in again before it repeats the call.
      std::ranges::fill(values, 0.0);
      return CallAgain;
    }
    const int n = matrix.n_cols;
    // Without a new matrix, the one assembled earlier is solved again, whatever the values array
    // holds by now.
    if (new_matrix) {
      matrix = FullMatrix(n, n);
      // The flag relies on the order of the enum: in the formats before the full ones, an
      // off-diagonal entry is given once and stands for both halves.
      matrix.add_triplets(rows, cols, values, format < MatrixFormat::CsrFullFormat0Offset);
    }
    for (; nrhs > 0; --nrhs, rhs = rhs.subspan(n)) {
      std::ranges::copy(solve_dense(matrix, {rhs.begin(), rhs.begin() + n}), rhs.begin());
    }
    return Success;
  }

  std::span<double> values_array() override { return values; }
  int number_of_neg_evals() const override { return 0; }
  bool increase_quality() override { return false; }
  bool provides_inertia() const override { return false; }
  MatrixFormat matrix_format() const override { return format; }

  MatrixFormat format = MatrixFormat::TripletFormat;
  int repeats_wanted = 0;
  std::vector<int> rows, cols;
  Values values;
  FullMatrix matrix{0, 0};
  std::vector<bool> new_matrix_flags;
};

/// [[400, 2, 0], [2, 0, 0.5], [0, 0.5, −0.01]], with a repeated and an upper entry.
const std::vector<int> kRows = {1, 2, 1, 2, 3};
const std::vector<int> kCols = {1, 1, 2, 3, 3};
const Values kValues = {400, 1.5, 0.5, 0.5, -0.01};
// Two right-hand sides, one after the other. The first is 400·1 + 2·2 = 404, 2·1 + 0.5·3 = 3.5 and
// 0.5·2 − 0.01·3 = 0.97.
const Values kRhs = {404, 3.5, 0.97, -400, -2, 0};
const Values kSolutions = {1, 2, 3, -1, 0, 0};

struct FrontEnd {
  FrontEnd(MatrixFormat format, bool scaled, bool on_demand) {
    auto owned = std::make_unique<DenseSolver>();
    // The front end takes ownership below, so this pointer is good only while `solver` lives.
    inner = owned.get();
    inner->format = format;
    solver.emplace(std::move(owned), scaled ? std::make_unique<RuizScaling>() : nullptr, on_demand);
    EXPECT_EQ(solver->initialize_structure(3, kRows, kCols), Success);
  }

  void expect_solutions(bool new_matrix) {
    Values rhs = kRhs;
    EXPECT_EQ(solver->multi_solve(kValues, new_matrix, 2, rhs, false, 0), Success);
    EXPECT_THAT(rhs, all_near(kSolutions, 1e-10));
  }

  DenseSolver* inner;
  std::optional<TSymLinearSolver> solver;
};

TEST(TSymLinearSolver, SolvesInEveryFormatScaledOrNotAndRepeatsWhenAsked) {
  for (int index = 0; index < 5; ++index) {
    for (const bool scaled : {false, true}) {
      const auto format = static_cast<MatrixFormat>(index);
      SCOPED_TRACE(to_string(format));
      FrontEnd front(format, scaled, false);
      front.inner->repeats_wanted = 2;
      front.expect_solutions(true);
      front.expect_solutions(false);
      // The two calls that ask for a repeat and the one that succeeds carry true; the second solve
      // reuses the matrix and passes false.
      EXPECT_THAT(front.inner->new_matrix_flags, ElementsAre(true, true, true, false));
      EXPECT_NEAR(front.inner->matrix(0, 0), scaled ? 1 : 400, 0.01);
      EXPECT_FALSE(front.solver->increase_quality());
    }
  }
}

TEST(TSymLinearSolver, ScalingOnDemandStartsWithANewFactor) {
  FrontEnd front(MatrixFormat::TripletFormat, true, true);
  front.expect_solutions(true);
  EXPECT_EQ(front.inner->matrix(0, 0), 400);

  EXPECT_TRUE(front.solver->increase_quality());
  // The caller says that the matrix is unchanged, but scaling has just been switched on, so the
  // inner solver must still be told of a new one. The solve after that may reuse it.
  front.expect_solutions(false);
  front.expect_solutions(false);
  EXPECT_NEAR(front.inner->matrix(0, 0), 1, 0.01);
  EXPECT_THAT(front.inner->new_matrix_flags, ElementsAre(true, true, false));
  EXPECT_FALSE(front.solver->increase_quality());
}

TEST(TSymLinearSolver, WritesOneRawDumpOfTheUnscaledSystem) {
  const TemporaryDirectory directory;
  const ScopedEnvironment path("VELKIN_DBG_KKT_DUMP", (directory.path() + "/kkt").c_str());
  FrontEnd front(MatrixFormat::CsrFormat0Offset, true, false);
  {
    const ScopedEnvironment skip("VELKIN_DBG_KKT_DUMP_SKIP", "+1000000000");
    front.expect_solutions(true);
    EXPECT_EQ(directory.read("kkt"), "");
  }
  front.expect_solutions(true);
  // The variable is unset once the dump is written, which is what keeps a later solve from writing
  // another.
  EXPECT_EQ(std::getenv("VELKIN_DBG_KKT_DUMP"), nullptr);

  const std::string bytes = directory.read("kkt");
  std::vector<std::int64_t> integers(13);
  Values reals(11);
  ASSERT_EQ(bytes.size(), 8 * (integers.size() + reals.size()));
  std::memcpy(integers.data(), bytes.data(), 8 * integers.size());
  std::memcpy(reals.data(), bytes.data() + 8 * integers.size(), 8 * reals.size());
  // The sizes 3, 5 and 2 come first, then the rows and columns as the 1-based triplets, although
  // the inner solver asked for compressed rows: 3 + 5 + 5 = 13 integers.
  EXPECT_THAT(integers, ElementsAre(3, 5, 2, 1, 2, 1, 2, 3, 1, 1, 2, 3, 3));
  EXPECT_THAT(reals, ElementsAre(400, 1.5, 0.5, 0.5, -0.01, 404, 3.5, 0.97, -400, -2, 0));
}

TEST(RuizScaling, TakesEitherIndexBaseAndLeavesEmptyRowsAlone) {
  Values factors(3);
  const auto scale = [&](const std::vector<int>& indices) {
    return RuizScaling().compute_sym_t_scaling_factors(indices, indices, Values{4, 0.25}, factors);
  };
  for (const int base : {0, 1}) {
    ASSERT_TRUE(scale({base, base + 2}));
    // The factors are 1/√4 = 0.5 and 1/√0.25 = 2; the middle row has no entry and keeps 1.
    EXPECT_THAT(factors, ElementsAre(0.5, 1, 2));
    // With three rows, the indices 0 and 3 fit neither base, nor do 1 and 4.
    EXPECT_FALSE(scale({base, base + 3}));
  }
  EXPECT_FALSE(scale({-1, 1}));
}

}  // namespace
}  // namespace velkin::test
