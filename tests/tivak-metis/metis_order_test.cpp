/*
 * Tests nested dissection in the METIS manner with default and extreme settings, and the sweep
 * that refines a vertex separator. The sweep is run on short paths with known answers, then on
 * random weighted graphs, where its result must still separate the parts and weigh no more than
 * before.
 */
#include "tivak-metis/metis_order.hpp"

#include <gmock/gmock.h>

#include "support/ordering_checks.hpp"
#include "support/partitions.hpp"
#include "tivak-metis/separator_sweep.hpp"
#include "tivak-ordering-core/multilevel/vertex_cover.hpp"

namespace tivak::ordering {
namespace {

using graphs::labels_of;

checks::Method metis(const MetisSettings& settings) {
  return [settings](const GraphView& view) { return metis_order(view, settings); };
}

TEST(MetisND, OrdersAwkwardGraphs) { checks::expect_sound_ordering(metis({})); }

TEST(MetisND, OrdersThemWithExtremeSettings) {
  MetisSettings settings;
  // Sets a low bar for dense vertices and zeroes the limits on leaves, coarsening and passes, so
  // that the ordering must cope with having no leeway there.
  settings.dense_quotient = true;
  settings.dense_threshold = 5;
  settings.leaf_size = settings.coarsen_to = settings.fm_passes = 0;
  settings.ntrials = 1;
  checks::expect_sound_ordering(metis(settings));
}

TEST(MetisND, KeepsItsFillOnTheGrid) { EXPECT_EQ(checks::grid_fill(metis({})), 240'464); }

TEST(MetisND, DenseQuotientOrdersDenseVerticesLastByDegree) {
  // The hubs are vertex 0 with degree 500 and vertex 501 with degree 450, so 501 comes before 0.
  // Without them the 500 + 450 leaves are isolated, which makes 950 components.
  const Pattern stars = graphs::disjoint_union(graphs::star(501), graphs::star(451));
  MetisSettings settings;
  settings.dense_quotient = true;
  const Ordering ordering = *metis_order(graphs::view_of(stars), settings);
  EXPECT_THAT(Permutation(ordering.perm.end() - 2, ordering.perm.end()),
              testing::ElementsAre(501, 0));
  EXPECT_EQ(ordering.stats.dissection.components, 950);
}

// In `0s11`, moving the separator vertex would pull a neighbour in, with no gain. In `0ss111`,
// vertex 1 has no neighbour in part 1 and can join part 0. In `000ss1`, with no imbalance allowed,
// a vertex joins the lighter part 1 instead. The sweep returns the separator's weight, 1 in all
// three cases.
TEST(SeparatorSweep, MovesAVertexOnlyForAGainWithinBalance) {
  const struct {
    const char* before;
    double imbalance;
    const char* after;
  } cases[] = {
      {"0s11", 0.2, "0s11"},
      {"0ss111", 0.2, "00s111"},
      {"000ss1", 0.0, "000s11"},
  };
  for (const auto& c : cases) {
    Labels labels = labels_of(c.before);
    const Graph path = Graph::from_pattern(graphs::path(static_cast<int>(labels.size())));
    EXPECT_EQ(refine_vertex_separator(path, labels, {10, c.imbalance}), 1);
    EXPECT_EQ(labels, labels_of(c.after)) << c.before;
  }
}

TEST(SeparatorSweep, LightensAWeightedSeparatorThatStillSeparates) {
  int saved = 0;
  for (unsigned seed = 0; seed < 20; ++seed) {
    const Graph graph = graphs::random_weighted(200, 250, seed);
    Labels labels = graphs::random_bisection(graph.size(), seed);
    edge_to_vertex_separator(graph, labels);
    const int before = label_weights(graph, labels)[Separator];
    const int after = refine_vertex_separator(graph, labels, {10, 0.2});
    EXPECT_TRUE(graphs::separates(graph, labels));
    // The returned weight must agree with one counted afresh from the labels.
    EXPECT_EQ(after, label_weights(graph, labels)[Separator]);
    EXPECT_LE(after, before);
    saved += before - after;
  }
  // The bound above would hold even if the sweep did nothing, so some weight must be saved over
  // all the seeds.
  EXPECT_GT(saved, 0);
}

}  // namespace
}  // namespace tivak::ordering
