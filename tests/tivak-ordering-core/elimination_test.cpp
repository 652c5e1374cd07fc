/*
 * Runs three elimination orderings, two of minimum degree and one of minimum fill, through a
 * common suite, and then checks what is peculiar to one method. The suite compares the counters
 * that a method reports with the factor that its order really gives. The last two tests reach into
 * the quotient graph, where scores and marks come near the limit of an `int`.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "support/ordering_checks.hpp"
#include "tivak-ordering-core/amd.hpp"
#include "tivak-ordering-core/amf.hpp"
#include "tivak-ordering-core/quotient_graph/pivot_policy.hpp"

namespace tivak::ordering {
namespace {

using graphs::view_of;

// These wrappers give the methods one signature, so that they can be values of the same test
// parameter.
Result<Ordering> degree(const GraphView& view) { return order_amd(view); }
Result<Ordering> timid_degree(const GraphView& view) { return order_amd(view, {10.0, false}); }
Result<Ordering> fill(const GraphView& view) { return order_amf(view); }

class Elimination : public testing::TestWithParam<checks::Method> {
 protected:
  static Ordering order(const Pattern& graph) { return *GetParam()(view_of(graph)); }
};

// The names go by position and must stay in the order of the values below.
std::string method_name(const testing::TestParamInfo<checks::Method>& test) {
  return std::array{"Degree", "TimidDegree", "Fill"}[test.index];
}

INSTANTIATE_TEST_SUITE_P(All, Elimination, testing::Values(degree, timid_degree, fill),
                         method_name);

TEST_P(Elimination, OrdersAwkwardGraphs) { checks::expect_sound_ordering(GetParam()); }

TEST_P(Elimination, PredictsTheSizeOfTheFactor) {
  int compactions = 0;
  for (const auto& [name, graph] : checks::awkward_graphs()) {
    SCOPED_TRACE(name);
    const Ordering ordering = order(graph);
    const EliminationCounters& counters = ordering.stats.elimination;
    const auto actual = static_cast<double>(graphs::factor_entries(graph, ordering.perm));
    // The prediction is an upper bound on the entries of the factor. How close it is gets checked
    // just for graphs with no dense rows set aside.
    EXPECT_GE(counters.lnz, actual);
    if (counters.n_dense == 0) {
      // Not exact: a variable that is numbered ahead of its pivot may have a shorter column.
      EXPECT_LE(counters.lnz, 1.1 * actual);
    }
    compactions += counters.ncmpa;
  }
  // Ensures that at least one graph makes the method compact its work array, so that this path is
  // tested as well.
  EXPECT_GT(compactions, 0) << "no graph fills the work array";
}

TEST_P(Elimination, BreaksTiesAsDocumented) {
  EXPECT_EQ(order(graphs::path(3)).perm, (Permutation{2, 0, 1}));
  EXPECT_EQ(order(graphs::edgeless(5)).perm, graphs::identity(5));

  // In a clique all vertices are alike: the first pivot takes the other 19 with it by mass
  // elimination.
  const Ordering clique = order(graphs::clique(20));
  EXPECT_EQ(clique.perm, graphs::identity(20));
  EXPECT_EQ(clique.stats.elimination.n_mass, 19);
  EXPECT_EQ(clique.stats.elimination.nms_lu, 19 * 20 * 39 / 6);  // 1² + … + 19²
  // The sum of k(k + 1)/2 for k from 1 to 19, which is 1,330.
  EXPECT_EQ(clique.stats.elimination.nms_ldl, 19 * 20 * 21 / 6);
}

TEST_P(Elimination, OrdersDenseRowsLast) {
  const Ordering ordering = order(graphs::star(301));
  // Vertex 0 is the hub, with degree 300. The rotation gives 1, 2, …, 300, 0, and each leaf then
  // has one entry in the factor, in the hub's row.
  Permutation expected = graphs::identity(301);
  std::rotate(expected.begin(), expected.begin() + 1, expected.end());
  EXPECT_EQ(ordering.perm, expected);
  EXPECT_EQ(ordering.stats.elimination.n_dense, 1);
  EXPECT_EQ(ordering.stats.elimination.lnz, 300);
}

TEST(MinimumDegree, NegativeFactorSetsOnlyFullRowsAside) {
  const auto dense_rows = [](const Pattern& graph) {
    return order_amd(view_of(graph), {.dense_alpha = -1})->stats.elimination.n_dense;
  };
  // A single hub is joined to all the other vertices, so its row is full.
  EXPECT_EQ(dense_rows(graphs::path(100, 1)), 1);
  EXPECT_EQ(dense_rows(graphs::path(100, 2)), 0);  // The hubs miss each other.
}

TEST(MinimumDegree, KeepsItsFillOnTheGrid) { EXPECT_EQ(checks::grid_fill(degree), 196'332); }

TEST(MinimumFill, KeepsItsFillOnTheGrid) { EXPECT_EQ(checks::grid_fill(fill), 165'551); }

TEST(MinimumFill, ScoresOfHugeElementsSaturate) {
  using quotient_graph::MinimumFill;
  constexpr int kVertices = 1'000'000;
  quotient_graph::Node variable{.degree = kVertices - 1};
  MinimumFill::Estimate estimate;
  // The 139,999 is 2 · 100,000 - 60,000 - 1. The product does not fit an `int`, so the stored
  // score must stop at the largest one instead of wrapping round.
  estimate.add_element({.degree = 100'000}, 60'000);  // 60,000 · 139,999 > 2³²
  estimate.store(variable, 1);
  EXPECT_EQ(variable.score, std::numeric_limits<int>::max());

  const MinimumFill policy(kVertices);
  EXPECT_LE(policy.rescore(variable, 200'000, kVertices), policy.last_bucket());
  // The 459,999 is 2 · 200,000 + 60,000 - 1. The product is formed in `double`, as it too exceeds
  // an `int`. Scaled down by the number of vertices, the score is about 12,726, and the tolerance
  // allows for rounding.
  const double fill = (459'999.0 * 60'000 - std::numeric_limits<int>::max()) / 2;
  EXPECT_NEAR(variable.score, fill / kVertices, 0.5);
}

TEST(QuotientWorkspace, MarkerRestartsBeforeItOverflows) {
  constexpr int kVertices = 50'000;
  quotient_graph::QuotientWorkspace graph(graphs::edgeless(kVertices), 10.0);
  // Node 0 is out of the graph from here on, and its mark of 0 must survive every restart.
  graph[0].absorb_into(1);
  for (int round = 0; round < kVertices; ++round) {
    // The highest mark a round may set. Afterwards it must be out of date but still positive. The
    // marks advance by more than 50,000 in each of 50,000 rounds, over 2.5 · 10⁹ in all, so they
    // cannot pass without a restart.
    graph[1].w = graph.wflg() + kVertices;
    graph.forget_marks(kVertices);
    ASSERT_TRUE(0 < graph[1].w && graph[1].w < graph.wflg());
  }
  EXPECT_EQ(graph[0].w, 0);
}

}  // namespace
}  // namespace tivak::ordering
