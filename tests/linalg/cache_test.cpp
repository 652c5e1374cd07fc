/*
 * Checks the tags that serve as cache keys, and a Cache that looks values up by a list of tags
 * plus a list of numbers. A cache may be unbounded or hold a fixed number of insertions, of which
 * the oldest goes first. The last test compares it step by step with a plain queue.
 */
#include "linalg/cache.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <thread>
#include <utility>

namespace velkin {
namespace {

TEST(Tag, EachThreadCountsFromOne) {
  // A new thread has drawn no tags yet, whatever other tests did on the main one.
  std::thread([] {
    EXPECT_EQ(next_tag().count, 1U);
    EXPECT_EQ(next_tag().count, 2U);
  }).join();
}

TEST(Cache, AnswersOnlyTheExactKeyWithTheNewestValue) {
  const Tag a = next_tag();
  const Tag b = next_tag();
  // With no size limit, a miss below can only come from the key.
  Cache<int> cache(std::nullopt);
  cache.add(1, {a, b});
  cache.add(2, {a, b}, {0.5});
  cache.add(3, {a, b});

  EXPECT_EQ(cache.get({a, b}), 3);
  EXPECT_EQ(cache.get({a, b}, {0.5}), 2);
  EXPECT_FALSE(cache.get({a, b}, {0.25}));
  // The order of the tags is part of the key.
  EXPECT_FALSE(cache.get({b, a}));
  EXPECT_FALSE(cache.get({a}));

  // Keys longer than an entry holds inside.
  const Tag c = next_tag();
  const Tag d = next_tag();
  cache.add(4, {a, b, c, d}, {0.5, 0.25});
  EXPECT_EQ(cache.get({a, b, c, d}, {0.5, 0.25}), 4);
  EXPECT_FALSE(cache.get({a, b, c}, {0.5, 0.25}));
  EXPECT_FALSE(cache.get({a, b, c, d}, {0.5}));
  EXPECT_EQ(cache.get({a, b}), 3);
}

TEST(Cache, DropsTheOldestInsertionHoweverOftenItWasUsed) {
  Cache<int> cache(2);
  int computed = 0;
  // The counter rises only on a miss, so the returned number tells whether a value was cached or
  // computed again.
  const auto value_for = [&](Tag tag) {
    return cache.get_or_compute({tag}, [&] { return ++computed; });
  };
  const Tag a = next_tag();
  const Tag b = next_tag();
  const Tag c = next_tag();

  EXPECT_EQ(value_for(a), 1);
  EXPECT_EQ(value_for(b), 2);
  EXPECT_EQ(value_for(a), 1);
  // Inserting c drops a, the oldest insertion, although a was read last. Dropping the least
  // recently used would have lost b, and the next line would give 4 instead of 2.
  EXPECT_EQ(value_for(c), 3);
  EXPECT_EQ(value_for(b), 2);
  EXPECT_EQ(value_for(a), 4);

  // The oldest entry's key storage is taken over by a key of another length.
  Cache<int> single(1);
  single.add(1, {a, b, c, a}, {0.5, 0.5});
  single.add(2, {c});
  EXPECT_FALSE(single.get({a, b, c, a}, {0.5, 0.5}));
  EXPECT_EQ(single.get({c}), 2);
  single.add(3, {b, c, a, b});
  EXPECT_FALSE(single.get({c}));
  EXPECT_EQ(single.get({b, c, a, b}), 3);
}

/// The newest of the last `max_size` insertions with the key, if any.
std::optional<int> newest_of_last(const std::deque<std::pair<Tag, int>>& inserted, Tag key) {
  // The newest come first, so the first match is the answer.
  for (const auto& [tag, value] : inserted) {
    if (tag == key) return value;
  }
  return std::nullopt;
}

TEST(Cache, AnswersAsAQueueOfTheLastInsertionsWhileItGoesRound) {
  const Tag keys[] = {next_tag(), next_tag(), next_tag(), next_tag()};
  for (const std::size_t max_size : {1, 2, 3, 5}) {
    Cache<int> cache(max_size);
    std::deque<std::pair<Tag, int>> inserted;  // Newest first.
    for (int value = 0; value < 23; ++value) {
      // Keys repeat out of step with the ring, so duplicates sit at every distance.
      const Tag key = keys[(value * value + value / 3) % 4];
      cache.add(value, {key});
      inserted.emplace_front(key, value);
      // Trimming after each insertion keeps the queue equal to what the cache should hold;
      // duplicates take up places as well.
      if (inserted.size() > max_size) inserted.pop_back();
      for (const Tag probe : keys) {
        SCOPED_TRACE(testing::Message() << "max_size " << max_size << ", after " << value);
        EXPECT_EQ(cache.get({probe}), newest_of_last(inserted, probe));
      }
    }
    EXPECT_EQ(cache.size(), max_size);
  }
}

}  // namespace
}  // namespace velkin
