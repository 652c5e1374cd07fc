/*
 * Runs the textbook and the Harris ratio test on small hand-made candidate lists, and compares the
 * blocking slot and the length of the step.
 */
#include "qp/ratio_test.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velkin {
namespace {

constexpr double kTolerance = 1e-6;

RatioCandidate row(int slot, double ratio, double pivot) {
  return {slot, false, WorkingSetStatus::AtLower, ratio, pivot};
}

RatioCandidate bound(int slot, double ratio, double pivot) {
  return {slot, true, WorkingSetStatus::AtLower, ratio, pivot};
}

TEST(RatioTest, PicksTheBlocker) {
  // Stands for an empty result, so it must not be a slot that a candidate uses.
  constexpr int kNothing = -1;
  const struct {
    const char* name;
    std::vector<RatioCandidate> candidates;
    int textbook;
    int harris;
  } cases[] = {
      {"no candidate", {}, kNothing, kNothing},
      {"all beyond the full step", {row(0, 1, 1), row(1, 2, 5)}, kNothing, kNothing},
      {"a larger pivot within the tolerance", {row(0, 0.5, 1), row(1, 0.5 + 1e-7, 2)}, 0, 1},
      {"a larger pivot beyond it", {row(0, 0.5, 1), row(1, 0.5 + 1e-5, 2)}, 0, 0},
      {"tiny ratios of a long step", {row(0, 1e-12, 1e8), row(1, 2e-12, 2e8)}, 0, 0},
      {"ties", {bound(7, 0.5, 1), row(0, 0.5, 1), row(1, 0.5, 1)}, 7, 0},
  };
  for (const auto& [name, candidates, textbook, harris] : cases) {
    SCOPED_TRACE(name);
    const auto plain = textbook_ratio_test(candidates, 1.0);
    const auto relaxed = harris_ratio_test(candidates, 1.0, kTolerance);
    EXPECT_EQ(plain ? plain->blocker.slot : kNothing, textbook);
    EXPECT_EQ(relaxed ? relaxed->blocker.slot : kNothing, harris);
    if (!relaxed) continue;
    for (const RatioCandidate& c : candidates) {
      // A Harris step may pass a candidate's ratio, but the overshoot times the pivot must stay
      // within the tolerance; 1.001 leaves room for rounding. For the tiny ratios, stopping at
      // 2e-12 would overshoot row 0 by 1e-12 · 1e8 = 1e-4, so row 0 has to block.
      EXPECT_LE((relaxed->length - c.ratio) * c.pivot, 1.001 * kTolerance);
    }
  }
}

// A candidate already passed has a negative ratio; it still blocks, with a step of 0 instead of
// −0.1.
TEST(RatioTest, NeverStepsBackwards) {
  const std::vector passed = {row(0, -0.1, 1)};
  EXPECT_EQ(textbook_ratio_test(passed, 1.0)->length, 0.0);
  EXPECT_EQ(harris_ratio_test(passed, 1.0, kTolerance)->length, 0.0);
}

}  // namespace
}  // namespace velkin
