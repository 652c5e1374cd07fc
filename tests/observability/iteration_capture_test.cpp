/*
 * Emits iteration events on the logging macros and checks which of them a capture hands back when
 * it ends. A capture is opened as a guard, events are reported while it is open, and moving the
 * guard into the ending call closes it and yields the records in order. Captures nest, and the
 * innermost open one takes the event.
 */
#include "observability/iteration_capture.hpp"

#include <gmock/gmock.h>

#include <thread>

#include "support/log_recorder.hpp"

namespace velkin {
namespace {

using logging::kIteration;
using logging::Level;
using logging::Span;
using testing::ElementsAre;

void report(int iteration) { VELKIN_EVENT(Level::Info, kIteration, {"iter", iteration}); }

// Takes the guard by value, so the caller has to move it in and the capture is over when this
// returns.
std::vector<int> iterations_of(IterationCaptureGuard capture) {
  std::vector<int> iterations;
  for (const auto& record : end_iteration_capture(std::move(capture)))
    iterations.push_back(record.iter);
  return iterations;
}

class IterationCapture : public testing::Test {
  test::LogRecorder listeners_;
};

TEST_F(IterationCapture, TakesFieldsByNameAndType) {
  auto capture = begin_iteration_capture();
  VELKIN_EVENT(Level::Info, kIteration, {"objective", 1.0}, {"inf_pr", 2.0}, {"inf_du", 3.0},
               {"mu", 4.0}, {"d_norm", 5.0}, {"regularization", 6.0}, {"alpha_dual", 7.0},
               {"alpha_primal", 8.0}, {"iter", 9}, {"ls_trials", 10U}, {"alpha_char", "σx"},
               {"resto_kind", "soft"});
  // Values of the wrong kind leave the defaults in place: an integer does not fill the
  // floating-point mu, UINT64_MAX does not fit iter, which stays -1, and an empty string leaves a
  // blank. In the event before, only the first character of "σx" is kept.
  VELKIN_EVENT(Level::Trace, kIteration, {"mu", 1}, {"iter", UINT64_MAX}, {"alpha_char", ""});
  EXPECT_THAT(end_iteration_capture(std::move(capture)),
              ElementsAre(testing::FieldsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, U'σ'),
                          testing::FieldsAre(0, 0, 0, 0, 0, 0, 0, 0, -1, 0, U' ')));
}

TEST_F(IterationCapture, SkipsRestorationRunsOtherTargetsAndOtherThreads) {
  auto capture = begin_iteration_capture();
  const Span solve(Level::Info, logging::kAlgorithm, "solve");
  report(0);
  {
    const Span restoration(Level::Trace, logging::kRestoration, kRestorationSpan);
    // The innermost span is an ordinary solve here, so 10 is skipped only if the enclosing spans
    // are searched too.
    const Span inner_solve(Level::Info, logging::kAlgorithm, "solve");
    report(10);
  }
  VELKIN_EVENT(Level::Info, "velkin::iterations", {"iter", 20});
  std::thread([] {
    const test::LogRecorder listeners;
    report(30);
  }).join();
  // Restoration has closed by now, so capturing must have resumed.
  report(1);
  EXPECT_THAT(iterations_of(std::move(capture)), ElementsAre(0, 1));
}

TEST_F(IterationCapture, NestsAndSurvivesAnAbandonedInnerCapture) {
  auto outer = begin_iteration_capture();
  report(0);
  auto inner = begin_iteration_capture();
  report(10);
  EXPECT_THAT(iterations_of(std::move(inner)), ElementsAre(10));
  {
    // This guard is destroyed without being ended: 20 is lost with it, and the outer capture
    // receives events again.
    const auto abandoned = begin_iteration_capture();
    report(20);
  }
  report(1);
  EXPECT_TRUE(iteration_capture_active());
  EXPECT_THAT(iterations_of(std::move(outer)), ElementsAre(0, 1));
  EXPECT_FALSE(iteration_capture_active());
}

}  // namespace
}  // namespace velkin
