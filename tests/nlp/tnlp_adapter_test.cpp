/*
 * Checks how the adapter sorts variables and rows by their bounds, and how it words its refusals.
 * Creating it yields either index maps or an error with a kind and a message. The maps hold two
 * numberings: the user's, and the positions that remain after fixed variables are removed and rows
 * are split.
 */
#include "nlp/tnlp_adapter.hpp"

#include <gmock/gmock.h>

#include "support/nlp_problems.hpp"

namespace velkin::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

ProblemDefinition with_bounds(Values x_l, Values x_u, Values g_l = {}, Values g_u = {}) {
  return {.x0 = Values(x_l.size()), .x_l = x_l, .x_u = x_u, .g_l = g_l, .g_u = g_u};
}

NlpIndexMaps classify(ProblemDefinition problem, const BoundRules& rules = {}) {
  return TNLPAdapter::create(make_tnlp(std::move(problem)), rules)->maps();
}

TEST(TnlpAdapter, ClassifiesVariablesAndRows) {
  // A bound at the limit of ±1e19 counts as absent, while −9.999e18 still counts. NaN bounds leave
  // variable 3 free, not fixed. Equal limits make row 1 an equality even at 1e20.
  const NlpIndexMaps maps =
      classify(with_bounds({-1e19, 2, -9.999e18, kNaN, 0}, {1, 2, 1e19, kNaN, 1},
                           {0, 1e20, -kInfinity, -1e19}, {1, 1e20, 3, 1e19}));
  EXPECT_THAT(maps.x_full_index, ElementsAre(0, 2, 3, 4));
  EXPECT_THAT(maps.x_position, ElementsAre(0, NlpIndexMaps::kRemoved, 1, 2, 3));
  EXPECT_THAT(maps.fixed_index, ElementsAre(1));
  EXPECT_THAT(maps.fixed_value, ElementsAre(2));
  // Positions among the kept variables, not the user's indices: 1 and 3 stand for variables 2 and
  // 4.
  EXPECT_THAT(maps.x_l_index, ElementsAre(1, 3));
  EXPECT_THAT(maps.x_u_index, ElementsAre(0, 3));
  EXPECT_THAT(maps.c_rows, ElementsAre(1));
  EXPECT_THAT(maps.d_rows, ElementsAre(0, 2, 3));
  EXPECT_THAT(maps.d_l_index, ElementsAre(0));
  // Positions within `d_rows`, so 1 stands for row 2.
  EXPECT_THAT(maps.d_u_index, ElementsAre(0, 1));
}

TEST(TnlpAdapter, KeepsFixedVariablesOnRequestOrWhenTheEqualitiesNeedThem) {
  const Values rhs = {0, 0};
  const ProblemDefinition one_fixed = with_bounds({1e20, 0, 0}, {1e20, 1, 1}, rhs, rhs);
  EXPECT_THAT(classify(one_fixed).fixed_index, ElementsAre(0));

  const NlpIndexMaps relaxed = classify(one_fixed, {.relax_fixed = true});
  EXPECT_THAT(relaxed.fixed_index, IsEmpty());
  // The variable that was fixed keeps its upper bound, although 1e20 lies beyond the limit for
  // others.
  EXPECT_THAT(relaxed.x_u_index, ElementsAre(0, 1, 2));

  // Removing two of three variables would leave one for two equalities, so none is removed. With
  // all three fixed, as below, they are removed after all.
  EXPECT_EQ(classify(with_bounds({1, 1, 0}, {1, 1, 1}, rhs, rhs)).n_x(), 3);
  EXPECT_EQ(classify(with_bounds({1, 1, 1}, {1, 1, 1}, rhs, rhs)).n_x(), 0);
}

TEST(TnlpAdapter, NamesWhatIsWrongWithAProblem) {
  const std::string limits =
      R"(Option "nlp_lower_bound_inf" must be smaller than "nlp_upper_bound_inf".)";
  // Equal limits are refused as well as NaN, which is not smaller than anything. Indices in the
  // messages count from zero, and numbers are right-aligned in 25 characters.
  const struct {
    ProblemDefinition problem;
    BoundRules rules;
    ExceptionKind kind;
    std::string message;
  } cases[] = {
      {hs71(), {.lower_inf = 5, .upper_inf = 5}, ExceptionKind::OptionInvalid, limits},
      {hs71(), {.lower_inf = kNaN}, ExceptionKind::OptionInvalid, limits},
      {{}, {}, ExceptionKind::InvalidTnlp, "TNLP::get_nlp_info reported n = 0 (must be > 0)."},
      {with_bounds({0}, {1}, {0}, {}),
       {},
       ExceptionKind::InvalidTnlp,
       "TNLP::get_bounds_info returned false."},
      {with_bounds({0, 1}, {1, 1e-5}, {1}, {0}),
       {},
       ExceptionKind::InconsistentBounds,
       "There are inconsistent bounds on variable 1: lower =      1.0000000000000000e0 and upper "
       "=     1.0000000000000001e-5."},
      {with_bounds({0}, {1}, {2}, {-2}),
       {},
       ExceptionKind::InconsistentBounds,
       "There are inconsistent bounds on constraint function 0: lower =      2.0000000000000000e0 "
       "and upper =     -2.0000000000000000e0."},
  };
  for (const auto& [problem, rules, kind, message] : cases) {
    const auto adapter = TNLPAdapter::create(make_tnlp(problem), rules);
    // The error may be read only if the creation failed, so the test stops here otherwise.
    ASSERT_FALSE(adapter) << message;
    EXPECT_EQ(adapter.error().kind, kind) << message;
    EXPECT_EQ(adapter.error().message, message);
  }
}

}  // namespace
}  // namespace velkin::test
