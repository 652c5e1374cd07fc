/*
 * Checks timers against real elapsed time, then the printed report, then the way a Journalist
 * passes text to its journals. The timing tests really sleep, so they bound the measured times
 * instead of expecting exact ones.
 */
#include "common/timing.hpp"

#include <gmock/gmock.h>

#include <thread>

#include "common/journalist.hpp"

namespace velkin {
namespace {

// Two milliseconds exceed the 0.001 s expected below and show as a nonzero digit in a report with
// three decimals.
void let_time_pass() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

TEST(TimedTask, AddsOnlyTheTimeFromTheLastStartToTheFirstEnd) {
  TimedTask task;
  task.end();
  EXPECT_EQ(task.total().sys, 0.0);

  task.start();
  let_time_pass();
  const double before = process_elapsed_seconds();
  // Starting again discards the first interval. Were it kept, the total would exceed after −
  // before, which spans only the second sleep.
  task.start();
  let_time_pass();
  task.end();
  const double after = process_elapsed_seconds();
  let_time_pass();
  task.end();

  EXPECT_GT(task.total().wall, 0.001);
  EXPECT_LE(task.total().wall, after - before);
}

TEST(TimingStatistics, ReportsAScopeThatThrewOnItsOwnRow) {
  TimingStatistics timing;
  const auto failing_phase = [&] {
    // The destructor stops the timer while the exception unwinds, so the phase is still counted.
    const ScopedTimer timer(timing[Timer::LinearSystemBackSolve]);
    let_time_pass();
    throw std::exception();
  };
  EXPECT_ANY_THROW(failing_phase());

  const std::string report = timing.print_report();
  EXPECT_THAT(
      report,
      testing::StartsWith(
          "\nTiming Statistics:\nOverallAlgorithm....................:           0.000s\n"));
  EXPECT_THAT(report,
              testing::ContainsRegex("\nLinearSystemBackSolve\\.+: +[0-9.]*[1-9][0-9.]*s\n"));
}

TEST(Journalist, ReachesEveryJournal) {
  struct MockJournal : Journal {
    MOCK_METHOD(void, print, (int, std::uint32_t, std::string_view), (override));
  };
  const auto journal = std::make_shared<MockJournal>();
  EXPECT_CALL(*journal, print(/*category=*/13, /*level=*/3, std::string_view("text"))).Times(2);
  // The same journal is listed twice, hence two calls. The Journalist takes the level first, the
  // journal the category first.
  Journalist({journal, journal}).print(/*level=*/3, /*category=*/13, "text");
}

}  // namespace
}  // namespace velkin
