/*
 * Checks when Diagnostics asks for a dump, where the dump goes and how iterate rows are written.
 * Calls to advance_iteration, enter_restoration and leave_restoration move its position, from
 * which directory and dump number follow. The file tests use a temporary directory and read the
 * results back.
 */
#include "common/diagnostics.hpp"

#include <gtest/gtest.h>

#include "support/temporary_directory.hpp"

namespace velkin {
namespace {

TEST(Diagnostics, IsDueWhereItsRuleSaysAndNeverBeforeTheFirstIteration) {
  // The first character is the state before any advance_iteration(); iterations 0 to 3 follow. So
  // exact(2) marks the fourth character, and both ends of a range are included.
  const std::pair<DumpRule, const char*> cases[] = {
      {DumpRule::all(), "-xxxx"},
      {DumpRule::exact(2), "---x-"},
      {DumpRule::range(1, std::nullopt), "--xxx"},
      {DumpRule::range(std::nullopt, 1), "-xx--"},
  };
  for (const auto& [rule, expected] : cases) {
    Diagnostics diagnostics({"", {{DumpKind::Kkt, rule}}});
    std::string due;
    for (int i = 0; i < 5; ++i, diagnostics.advance_iteration()) {
      due += diagnostics.is_due(DumpKind::Kkt) ? 'x' : '-';
      // A kind without a rule is not due at any time.
      EXPECT_FALSE(diagnostics.is_due(DumpKind::Iterates));
    }
    EXPECT_EQ(due, expected);
  }
}

TEST(Diagnostics, NumbersAndFilesDumpsByPhaseAndIteration) {
  const test::TemporaryDirectory directory;
  Diagnostics diagnostics({directory.path() + "/new", {}});
  const auto dump = [&](std::string_view text) {
    // The number restarts at 1 in each iteration. Restoration counts separately below its parent
    // iteration, and after it the outer count goes on: "d" becomes dump 2 of iteration 1.
    const std::string name = std::to_string(diagnostics.next_kkt_dump_number());
    diagnostics.create_dump_file(name).value().write(text);
  };
  diagnostics.advance_iteration();
  dump("a");
  diagnostics.advance_iteration();
  dump("b");
  diagnostics.enter_restoration();
  diagnostics.advance_iteration();
  dump("c");
  diagnostics.leave_restoration();
  dump("d");

  EXPECT_EQ(directory.read("new/iter_000/1"), "a");
  EXPECT_EQ(directory.read("new/iter_001/1"), "b");
  EXPECT_EQ(directory.read("new/resto/parent_iter_001/iter_000/1"), "c");
  EXPECT_EQ(directory.read("new/iter_001/2"), "d");
  // The given directory is an existing file, so no dump file can be created below it.
  EXPECT_FALSE(Diagnostics({directory.path() + "/new/iter_000/1", {}}).create_dump_file("x"));
}

TEST(Diagnostics, IterateRowsReachTheFileAtOnceAndReplaceThoseOfAnEarlierRun) {
  const test::TemporaryDirectory directory;
  const DiagnosticsSettings settings{directory.path() + "/new", {}};
  Diagnostics first(settings);
  EXPECT_EQ(first.append_iterate_row("lost"), std::errc::no_such_file_or_directory);

  // Creates the directory, without which the row above could not be written.
  ASSERT_TRUE(first.current_dump_dir());
  EXPECT_FALSE(first.append_iterate_row("1"));
  EXPECT_FALSE(first.append_iterate_row("2"));
  EXPECT_EQ(directory.read("new/iterates.jsonl"), "1\n2\n");

  // A new object starts the file afresh, while rows from one object accumulate.
  EXPECT_FALSE(Diagnostics(settings).append_iterate_row("3"));
  EXPECT_EQ(directory.read("new/iterates.jsonl"), "3\n");
}

}  // namespace
}  // namespace velkin
