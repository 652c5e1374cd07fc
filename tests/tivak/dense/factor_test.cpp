/*
 * Tests the dense partial factorisation of symmetric fronts in three ways: bit for bit against a
 * plain reference, by multiplying the factors back together, and on small cases worked out by
 * hand. An OwnedFront is overwritten by its factor, so the tests keep a copy of the original to
 * compare with. The helpers return an error text or a success flag, and on success the front also
 * carries its counts, permutation and pivots. The bitwise tests vary the instruction set and the
 * number of threads, neither of which may show in the result.
 */
#include "tivak/dense/factor.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "common/numeric.hpp"
#include "reference_front.hpp"

namespace tivak::test {
namespace {

using velkin::kInfinity;
using velkin::kNaN;
using Random = std::mt19937_64;

/// From the lower triangle, row by row.
OwnedFront front_of(const std::vector<std::vector<double>>& rows) {
  OwnedFront front(static_cast<int>(rows.size()));
  for (int i = 0; i < front.n; ++i) {
    for (int j = 0; j <= i; ++j) front(i, j) = rows[i][j];
  }
  return front;
}

enum class Kind { Definite, Indefinite, Saddle, Graded, SmallIntegers };
// Has to match the number of kinds above, because trials pick a kind by their number modulo this.
constexpr int kKinds = 5;

/// `Saddle` forces 2x2 pivots and delays, `Graded` rook pivots, `SmallIntegers` ties and zeros.
OwnedFront random_front(Kind kind, int n, Random& random) {
  std::uniform_real_distribution<double> uniform(-1, 1);
  OwnedFront front(n);
  for (int j = 0; j < n; ++j) {
    for (int i = j; i < n; ++i) {
      double value = uniform(random);
      // The diagonal is then at least n, and the other n - 1 entries of a row are at most 1 in
      // size, so the front is strictly diagonally dominant and positive definite.
      if (kind == Kind::Definite && i == j) value += n + 1;
      // Rows above n / 2 vanish entirely, which leaves a zero leading block, and about two thirds
      // of the remaining entries are zero as well.
      if (kind == Kind::Saddle && (i < n / 2 || random() % 3 != 0)) value = 0;
      // Spreads the magnitudes over 21 powers of ten.
      if (kind == Kind::Graded) value *= std::pow(10.0, -static_cast<double>(random() % 22));
      // Truncation gives -2 to 2, and only about two in n entries survive, so equal candidates and
      // empty columns are common.
      if (kind == Kind::SmallIntegers) value = random() % n < 2 ? static_cast<int>(value * 3) : 0;
      front(i, j) = value;
    }
  }
  return front;
}

FrontPivots pivots_of(OwnedFront& front) {
  // Points into the front's own arrays, so the front must outlive the factorisation.
  return {front.perm.data(), front.d.data(), front.offdiag.data()};
}

DenseMatrix view_of(OwnedFront& front) { return {front.n, front.values.data(), front.n}; }

/// The text of the error, or nothing.
std::optional<std::string> keep(const Result<FrontFactor>& result, OwnedFront& front) {
  // On an error the front keeps its earlier counts, and only the text tells the caller.
  if (!result) return to_string(result.error());
  front.factor = *result;
  return std::nullopt;
}

std::optional<std::string> factor(OwnedFront& front, int ncol, bool may_delay,
                                  const DensePivotSettings& settings = {}) {
  FrontWorkspace workspace;
  return keep(
      factor_front_blocked(view_of(front), ncol, may_delay, settings, workspace, pivots_of(front)),
      front);
}

std::optional<std::string> factor_sqd(OwnedFront& front, int ncol) {
  FrontWorkspace workspace;
  return keep(factor_front_sqd(view_of(front), ncol, {}, workspace, pivots_of(front)), front);
}

/// Factors a copy that lies in two arrays with slack, all of which must stay as it is.
bool factor_split(OwnedFront& front, int ncol, bool may_delay, const DensePivotSettings& settings,
                  FrontWorkspace& workspace) {
  constexpr double kUntouched = 1e300;
  const int n = front.n;
  const int tail_order = n - ncol;
  // The first ncol columns lie in one array and the trailing square in another. Their column
  // strides are 1 and 3 longer than needed, which makes the slack.
  std::vector<double> head(ncol * (n + 1), kUntouched);
  std::vector<double> tail(tail_order * (tail_order + 3), kUntouched);
  const DenseMatrix split(n, head.data(), n + 1, ncol, tail.data(), tail_order + 3);
  // Only the part from the diagonal down is copied, so the upper triangle keeps its marker as
  // well.
  for (int j = 0; j < n; ++j) std::copy_n(&front(j, j), n - j, split.diagonal(j));

  const bool failed =
      keep(factor_front_blocked(split, ncol, may_delay, settings, workspace, pivots_of(front)),
           front)
          .has_value();
  for (int j = 0; j < n; ++j) {
    std::copy_n(split.diagonal(j), n - j, &front(j, j));
    // Once the results are copied out, the marker goes back over the cells that may be written.
    // Every cell must then hold it, and a count below the array's size reveals a stray write.
    std::fill_n(split.diagonal(j), n - j, kUntouched);
  }
  // Checked after a failed factorisation too.
  EXPECT_EQ(std::ranges::count(head, kUntouched), std::ssize(head));
  EXPECT_EQ(std::ranges::count(tail, kUntouched), std::ssize(tail));
  return !failed;
}

bool factor_reference(OwnedFront& front, int ncol, bool may_delay,
                      const DensePivotSettings& settings) {
  try {
    // The constructor does all the work on the front, so the temporary object itself is not
    // needed.
    ReferenceFactorisation(front, ncol, may_delay, settings);
    return true;
  } catch (ReferenceFactorisation::RankDeficient) {
    return false;
  }
}

auto summary(const FrontFactor& f) {
  return std::tuple(f.n_eliminated, f.n_delayed, f.inertia.positive, f.inertia.negative,
                    f.inertia.zero, f.n_rook_rescues, f.n_perturbed, f.modified, f.needs_care);
}

void expect_same_bits(const OwnedFront& a, const OwnedFront& b) {
  EXPECT_EQ(summary(a.factor), summary(b.factor));
  EXPECT_EQ(a.perm, b.perm);
  for (const auto array : {&OwnedFront::values, &OwnedFront::d, &OwnedFront::offdiag}) {
    // Compares bytes, since == would treat 0.0 and -0.0 as equal and would never match a NaN.
    EXPECT_EQ(std::memcmp((a.*array).data(), (b.*array).data(), (a.*array).size() * sizeof(double)),
              0);
  }
}

/// P·A·Pᵀ = L·D·Lᵀ + the Schur complement, to rounding, and D has the inertia that was counted.
void expect_factor_of(const OwnedFront& a, const OwnedFront& f) {
  const int m = f.factor.n_eliminated;
  // The stored diagonal is read too, so the product comes out right only if the factor holds its
  // ones there explicitly.
  const auto l = [&](int i, int p) { return i < p ? 0.0 : f(i, p); };
  for (int j = 0; j < a.n; ++j) {
    for (int i = j; i < a.n; ++i) {
      // Only the block beyond the eliminated columns holds a Schur complement; earlier columns
      // hold L.
      double sum = j < m ? 0.0 : f(i, j);
      // Adds up the sizes of all terms, so that the tolerance grows with them where large terms
      // cancel.
      double size = 1 + std::abs(sum);
      for (int p = 0; p < m; ++p) {
        double term = l(i, p) * f.d[p] * l(j, p);
        // A nonzero off-diagonal marks the first column of a 2x2 pivot and brings in both cross
        // terms. The second diagonal entry is added in the next round, where the off-diagonal is
        // zero.
        if (f.offdiag[p] != 0)
          term += f.offdiag[p] * (l(i, p) * l(j, p + 1) + l(i, p + 1) * l(j, p));
        sum += term;
        size += std::abs(term);
      }
      ASSERT_NEAR(sum, a(f.perm[i], f.perm[j]), 1e-13 * size) << i << ", " << j;
    }
  }
  int negative = 0;
  for (int p = 0; p < m; ++p) {
    if (f.offdiag[p] == 0) {
      negative += f.d[p] < 0;
      continue;
    }
    // The eigenvalues of a 2x2 pivot are mean ± radius. For zeros on the diagonal and 1 beside it
    // they are 1 and -1, so one is negative.
    const double mean = (f.d[p] + f.d[p + 1]) / 2;
    const double radius = std::hypot(f.d[p] - mean, f.offdiag[p]);
    negative += (mean - radius < 0) + (mean + radius < 0);
    // The second column belongs to the pivot just counted.
    ++p;
  }
  EXPECT_EQ(f.factor.inertia.negative, negative);
  // Positive and zero pivots are only checked as a sum, because D alone is used here to recount
  // the negative ones.
  EXPECT_EQ(f.factor.inertia.positive + f.factor.inertia.zero, m - negative);
}

DensePivotSettings random_settings(Random& random) {
  const auto one_of = [&](std::initializer_list<double> values) {
    // A value listed more than once is drawn more often: {0, 0, 0, 1, 2} gives 0 in three of five
    // draws. Enumerators and sizes go through double and are cast back.
    return values.begin()[random() % values.size()];
  };
  return {.singular_policy = static_cast<SingularPivotPolicy>(one_of({0, 0, 0, 1, 2})),
          .singular_floor = one_of({0, 1e-10}),
          .small_pivot_tol = one_of({0x1p-52, 1e-9}),
          .pivtol = one_of({1e-8, 1e-8, 0.01, 0.5, 0}),
          .noise_tol = one_of({0, 0, 1e-12}),
          .zero_shift = one_of({0, 0, 1e-6}),
          .block_size = static_cast<int>(one_of({64, 64, 1, 5})),
          .static_pivot_value = one_of({0, 0, 0, 1e-6}),
          .fma = random() % 4 == 0,
          .reuse_column_max = random() % 4 == 0};
}

TEST(DenseFront, EveryInstructionSetGivesTheBitsOfTheScalarReference) {
  Random random(1);
  FrontWorkspace workspace;
  FrontFactor total;
  for (int trial = 0; trial < 2000 && !HasFailure(); ++trial) {
    SCOPED_TRACE(trial);
    // Every 23rd trial may reach order 220, beyond the largest block size drawn, while the rest
    // stay small and quick.
    const int n = 1 + static_cast<int>(random() % (trial % 23 == 0 ? 220 : 40));
    // About a third of the fronts are eliminated completely. The others take any count from 0 to
    // n, so an empty elimination occurs as well.
    const int ncol = random() % 3 == 0 ? n : static_cast<int>(random() % (n + 1));
    const bool may_delay = random() % 2 == 0;
    const DensePivotSettings settings = random_settings(random);
    const OwnedFront original = random_front(static_cast<Kind>(trial % kKinds), n, random);

    OwnedFront expected = original;
    const bool succeeds = factor_reference(expected, ncol, may_delay, settings);
    // Goes up to the widest set that this machine offers. The one workspace serves fronts of
    // changing order and set, so anything left in it from an earlier front would show up in the
    // bits.
    for (int set = 0; set <= static_cast<int>(widest_instruction_set()); ++set) {
      SCOPED_TRACE(set);
      workspace.instruction_set = static_cast<InstructionSet>(set);
      OwnedFront actual = original;
      ASSERT_EQ(factor_split(actual, ncol, may_delay, settings, workspace), succeeds);
      // After a failure the contents are not compared, only the fact that both sides failed.
      if (succeeds) expect_same_bits(actual, expected);
    }
    total.n_delayed += expected.factor.n_delayed;
    total.n_rook_rescues += expected.factor.n_rook_rescues;
    total.n_perturbed += expected.factor.n_perturbed;
    total.inertia += expected.factor.inertia;
  }
  // Agreement means little if the rare branches never run, so delays, rook rescues, perturbed
  // pivots and zero pivots must each have occurred more than 100 times.
  EXPECT_GT(std::min<std::int64_t>(
                {total.n_delayed, total.n_rook_rescues, total.n_perturbed, total.inertia.zero}),
            100);
}

/// Several fronts at a time, as a tree's do, and one alone, whose queue other threads apply while
/// it goes on: with 2x2 pivots and delays, lines beyond the columns that it looks ahead to are
/// searched and moved before the others are done.
TEST(DenseFront, ThreadsChangeNoBitAndNeverReenterAWorkspace) {
  constexpr int kOrder = 421;
  constexpr int kColumns = 150;
  Random random(2);
  // Lifts the limit on threads to 8, so that the largest arena can fill up on a machine with fewer
  // cores.
  const tbb::global_control enough_threads(tbb::global_control::max_allowed_parallelism, 8);
  int n_delayed = 0;
  std::ptrdiff_t n_pairs = 0;
  for (const Kind kind : {Kind::Indefinite, Kind::Saddle}) {
    for (const int ncol : {kColumns, kOrder}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << " " << ncol);
      const OwnedFront original = random_front(kind, kOrder, random);
      OwnedFront expected = original;
      ASSERT_TRUE(factor_reference(expected, ncol, true, {}));
      n_delayed += expected.factor.n_delayed;
      // Each 2x2 pivot has one nonzero off-diagonal entry, so this counts the pairs.
      n_pairs += kOrder - std::ranges::count(expected.offdiag, 0.0);
      for (const int threads : {1, 2, 8}) {
        // A single front leaves the other threads free to help it. Two more fronts than threads
        // leave some waiting, which a thread could pick up in the middle of its own.
        for (const int n_fronts : {1, threads + 2}) {
          std::vector<FrontWorkspace> workspaces(threads);
          std::vector<OwnedFront> fronts(n_fronts, original);
          tbb::task_arena(threads).execute([&] {
            tbb::parallel_for(0, n_fronts, [&](int i) {
              // One workspace per arena slot, and the slots run from 0 to threads - 1. A thread
              // that began a second front while waiting inside the first would find its own
              // workspace in use and spoil both results.
              FrontWorkspace& workspace = workspaces[tbb::this_task_arena::current_thread_index()];
              workspace.parallel = true;
              EXPECT_TRUE(factor_split(fronts[i], ncol, true, {}, workspace));
            });
          });
          for (const OwnedFront& front : fronts) expect_same_bits(front, expected);
        }
      }
    }
  }
  EXPECT_GT(n_delayed, 0);
  EXPECT_GT(n_pairs, 0);
}

TEST(DenseFront, FactorReproducesTheFrontAndHasItsInertia) {
  Random random(3);
  for (const Kind kind : {Kind::Definite, Kind::Indefinite, Kind::Saddle, Kind::Graded}) {
    for (const auto& [n, ncol] : {std::pair{6, 3}, {32, 32}, {33, 20}, {100, 75}, {140, 140}}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << ", order " << n);
      const OwnedFront original = random_front(kind, n, random);
      OwnedFront front = original;
      // Delays are allowed only if some columns stay behind to take them; with ncol equal to n
      // every pivot has to be settled here.
      ASSERT_EQ(factor(front, ncol, ncol < n, {.pivtol = 0.01}), std::nullopt);
      expect_factor_of(original, front);
    }
  }
}

// With noise_tol at 1e-12, a column whose entries below the diagonal are all 1e-13 counts as
// uncoupled: a zero diagonal becomes a zero pivot instead of a delay, and a diagonal of 1e-13 is
// an ordinary pivot. The multiplier 2e6 changes no value and only sets needs_care.
TEST(DenseFront, DecidesSmallCasesAsWorkedByHand) {
  struct Case {
    const char* name;
    OwnedFront front;
    int ncol;
    bool may_delay;
    DensePivotSettings settings;
    std::vector<double> d;
    FrontFactor factor;
  };
  const OwnedFront swap = front_of({{0}, {1, 0}});
  // Column 0 is coupled only to row 2, which is no candidate when ncol is 2. So it is delayed, and
  // column 1 gives the single pivot 5.
  const OwnedFront coupled = front_of({{0}, {0, 5}, {1, 0, 1}});
  // With only column 0 to eliminate, its partner for a 2x2 pivot is out of reach, and 1e-12 has to
  // serve as the pivot against an entry of 1.
  const OwnedFront tiny_pair = front_of({{1e-12}, {1, 1e-12}, {0, 0, 1}});
  // clang-format off
  const Case cases[] = {
      {"nothing to eliminate", swap, 0, true, {}, {}, {}},
      {"a 2x2 pivot", swap, 2, false, {}, {0, 0}, {.n_eliminated = 2, .inertia = {1, 1, 0}}},
      {"a delay", coupled, 2, true, {}, {5},
       {.n_eliminated = 1, .n_delayed = 1, .inertia = {1, 0, 0}}},
      {"a zero pivot where no delay is allowed", front_of({{0}, {1, 1}}), 1, false, {}, {0},
       {.n_eliminated = 1, .inertia = {0, 0, 1}, .modified = true, .needs_care = true}},
      {"a pivot below the threshold", tiny_pair, 1, false, {}, {1e-12},
       {.n_eliminated = 1, .inertia = {1, 0, 0}, .modified = true, .needs_care = true}},
      {"a large multiplier", front_of({{1}, {2e6, 1}}), 1, true, {}, {1},
       {.n_eliminated = 1, .inertia = {1, 0, 0}, .needs_care = true}},
      {"a static pivot", front_of({{-1e-9}}), 1, false, {.static_pivot_value = 1e-6}, {-1e-6},
       {.n_eliminated = 1, .inertia = {0, 1, 0}, .n_perturbed = 1, .modified = true,
        .needs_care = true}},
      {"the floor", front_of({{0}}), 1, false,
       {.singular_policy = SingularPivotPolicy::Floor, .singular_floor = 1e-10}, {1e-10},
       {.n_eliminated = 1, .inertia = {1, 0, 0}, .n_perturbed = 1, .modified = true,
        .needs_care = true}},
      {"rounding noise is no rook pivot", front_of({{1e-17}, {1e-17, 2e-17}}), 2, false, {}, {0, 0},
       {.n_eliminated = 2, .inertia = {0, 0, 2}, .modified = true, .needs_care = true}},
      {"rounding noise is no 2x2 pivot", front_of({{0}, {1e-17, 0}}), 2, false, {}, {0, 0},
       {.n_eliminated = 2, .inertia = {0, 0, 2}, .modified = true, .needs_care = true}},
      {"a zero diagonal over rounding noise", front_of({{0}, {1e-13, 1}}), 1, true,
       {.noise_tol = 1e-12}, {0},
       {.n_eliminated = 1, .inertia = {0, 0, 1}, .modified = true, .needs_care = true}},
      {"a diagonal of its own over rounding noise", front_of({{1e-13}, {1e-13, 1}}), 1, true,
       {.noise_tol = 1e-12}, {1e-13}, {.n_eliminated = 1, .inertia = {1, 0, 0}}},
  };
  // clang-format on
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(factor(c.front, c.ncol, c.may_delay, c.settings), std::nullopt);
    EXPECT_EQ(summary(c.front.factor), summary(c.factor));
    // Only the leading entries belong to eliminated pivots, so the rest is cut off before
    // comparing.
    c.front.d.resize(c.front.factor.n_eliminated);
    EXPECT_EQ(c.front.d, c.d);
  }
}

TEST(DenseFront, ReportsWhatCannotBeFactored) {
  const auto error = [](OwnedFront front, int ncol, const DensePivotSettings& settings = {}) {
    return factor(front, ncol, true, settings).value_or("success");
  };
  EXPECT_EQ(error(OwnedFront(4), 5), to_string(TivakError{InvalidInput{"ncol 5 > nrow 4"}}));
  EXPECT_EQ(error(OwnedFront(2), 2, {.singular_policy = SingularPivotPolicy::Fail}),
            "NumericallyRankDeficient");
  // The square of 1e200 overflows a double. The text is left open, but success must not be
  // reported.
  EXPECT_NE(error(front_of({{0}, {1e200, 0}}), 2), "success");

  OwnedFront validated(32);
  // The message has to name this very position, row 5 and column 3.
  validated(5, 3) = kNaN;
  EXPECT_EQ(error(validated, 32),
            to_string(TivakError{InvalidInput{"matrix contains NaN or Inf at index (5,3)"}}));
}

TEST(DenseFront, NoEntryThatIsNotFiniteGoesUnnoticed) {
  Random random(4);
  for (int trial = 0; trial < 500; ++trial) {
    const int n = 1 + static_cast<int>(random() % 24);
    OwnedFront front = random_front(static_cast<Kind>(trial % kKinds), n, random);
    front(random() % n, random() % n) = trial % 2 == 0 ? kNaN : -kInfinity;
    // Taken after the bad entry is planted, because the first factorisation overwrites its front.
    OwnedFront copy = front;
    // No result at all would mean success, so an error of either routine is enough here.
    EXPECT_NE(factor(front, n, false), std::nullopt) << trial;
    EXPECT_NE(factor_sqd(copy, n), std::nullopt) << trial;
  }
}

TEST(DenseFront, QuasiDefiniteFrontsAreFactoredInOrder) {
  Random random(5);
  OwnedFront original = random_front(Kind::Definite, 90, random);
  // Flipping a diagonal keeps the front diagonally dominant, so the pivots keep the alternating
  // signs and need no exchange.
  for (int i = 1; i < original.n; i += 2) original(i, i) *= -1;
  OwnedFront front = original;
  ASSERT_EQ(factor_sqd(front, 70), std::nullopt);
  // A sorted permutation means that no row was moved. The 70 pivots alternate in sign, hence 35 of
  // each.
  EXPECT_TRUE(std::ranges::is_sorted(front.perm));
  EXPECT_EQ(front.factor.inertia, (Inertia{35, 35, 0}));
  expect_factor_of(original, front);

  // Both errors carry the column and its pivot. Here column 1 has a pivot of only 1e-20.
  OwnedFront zero_pivot = front_of({{1}, {0, 1e-20}});
  EXPECT_EQ(factor_sqd(zero_pivot, 2), to_string(TivakError{SqdContractViolated{1, 1e-20}}));
  // The pivot 1 is fine by itself, but the multiplier 1e8 below it is too large, so column 0 is
  // reported.
  OwnedFront growth = front_of({{1}, {1e8, 1}});
  EXPECT_EQ(factor_sqd(growth, 2), to_string(TivakError{SqdContractViolated{0, 1.0}}));
}

}  // namespace
}  // namespace tivak::test
