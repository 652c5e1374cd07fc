/*
 * Checks the standard augmented solver against dense solutions while the shape, pattern and values
 * of the system change. Statistics shared with the solver tell when it analyses or factorises
 * again and when it reuses its work. Other tests look at refused inertia, failed solves, batches,
 * compound blocks and the records written for each solve.
 */
#include "aug_problem.hpp"
#include "common/diagnostics.hpp"
#include "common/numeric.hpp"
#include "common/timing.hpp"
#include "linalg/compound_vector.hpp"
#include "linalg/diag_matrix.hpp"
#include "linalg/identity_matrix.hpp"
#include "support/scoped_environment.hpp"
#include "support/temporary_directory.hpp"

namespace velkin::test {
namespace {

using enum SymSolverStatus;
using testing::HasSubstr;
using testing::Not;

class StdAugSolver : public testing::Test {
 protected:
  [[nodiscard]] int factorizations() const {
    return static_cast<int>(stats_->snapshot().factorizations);
  }

  std::shared_ptr<SharedLinearSolveStats> stats_ = std::make_shared<SharedLinearSolveStats>();
  std::unique_ptr<StdAugSystemSolver> solver_ = standard_solver(stats_);
  AugProblem problem_{1, 8, 3, 2};
};

TEST_F(StdAugSolver, OneSolverFollowsSystemsOfEveryShape) {
  // One solver meets all shapes in turn. Seed 23 gives n_x = 1 with three rows in each Jacobian,
  // more constraints than variables, which the shifts keep solvable.
  for (int seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    AugProblem problem(seed, 1 + seed % 23, seed % 4, seed % 5);
    problem.w_factor = 0.5;
    problem.expect_solved_by(*solver_);
    problem.expect_back_solved_by(*solver_);
  }
  AugProblem(0, 0, 0, 0).expect_solved_by(*solver_);
}

TEST_F(StdAugSolver, NoticesAnotherPatternWithAsManyEntries) {
  problem_.expect_solved_by(*solver_);
  // Eight diagonal entries replace eight scattered ones, so a comparison of counts alone would
  // keep the old pattern.
  problem_.w = std::make_shared<DiagMatrix>(problem_.random_blocks().x.make_new_copy());
  problem_.expect_solved_by(*solver_);
  problem_.w = nullptr;
  problem_.expect_solved_by(*solver_);
  // The first round returns from no W to triplets, the second goes from triplets to others at new
  // positions.
  for (int round = 0; round < 2; ++round) {
    problem_.randomize_w();
    problem_.expect_solved_by(*solver_);
  }
  problem_.j_c = problem_.random_jacobian(problem_.n_c);
  problem_.expect_solved_by(*solver_);
  problem_.j_d = problem_.random_jacobian(problem_.n_d);
  problem_.expect_solved_by(*solver_);
}

TEST_F(StdAugSolver, FactorsAgainOnlyForOtherValuesOrHigherQuality) {
  problem_.expect_solved_by(*solver_);
  const GenTMatrix& j_c = *problem_.j_c;
  // The new matrix is complete before the assignment destroys the one that `j_c` refers to, so the
  // reference must not be read afterwards. Space and matrix are new objects with equal contents,
  // and that must not cost a factorisation.
  problem_.j_c =
      std::make_unique<GenTMatrix>(std::make_shared<GenTMatrixSpace>(*j_c.space()), j_c.values());
  problem_.expect_solved_by(*solver_);
  EXPECT_EQ(factorizations(), 1);

  problem_.diagonals.d.values_mut()[1] += 1;
  problem_.expect_solved_by(*solver_);
  EXPECT_EQ(factorizations(), 2);

  EXPECT_TRUE(solver_->increase_quality());
  // Higher quality makes the present factor obsolete, so even a back solve of unchanged values
  // factorises, yet the pattern needs no second analysis.
  problem_.expect_back_solved_by(*solver_);
  EXPECT_EQ(factorizations(), 3);
  EXPECT_EQ(stats_->snapshot().analyses, 1U);
}

TEST_F(StdAugSolver, ReportsTheInertiaThatItRefused) {
  problem_.expect_solved_by(*solver_);
  const int before = solver_->number_of_neg_evals();
  // The system is unchanged and its factor is good; the other expectation alone must lead to
  // refusal.
  EXPECT_EQ(problem_.status_of(*solver_, before + 1), WrongInertia);

  problem_.delta_x = -50;
  EXPECT_EQ(problem_.status_of(*solver_, before), WrongInertia);
  // After a refusal the count is that of the refused system, not of the last accepted one.
  EXPECT_EQ(solver_->number_of_neg_evals(), count_negative_eigenvalues(problem_.full()));
}

TEST_F(StdAugSolver, NoFactorOutlivesAFailedSolve) {
  // Before the first solve there is no success to report.
  EXPECT_EQ(solver_->last_status(), FatalError);
  Values flat = problem_.random_blocks().flat();
  for (const double bad_delta : {kNaN, -50.0}) {
    problem_.expect_solved_by(*solver_);
    problem_.delta_x = bad_delta;
    const SymSolverStatus status = problem_.status_of(*solver_, solver_->number_of_neg_evals());
    EXPECT_EQ(status, std::isnan(bad_delta) ? FatalError : WrongInertia);
    EXPECT_EQ(solver_->last_status(), status);
    // A batch never factorises on its own, so nullopt shows that the failed attempt left no usable
    // factor.
    EXPECT_EQ(solver_->back_solve_many(problem_.system(), flat, 1), std::nullopt);
    problem_.delta_x = 0;
    // The values are again those of the last good solve; going by them alone, the solver would
    // mistake the failed factor for theirs.
    problem_.expect_back_solved_by(*solver_);
  }
}

TEST_F(StdAugSolver, BatchesGiveTheBitsOfSingleSolves) {
  const auto timing = std::make_shared<TimingStatistics>();
  solver_->set_timing_statistics(timing);
  Blocks rhs[] = {problem_.random_blocks(), problem_.random_blocks(), problem_.random_blocks()};
  Blocks sol[] = {problem_.blank_blocks(), problem_.blank_blocks(), problem_.blank_blocks()};
  ASSERT_EQ(
      solver_->multi_solve(
          problem_.system(), std::vector{rhs[0].as_rhs(), rhs[1].as_rhs(), rhs[2].as_rhs()},
          std::vector{sol[0].as_solution(), sol[1].as_solution(), sol[2].as_solution()}, false, 0),
      Success);

  Values stacked;
  Values expected;
  for (int i = 0; i < 3; ++i) {
    Blocks single = problem_.blank_blocks();
    ASSERT_EQ(solver_->back_solve(problem_.system(), rhs[i].as_rhs(), single.as_solution()),
              Success);
    EXPECT_THAT(single.flat(), problem_.solves(rhs[i]));
    // Compared exactly, not within a tolerance: batching must not alter the order of the
    // arithmetic.
    EXPECT_EQ(sol[i].flat(), single.flat());
    std::ranges::copy(rhs[i].flat(), std::back_inserter(stacked));
    std::ranges::copy(single.flat(), std::back_inserter(expected));
  }
  // Three vectors of 15 numbers do not fit a count of 2. The refusal must leave them untouched,
  // because the next call solves from the same data.
  EXPECT_EQ(solver_->back_solve_many(problem_.system(), stacked, 2), FatalError);
  EXPECT_EQ(solver_->back_solve_many(problem_.system(), stacked, 3), Success);
  EXPECT_EQ(stacked, expected);
  // The batch, three single back solves and the stacked one share a single factor.
  EXPECT_EQ(factorizations(), 1);
  EXPECT_GT((*timing)[Timer::LinearSystemFactorization].total().wall, 0);
  EXPECT_GT((*timing)[Timer::LinearSystemBackSolve].total().wall, 0);
}

TEST_F(StdAugSolver, TakesCompoundBlocks) {
  const auto space = CompoundVectorSpace::create({5, 3});
  CompoundVector d_x(space), rhs_x(space), sol_x(space);
  d_x.set(2);
  d_x.comp_mut(1).set_values(Values{1, 3, 4});
  // The dense reference reads the diagonal from the problem, so it gets the same entries, five
  // times 2 and then 1, 3, 4.
  write_flat(problem_.diagonals.x, read_flat(d_x));
  AugSystem system = problem_.system();
  system.d_x = &d_x;
  const Blocks rhs = problem_.random_blocks();
  write_flat(rhs_x, rhs.x.values());

  Blocks sol = problem_.blank_blocks();
  ASSERT_EQ(
      solver_->solve(system, {rhs_x, rhs.s, rhs.c, rhs.d}, {sol_x, sol.s, sol.c, sol.d}, false, 0),
      Success);
  // Brings the compound solution into the dense block, so that all four parts can be compared as
  // one.
  sol.x.set_values(read_flat(sol_x));
  EXPECT_THAT(sol.flat(), problem_.solves(rhs));

  const IdentityMatrix identity(8);
  system.j_c = &identity;
  EXPECT_THAT([&] { (void)solver_->solve(system, rhs.as_rhs(), sol.as_solution(), false, 0); },
              fails_with("must be GenTMatrix"));
}

TEST_F(StdAugSolver, DumpsEverySolveAsALineOfJson) {
  const TemporaryDirectory directory;
  // Names one log that collects the records of all solves, beside the separate file that each
  // solve gets in its iteration directory.
  const ScopedEnvironment log("VELKIN_DUMP_KKT", (directory.path() + "/log").c_str());
  const auto diagnostics = std::make_shared<Diagnostics>(
      DiagnosticsSettings{.base_dir = directory.path(),
                          .rules = {{DumpKind::Kkt, DumpRule::all()}},
                          .factor_dump = FactorDump::StructureAndValues});
  diagnostics->advance_iteration();
  solver_->set_diagnostics(diagnostics);

  const GenTMatrix j_c(GenTMatrixSpace::create(1, 1, {1}, {1}), Values{1});
  const GenTMatrix j_d(GenTMatrixSpace::create(0, 1, {}, {}));
  // One variable and one constraint give the matrix with rows (0.25, 1) and (1, 0). Its
  // determinant is -1, hence one negative eigenvalue, and the third solve, which expects none, is
  // refused.
  const AugSystem system{.delta_x = 0.25, .j_c = &j_c, .j_d = &j_d};
  const auto one = DenseVector::filled(1, 1);
  DenseVector x(1), c(1), none(0);
  for (const int expected : {1, 1, 0}) {
    EXPECT_EQ(solver_->solve(system, {one, none, one, none}, {x, none, c, none}, true, expected),
              expected == 1 ? Success : WrongInertia);
  }

  // The second row gives x = 1 and the first 0.25 + c = 1, so c = 0.75. Positions count from 1 and
  // cover the lower triangle. The closing brace is left off because a file may continue with the
  // factor.
  const std::string record =
      R"({"n":2,"check_neg_evals":true,"num_neg_evals_expected":1,"num_neg_evals_actual":1,)"
      R"("status":"Success","irn":[1,2,2],"jcn":[1,1,2],)"
      R"("vals":[2.50000000000000000e-1,1.00000000000000000e0,-0.00000000000000000e0],)"
      R"("rhs":[1.00000000000000000e0,1.00000000000000000e0],)"
      R"("sol":[1.00000000000000000e0,7.50000000000000000e-1])";
  const std::string refused = directory.read("iter_000/kkt_solve_003.jsonl");
  // The log closes each accepted record without the factor, which appears in the separate file
  // only. A refused solve has no factor to add, so both places hold the same line.
  EXPECT_EQ(directory.read("log"), record + "}\n" + record + "}\n" + refused);
  EXPECT_THAT(
      directory.read("iter_000/kkt_solve_002.jsonl"),
      testing::AllOf(testing::StartsWith(record + R"(,"L_irn":[)"), HasSubstr(R"(],"L_vals":[)")));
  EXPECT_THAT(refused,
              HasSubstr(R"(_expected":0,"num_neg_evals_actual":1,"status":"WrongInertia")"));
  EXPECT_THAT(refused, Not(HasSubstr("L_irn")));
}

}  // namespace
}  // namespace velkin::test
