/*
 * Checks a filter of pairs of constraint violation and objective, both of which should be small.
 */
#include "sqp/sqp_filter.hpp"

#include <gmock/gmock.h>

namespace velkin {
namespace {

TEST(SqpFilter, ATrialPointMustBeatEveryEntryInOneCoordinate) {
  const FilterPair trial{0.3, 15};
  const FilterPair current{1, 100};
  SqpFilter filter;
  EXPECT_FALSE(filter.accepts(current, current));
  filter.add({0.5, 10});
  filter.add({0.1, 20});
  EXPECT_TRUE(filter.accepts(trial, current));
  // 0.3 > 0.2 and 15 > 12, so this entry blocks the trial point in both coordinates.
  filter.add({0.2, 12});
  EXPECT_FALSE(filter.accepts(trial, current));

  // Better than (0.5, 10) and (0.2, 12) in both coordinates, so they go; (0.1, 20) has less
  // violation and stays.
  filter.add({0.15, 9});
  EXPECT_THAT(filter.entries(), testing::ElementsAre(FilterPair{0.1, 20}.with_margins(),
                                                     FilterPair{0.15, 9}.with_margins()));
}

TEST(SqpFilter, AFeasiblePointIsLeftOnlyForALowerObjective) {
  const SqpFilter filter;
  EXPECT_FALSE(filter.accepts({0, 2}, {0, 1}));
  EXPECT_TRUE(filter.accepts({5, 0.5}, {0, 1}));
}

}  // namespace
}  // namespace velkin
