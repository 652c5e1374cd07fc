/*
 * Checks the solver of the full primal-dual system: when it factors again, how it deals with a
 * poor solution, and how it answers failures of the factorisation. FaultySolver stands between it
 * and a real solver and can return queued statuses, distort solutions or offer better quality.
 * Bench joins the two at one point of a small problem, and the tests then look at solutions,
 * factorisation counts, the regularisation left in the run's data and the marks in its info
 * string.
 */
#include "algorithm/kkt/pd_full_space_solver.hpp"

#include <gmock/gmock.h>

#include <deque>

#include "started_run.hpp"
#include "support/dense_algebra.hpp"
#include "support/log_recorder.hpp"
#include "support/scoped_environment.hpp"

namespace velkin::test {
namespace {

using testing::HasSubstr;

/// The real solver, with faults to order.
struct FaultySolver final : AugSystemSolver {
  bool provides_inertia() const override { return true; }
  int number_of_neg_evals() const override { return neg_evals; }
  // Success removes the noise for good, and later calls return true again, so this answer alone
  // never tells a caller to stop asking.
  bool increase_quality() override {
    if (can_improve) noise = 0;
    return can_improve;
  }
  SymSolverStatus last_status() const override { return real->last_status(); }
  void set_timing_statistics(std::shared_ptr<TimingStatistics>) override {}
  void set_diagnostics(std::shared_ptr<Diagnostics>) override {}

  SymSolverStatus solve(const AugSystem& system, const AugRhs& rhs, const AugSolution& sol,
                        bool check, int count) override {
    ++factorizations;
    if (answers.empty()) return spoil(real->solve(system, rhs, sol, check, count), sol);
    const SymSolverStatus answer = answers.front();
    // A queued answer leaves `sol` untouched and the real solver unasked. Once the queue is empty
    // the real solver takes over, which is how a remedy gets the chance to succeed.
    answers.pop_front();
    return answer;
  }
  SymSolverStatus back_solve(const AugSystem& system, const AugRhs& rhs,
                             const AugSolution& sol) override {
    return spoil(real->back_solve(system, rhs, sol), sol);
  }
  std::optional<SymSolverStatus> back_solve_many(const AugSystem& system, std::span<double> rhs,
                                                 int nrhs) override {
    return real->back_solve_many(system, rhs, nrhs);
  }
  SymSolverStatus spoil(SymSolverStatus status, const AugSolution& sol) const {
    if (status == SymSolverStatus::Success) sol.x.add_scalar(noise);
    return status;
  }

  std::unique_ptr<AugSystemSolver> real = AlgBuilder::build_aug_solver({}, tivak_factory());
  std::deque<SymSolverStatus> answers;  ///< Given before the real solver is asked.
  int neg_evals = 0;
  double noise = 0;  ///< An error in every solution, which no refinement can remove.
  bool can_improve = false;
  int factorizations = 0;
};

/// A convex point of Hock-Schittkowski 71, with a full-space solver over a `FaultySolver`.
struct Bench : StartedRun {
  Bench() : StartedRun(hs71()) {
    set(Part::Yc, {20});
    update_hessian();
    // Marks left by the set-up would otherwise precede those that the tests compare exactly.
    data().info_string.clear();
  }

  bool solve(const Values& rhs_values, const PdSolveMode& mode = {}) {
    IteratesVectorMut rhs = data().curr->make_new();
    Point rest = rhs_values;
    for (const Part part : kParts) {
      write_flat(*rhs[part], rest.first(rhs[part]->dim()));
      rest = rest.subspan(rhs[part]->dim());
    }
    return solver.solve(data(), cq(), rhs, result, mode);
  }
  BatchStatus solve_many(int count, const Values& rhs, Values& sol) {
    return solver.solve_many_batched(data(), cq(), count, rhs, sol);
  }

  std::unique_ptr<FaultySolver> owner = std::make_unique<FaultySolver>();
  // Members are initialised in the order of their declaration: this reference must be bound before
  // the pointer is moved into the solver. The move does not relocate the object, so the tests can
  // still adjust its faults.
  FaultySolver& faulty = *owner;
  PdFullSpaceSolver solver{std::move(owner)};
  IteratesVectorMut result = data().curr->make_new();
  std::mt19937 rng{3};
  const int dim = static_cast<int>(stacked(*data().curr).size());
  const Values any_rhs = random_values(rng, dim);
};

TEST(PdFullSpaceSolver, FactorsOnlyWhenTheMatrixChanges) {
  const ScopedEnvironment trace("VELKIN_DBG_PD_TAGS", "1");
  Bench bench;
  const LogRecorder log;
  ASSERT_TRUE(bench.solve(bench.any_rhs));
  const Values solution = stacked(bench.result);
  bench.data().mu = 1e-3;
  // The result still holds the first solution s, and 3·s − 2·s = s, so the scaling and the use of
  // the old content are both tested. Since mu is not part of the matrix, its change must not cause
  // a factorisation.
  ASSERT_TRUE(bench.solve(bench.any_rhs, {.alpha = 3, .beta = -2}));
  EXPECT_THAT(stacked(bench.result), all_near(solution));
  EXPECT_EQ(bench.faulty.factorizations, 1);

  bench.set(Part::Yc, {30});
  bench.update_hessian();
  ASSERT_TRUE(bench.solve(bench.any_rhs));
  EXPECT_EQ(bench.faulty.factorizations, 2);
  EXPECT_THAT(log.messages(), testing::Contains("[VK_PD_TAGS] cache_miss first_solve"));
  EXPECT_THAT(log.messages(), testing::Contains(testing::MatchesRegex(
                                  R"(\[VK_PD_TAGS\] cache_miss diffs: w\([0-9]+→[0-9]+\))")));
}

TEST(PdFullSpaceSolver, ABatchEqualsSingleSolvesAndNeedsTheCurrentFactor) {
  constexpr int kCount = 5;
  Bench bench;
  const Values rhs = random_values(bench.rng, kCount * bench.dim);
  Values batch(rhs.size());
  // No single solve has factored the matrix yet, and a batch does not do so itself.
  EXPECT_EQ(bench.solve_many(kCount, rhs, batch), BatchStatus::NotApplicable);

  Values singles;
  for (auto first = rhs.begin(); first != rhs.end(); first += bench.dim) {
    ASSERT_TRUE(bench.solve({first, first + bench.dim}));
    for (const double value : stacked(bench.result)) singles.push_back(value);
  }
  ASSERT_EQ(bench.solve_many(kCount, rhs, batch), BatchStatus::Done);
  EXPECT_THAT(batch, all_near(singles, 1e-9));
  EXPECT_EQ(bench.faulty.factorizations, 1);

  // The vectors hold five right-hand sides, so a count of four does not match their size.
  EXPECT_EQ(bench.solve_many(kCount - 1, rhs, batch), BatchStatus::Failed);
  EXPECT_EQ(bench.solve_many(kCount, Values(rhs.size(), kNaN), batch), BatchStatus::Failed);
  // A bound multiplier is part of the matrix, so the factor is now out of date, and the batch must
  // decline instead of using it.
  bench.set(Part::Vl, {2});
  EXPECT_EQ(bench.solve_many(kCount, rhs, batch), BatchStatus::NotApplicable);
}

TEST(PdFullSpaceSolver, AStalledRefinementTriesQualityAndThenRegularisation) {
  struct Case {
    double noise;
    bool can_improve;
    const char* marks;
    bool regularized;
  };
  // Noise of 1e-8 is small enough for the solution to be accepted as it stands. Noise of 1e-2
  // calls for better quality first and, where that is refused, for regularisation.
  for (const Case& c : {Case{1e-2, true, "q", false}, Case{1e-8, false, "S", false},
                        Case{1e-2, false, "sNhj L", true}}) {
    SCOPED_TRACE(c.marks);
    Bench bench;
    bench.faulty.noise = c.noise;
    bench.faulty.can_improve = c.can_improve;
    EXPECT_TRUE(bench.solve(bench.any_rhs));
    EXPECT_EQ(bench.data().info_string, c.marks);
    EXPECT_EQ(bench.data().pd_delta_c > 0, c.regularized);
  }
}

TEST(PdFullSpaceSolver, EachAnswerOfTheFactorisationGetsItsRemedy) {
  using enum SymSolverStatus;
  struct Case {
    const char* name;
    std::deque<SymSolverStatus> answers;
    int neg_evals;
    bool can_improve;
    bool primal_regularized;
    bool dual_regularized;
  };
  // With one equality and one inequality the matrix should have 2 negative eigenvalues. Thus 3 are
  // too many and call for δx even though better pivots are on offer, while 1 is too few: better
  // pivots are tried first, then δc. After the queued answers the real solver succeeds.
  const Case cases[] = {
      {"call again", {CallAgain}, 0, false, false, false},
      {"singular", {Singular}, 0, false, false, true},
      {"too many negative eigenvalues", {WrongInertia}, 3, true, true, false},
      {"too few, cured by better pivots", {WrongInertia}, 1, true, false, false},
      {"too few, in spite of better pivots", {WrongInertia, WrongInertia}, 1, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.faulty.answers = c.answers;
    bench.faulty.neg_evals = c.neg_evals;
    bench.faulty.can_improve = c.can_improve;
    EXPECT_TRUE(bench.solve(bench.any_rhs));
    EXPECT_EQ(bench.data().pd_delta_x > 0, c.primal_regularized);
    EXPECT_EQ(bench.data().pd_delta_c > 0, c.dual_regularized);
  }
}

TEST(PdFullSpaceSolver, GivesUpOnAHopelessMatrix) {
  using enum SymSolverStatus;
  std::deque<SymSolverStatus> mixed(100, Singular);
  // Two singular answers come first, then thirteen of wrong inertia, then singular ones again. The
  // queues are long because the real solver would answer, and could succeed, once they ran out.
  std::fill_n(mixed.begin() + 2, 13, WrongInertia);
  for (const auto& answers : {std::deque(100, Singular), std::deque(100, WrongInertia), mixed}) {
    Bench bench;
    bench.faulty.answers = answers;
    bench.faulty.neg_evals = 3;
    EXPECT_FALSE(bench.solve(bench.any_rhs));
    EXPECT_THAT(bench.data().info_string, HasSubstr("dx"));
  }

  Bench bench;
  // With a single answer queued, this also shows that there is no second attempt, which would have
  // reached the real solver.
  bench.faulty.answers = {FatalError};
  EXPECT_FALSE(bench.solve(bench.any_rhs));
  bench.data().w = nullptr;
  EXPECT_THAT([&] { bench.solve(bench.any_rhs); }, fails_with("RunelData::w is unset"));
}

}  // namespace
}  // namespace velkin::test
