/*
 * Runs tables of small adjacency arrays through GraphView::create and Pattern::from_view. The
 * first decides whether row starts and neighbours are consistent at all; the second takes a view
 * that passed and brings its rows to one normal form, so that differently written inputs of the
 * same graph compare equal.
 */
#include "tivak-ordering-core/graph_view.hpp"

#include <gtest/gtest.h>

#include "support/graphs.hpp"

namespace tivak::ordering {
namespace {

// Tidiness is no condition here: a diagonal entry given twice passes, while a bad row start or
// neighbour index does not.
TEST(GraphView, AcceptsOnlyWellFormedRows) {
  const struct {
    const char* name;
    std::size_t n;
    std::vector<int> xadj, adjncy;
    bool valid;
  } cases[] = {
      {"empty", 0, {0}, {}, true},
      {"repeated diagonal", 1, {0, 2}, {0, 0}, true},
      {"no row starts", 0, {}, {}, false},
      {"a row start short", 2, {0, 0}, {}, false},
      {"first start not zero", 1, {1, 1}, {0}, false},
      {"decreasing starts", 2, {0, 2, 1}, {1}, false},
      {"entries left over", 2, {0, 1, 1}, {1, 0}, false},
      {"neighbour n", 2, {0, 1, 2}, {1, 2}, false},
      {"negative neighbour", 2, {0, 1, 2}, {1, -1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GraphView::create(c.n, c.xadj, c.adjncy).has_value(), c.valid) << c.name;
  }
}

// The inputs all describe the path 0 – 1 – 2. The normal form is sorted, holds an edge once in
// each direction and drops the diagonal: the upper triangle {1}, {2}, {} becomes {1}, {0, 2}, {1}.
TEST(Pattern, TidiesRowsThatLookAlmostRight) {
  const Pattern expected = graphs::path(3);
  const Pattern cases[] = {
      {{0, 2, 5, 7}, {0, 1, 0, 1, 2, 1, 2}},  // with the diagonal
      {{0, 2, 5, 6}, {1, 1, 0, 0, 2, 1}},     // an edge twice, in both directions
      {{0, 1, 3, 4}, {1, 2, 0, 1}},           // unsorted
      {{0, 1, 2, 2}, {1, 2}},                 // upper triangle
      {{0, 0, 1, 2}, {0, 1}},                 // lower triangle
  };
  for (const Pattern& rows : cases) {
    const Pattern pattern = *Pattern::from_view(graphs::view_of(rows));
    EXPECT_EQ(pattern.xadj, expected.xadj);
    EXPECT_EQ(pattern.adjncy, expected.adjncy);
  }
}

TEST(OrderingError, InternalMessageCarriesItsDetail) {
  const OrderingError error{OrderingError::Kind::Internal, "no such preset"};
  EXPECT_EQ(error.message(), "ordering internal error: no such preset");
}

}  // namespace
}  // namespace tivak::ordering
