/*
 * Checks the logging path from filter text to finished line: parsing and matching of level
 * filters, the text and JSON renderings, lazy evaluation of event arguments, and the set-up read
 * from the environment. The set-up tests run in a child process and judge it by its exit code and
 * by what it wrote to standard error. One of them writes from several threads and a forked process
 * at once to see that lines stay whole.
 */
#include "observability/log.hpp"

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "observability/iteration_capture.hpp"
#include "observability/line_format.hpp"
#include "observability/log_setup.hpp"
#include "support/scoped_environment.hpp"

namespace velkin::logging {
namespace {

using testing::ExitedWithCode;

// A bare level applies to every target, and a bare target admits all its levels and silences the
// others. Prefixes are compared by character, not by path segment, so "velkin::lin" covers
// velkin::linsol. A repeated prefix takes its last level, and a trailing comma is accepted.
TEST(LevelFilter, TheLongestPrefixDecides) {
  const struct {
    const char* specification;
    Level level;
    std::string_view target;
    bool admitted;
  } cases[] = {
      {"WARN", Level::Warn, kMu, true},
      {"warn", Level::Info, kMu, false},
      {"off", Level::Error, kMu, false},
      {"velkin::mu", Level::Trace, kMu, true},
      {"velkin::mu", Level::Error, kSqp, false},
      {"velkin::lin=debug, velkin=off", Level::Debug, kLinsol, true},
      {"velkin::lin=debug, velkin=off", Level::Error, kMu, false},
      {"trace,velkin::mu=error,", Level::Warn, kMu, false},
      {"velkin=off,velkin=info", Level::Info, kMu, true},
  };
  for (const auto& [specification, level, target, admitted] : cases) {
    EXPECT_EQ(LevelFilter::parse(specification).value().admits(level, target), admitted)
        << specification << " for " << target;
  }
  for (const char* malformed : {"", "debug,velkin=loud", "=info", "velkin=", "two words"}) {
    EXPECT_FALSE(LevelFilter::parse(malformed)) << malformed;
  }
}

TEST(LineFormat, TextShowsTheMessageBareAndOtherFieldsByName) {
  // The char 'f' is printed as a quoted string, and 1.0 keeps its decimal so that it still reads
  // as a floating-point number.
  const Field fields[] = {{"message", "done"}, {"n", 3}, {"mu", 1.0}, {"tag", 'f'}, {"ok", true}};
  EXPECT_EQ(text_line({Level::Info, kLinsol, fields, nullptr}, false),
            " INFO velkin::linsol: done n=3 mu=1.0 tag=\"f\" ok=true\n");
  EXPECT_EQ(text_line({Level::Warn, kMu, {fields, 2}, nullptr}, true),
            "\x1b[38;2;232;122;30m WARN\x1b[0m velkin::mu: done \x1b[3mn\x1b[0m=3\n");
}

TEST(LineFormat, JsonCarriesTheAdmittedSpansWithTheirRecordedFields) {
  const Span solve(Level::Info, kAlgorithm, "solve");
  const Span hidden(Level::Debug, kAlgorithm, "hidden");
  // Fields named without a value are only declared: "n" is filled in below and appears, "never"
  // stays empty and is left out, and "undeclared" is dropped because the span did not announce it.
  const Span inner(Level::Info, kLinsol, "factor", {{"n"}, {"never"}});
  record_in_current_span({{"n", 4}, {"undeclared", 5}});

  // NaN has no JSON form and becomes null; the line break in the message has to be escaped, or the
  // record would span two lines.
  const Field fields[] = {{"message", "a\nb"}, {"mu", 1e-9}, {"f", kNaN}};
  const std::chrono::system_clock::time_point time(std::chrono::microseconds(1709251199000042));
  // The filter given here applies to spans as well, so the debug span "hidden" is missing from the
  // list although it encloses "factor".
  EXPECT_EQ(json_line({Level::Error, kMu, fields, &inner}, LevelFilter(Level::Info), time),
            R"({"timestamp":"2024-02-29T23:59:59.000042Z","level":"ERROR",)"
            R"("fields":{"message":"a\nb","mu":1e-9,"f":null},"target":"velkin::mu",)"
            R"("span":{"n":4,"name":"factor"},"spans":[{"name":"solve"},{"n":4,"name":"factor"}]})"
            "\n");
}

TEST(Log, AnEventThatNobodyHearsEvaluatesNothing) {
  // The only listener is a capture layer with no capture open, so the macros must skip their
  // arguments altogether; a single increment would show that they were evaluated too early.
  const ScopedDispatcher listeners({std::make_shared<IterationCaptureLayer>()});
  int evaluations = 0;
  VELKIN_ERROR(kMu, "{}", ++evaluations);
  VELKIN_EVENT(Level::Error, kMu, {"n", ++evaluations});
  EXPECT_EQ(evaluations, 0);
}

// The set-up lasts for the life of a process, so each of these tests runs in a child.

/// Logs three events, and exits with the number of iterations that were captured.
[[noreturn]] void log_and_exit(const char* format, const char* filter) {
  const test::ScopedEnvironment variables[] = {{"VELKIN_LOG_FORMAT", format},
                                               {"VELKIN_LOG", filter},
                                               {"CLICOLOR_FORCE", nullptr},
                                               {"NO_COLOR", "1"}};
  VELKIN_ERROR(kMu, "before the set-up");
  init_logging();
  // Changing the filter after the first set-up must have no effect, and nor must the second call;
  // the warning expected from the child would vanish if "off" were taken up.
  const test::ScopedEnvironment too_late("VELKIN_LOG", "off");
  init_logging();

  auto capture = begin_iteration_capture();
  VELKIN_DEBUG(kMu, "mu={:.1e}", 0.1);
  VELKIN_WARN(kSqp, "json={}", json_log_format_active());
  VELKIN_EVENT(Level::Info, kIteration, {"iter", 0});
  // The exit code carries the capture count to the parent. Leaving by _exit also skips static
  // destructors and exit handlers in the child.
  _exit(static_cast<int>(end_iteration_capture(std::move(capture)).size()));
}

TEST(LogSetupDeathTest, FollowsTheEnvironmentAndAlwaysCaptures) {
  const std::string warning = " WARN velkin::sqp: json=false\n";
  // An unknown format or a malformed filter behaves as if it were unset, and the format name is
  // matched whatever its case. Text output leaves out the iteration event even where the filter
  // admits it, while JSON prints it. Exit code 1 in every row shows that the capture works even
  // with the filter "off".
  const struct {
    const char* format;
    const char* filter;
    testing::Matcher<const std::string&> log;
  } cases[] = {
      {nullptr, nullptr, warning},
      {"jsonl", "debug,velkin=loud", warning},
      {"text", "debug,velkin::iteration=info", "DEBUG velkin::mu: mu=1.0e-1\n" + warning},
      {"json", "off", testing::IsEmpty()},
      {"JSon", nullptr, testing::MatchesRegex(".*\"json=true\".*\n.*\\{\"iter\":0\\}.*\n")},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(log_and_exit(c.format, c.filter), ExitedWithCode(1), c.log);
}

constexpr int kThreads = 4;
constexpr int kLinesPerWriter = 200;

[[noreturn]] void log_from_threads_and_a_forked_child() {
  const test::ScopedEnvironment variables[] = {{"VELKIN_LOG_FORMAT", "json"},
                                               {"VELKIN_LOG", "info"}};
  init_logging();
  const auto write_lines = [] {
    const Span span(Level::Info, kMu, "writer");
    for (int i = 0; i < kLinesPerWriter; ++i) VELKIN_INFO(kMu, "line");
  };
  // Forking after the set-up lets both processes write through the same inherited log, and forking
  // before the threads start leaves the child with a single, consistent thread.
  if (fork() == 0) {
    write_lines();
    // Without this the child would run on into the parent's code and start threads of its own.
    _exit(0);
  }
  std::vector<std::jthread> threads(kThreads);
  for (auto& thread : threads) thread = std::jthread(write_lines);
  // Destroying each jthread joins it, so all lines of this process are out before it waits for the
  // child and exits.
  threads.clear();
  wait(nullptr);
  _exit(0);
}

TEST(LogSetupDeathTest, ConcurrentWritersKeepTheirLinesWholeAndTheirSpansApart) {
  const auto is_intact = [](const std::string& log) {
    const auto lines = split(trim(log), '\n');
    const auto intact = std::count_if(lines.begin(), lines.end(), [&](std::string_view line) {
      // Timestamps have a fixed width, so whole lines are equally long. A span leaking in from
      // another thread would add an entry to the list and spoil the ending.
      return line.size() == lines[0].size() && line.ends_with(R"("spans":[{"name":"writer"}]})");
    });
    // Four threads and one child at 200 lines each make 1000.
    return intact == (kThreads + 1) * kLinesPerWriter;
  };
  EXPECT_EXIT(log_from_threads_and_a_forked_child(), ExitedWithCode(0), testing::Truly(is_intact));
}

}  // namespace
}  // namespace velkin::logging
