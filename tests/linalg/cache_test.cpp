#include "linalg/cache.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace velkin {
namespace {

TEST(Tag, EachThreadCountsFromOne) {
  std::thread([] {
    EXPECT_EQ(next_tag().count, 1U);
    EXPECT_EQ(next_tag().count, 2U);
  }).join();
}

TEST(Cache, AnswersOnlyTheExactKeyWithTheNewestValue) {
  const Tag a = next_tag();
  const Tag b = next_tag();
  Cache<int> cache(std::nullopt);
  cache.add(1, {a, b});
  cache.add(2, {a, b}, {0.5});
  cache.add(3, {a, b});

  EXPECT_EQ(cache.get({a, b}), 3);
  EXPECT_EQ(cache.get({a, b}, {0.5}), 2);
  EXPECT_FALSE(cache.get({a, b}, {0.25}));
  EXPECT_FALSE(cache.get({b, a}));
  EXPECT_FALSE(cache.get({a}));
}

TEST(Cache, DropsTheOldestInsertionHoweverOftenItWasUsed) {
  Cache<int> cache(2);
  int computed = 0;
  const auto value_for = [&](Tag tag) {
    return cache.get_or_compute({tag}, [&] { return ++computed; });
  };
  const Tag a = next_tag();
  const Tag b = next_tag();
  const Tag c = next_tag();

  EXPECT_EQ(value_for(a), 1);
  EXPECT_EQ(value_for(b), 2);
  EXPECT_EQ(value_for(a), 1);
  EXPECT_EQ(value_for(c), 3);
  EXPECT_EQ(value_for(b), 2);
  EXPECT_EQ(value_for(a), 4);
}

}  // namespace
}  // namespace velkin
