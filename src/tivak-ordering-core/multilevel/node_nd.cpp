#include "tivak-ordering-core/multilevel/node_nd.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "tivak-ordering-core/quotient_graph/algo.hpp"

namespace tivak::ordering {
namespace {

/// The vertices of a labelled graph, rearranged: the components of part 0, those of part 1, and
/// then the separator, each ascending.
struct Components {
  LargeVector<int> vertices;
  LargeVector<int> starts;  ///< Where each component starts, and last where the separator does.
  LargeVector<int> rank;    ///< The index of each vertex within its component.

  [[nodiscard]] int count() const { return static_cast<int>(starts.size()) - 1; }
  [[nodiscard]] std::span<const int> operator[](int k) const {
    return std::span(vertices).subspan(starts[k], starts[k + 1] - starts[k]);
  }
};

/// For each vertex outside the separator, a lower one of its component; the lowest has itself.
/// Union–find reads the rows in order, which a search would not.
LargeVector<int> link_components(const Graph& graph, const Labels& labels) {
  LargeVector<int> link(graph.size());
  for (int v = 0; v < graph.size(); ++v) {
    int root = link[v] = v;
    if (labels[v] == Separator) continue;
    for (const Edge& edge : graph.edges(v)) {
      if (edge.to > v) break;
      if (labels[edge.to] == Separator) continue;
      int other = edge.to;
      while (link[other] != other) other = link[other] = link[link[other]];
      link[std::max(root, other)] = std::min(root, other);
      root = std::min(root, other);
    }
  }
  return link;
}

Components connected_components(const Graph& graph, const Labels& labels) {
  const int n = graph.size();
  const LargeVector<int> link = link_components(graph, labels);
  LargeVector<int> component(n);
  int count = 0;
  for (const Label part : {Part0, Part1}) {
    for (int v = 0; v < n; ++v) {
      if (labels[v] == part) component[v] = link[v] == v ? count++ : component[link[v]];
    }
  }

  Components result{LargeVector<int>(n), LargeVector<int>(count + 1), LargeVector<int>(n)};
  for (int v = 0; v < n; ++v) {
    if (labels[v] == Separator) component[v] = count;
    result.rank[v] = result.starts[component[v]]++;
  }
  std::exclusive_scan(result.starts.begin(), result.starts.end(), result.starts.begin(), 0);
  for (int v = 0; v < n; ++v) result.vertices[result.starts[component[v]] + result.rank[v]] = v;
  return result;
}

Graph component_subgraph(const Graph& graph, const Labels& labels, const Components& components,
                         int k) {
  const std::span<const int> vertices = components[k];
  std::size_t entries = 0;
  for (const int v : vertices) entries += graph.edges(v).size();
  Graph subgraph;
  subgraph.xadj.reserve(vertices.size() + 1);
  subgraph.vwgt.reserve(vertices.size());
  subgraph.adjacency.reserve(entries);
  for (const int v : vertices) {
    for (const Edge& edge : graph.edges(v)) {
      if (labels[edge.to] == Separator) continue;
      subgraph.adjacency.push_back({components.rank[edge.to], edge.weight});
    }
    subgraph.finish_vertex(graph.vwgt[v]);
  }
  return subgraph;
}

/// Every step only rearranges a range of the permutation, which therefore always is one.
class Dissection {
 public:
  Dissection(int leaf_size, const SeparatorStrategy& find_separator, DissectionCounters& counters)
      : leaf_size_(leaf_size), find_separator_(find_separator), counters_(counters) {}

  Permutation run(Graph graph) {
    perm_.resize(graph.size());
    std::iota(perm_.begin(), perm_.end(), 0);
    const Labels undivided(graph.size(), Part0);
    counters_.components = split({std::move(graph), 0}, undivided);
    while (!pending_.empty()) {
      const Piece piece = std::move(pending_.back());
      pending_.pop_back();
      dissect(piece);
    }
    return std::move(perm_);
  }

 private:
  /// A subgraph; its vertex v is the vertex `perm_[offset + v]` of the whole.
  struct Piece {
    Graph graph;
    int offset;
  };

  void dissect(const Piece& piece) {
    const Labels labels = find_separator_(piece.graph);
    const auto has = [&](Label part) { return std::ranges::find(labels, part) != labels.end(); };
    if (has(Part0) && has(Part1)) {
      counters_.separator_vertices += std::ranges::count(labels, Separator);
      split(piece, labels);
    } else {
      order_leaf(piece);
    }
  }

  /// Gives each component its range and orders the small ones. Returns the number of components.
  int split(const Piece& piece, const Labels& labels) {
    const Components components = connected_components(piece.graph, labels);
    rearrange(piece.offset, components.vertices);
    for (int k = components.count() - 1; k >= 0; --k) {  // Backwards, onto a stack.
      if (components[k].size() == 1) continue;
      Piece component{component_subgraph(piece.graph, labels, components, k),
                      piece.offset + components.starts[k]};
      if (component.graph.size() <= leaf_size_) {
        order_leaf(component);
      } else {
        pending_.push_back(std::move(component));
      }
    }
    return components.count();
  }

  void order_leaf(const Piece& piece) {
    ++counters_.leaves;
    leaf_.xadj = piece.graph.xadj;
    leaf_.adjncy.resize(piece.graph.adjacency.size());
    std::ranges::transform(piece.graph.adjacency, leaf_.adjncy.begin(), &Edge::to);
    EliminationCounters unused;
    rearrange(piece.offset, quotient_graph::amd_eliminate(leaf_, {}, unused));
  }

  void rearrange(int offset, std::span<const int> order) {
    const std::span<int> range = std::span(perm_).subspan(offset, order.size());
    before_.assign(range.begin(), range.end());
    for (std::size_t k = 0; k < order.size(); ++k) range[k] = before_[order[k]];
  }

  int leaf_size_;
  const SeparatorStrategy& find_separator_;
  DissectionCounters& counters_;
  Permutation perm_;
  std::vector<Piece> pending_;  ///< Connected, and too large for a leaf.
  Pattern leaf_;
  LargeVector<int> before_;
};

}  // namespace

Permutation nested_dissection(Graph graph, int leaf_size, const SeparatorStrategy& find_separator,
                              DissectionCounters& counters) {
  return Dissection(leaf_size, find_separator, counters).run(std::move(graph));
}

}  // namespace tivak::ordering
