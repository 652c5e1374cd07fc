#include "tivak-ordering-core/multilevel/fm_refine.hpp"

#include <algorithm>
#include <optional>

#include "tivak-ordering-core/multilevel/gain_queue.hpp"

namespace tivak::ordering {
namespace {

/// A pass ends after this many moves in a row without a new best state.
constexpr int kMaxIdleMoves = 50;

enum class Scope { WholeGraph, Band };

/// Gains and the queue are set up once, and kept current through every move and its undoing, so
/// that a pass costs what it touches and not the size of the graph.
template <Scope kScope>
class CutRefiner {
 public:
  CutRefiner(const Graph& graph, Labels& bisection, double imbalance)
      : graph_(graph),
        part_(bisection),
        state_(graph.size()),
        weights_(label_weights(graph, bisection)),
        max_weight_(max_part_weight(graph, imbalance)) {
    for (int v = 0; v < graph.size(); ++v) measure(v);
    cut_ /= 2;  // It was counted from both ends.
    queue_.assign(graph.size(), [this](int v) { return rank(v); });
  }

  int run(int passes) {
    for (int pass = 1; pass <= passes; ++pass) {
      const int start_cut = cut_;
      const Prefix best = explore();
      if (best.cut == start_cut || pass == passes) {
        // No pass follows, so only the labels need to go back.
        for (const int v : std::span(moves_).subspan(best.moves)) part_[v] = opposite(part_[v]);
        return best.cut;
      }
      prepare_next_pass(best.moves);
    }
    return cut_;
  }

 private:
  struct VertexState {
    int external = 0;         ///< Weight of its edges into the other part.
    int total = 0;            ///< Weight of all its edges.
    int boundary_nearby = 0;  ///< Band only: number of its neighbours on the boundary.
    bool locked = false;

    [[nodiscard]] int gain() const { return external - (total - external); }
  };

  /// The first moves of a pass, and the cut after them.
  struct Prefix {
    std::size_t moves;
    int cut;
  };

  void measure(int v) {
    int external = 0;
    int total = 0;
    for (const Edge& edge : graph_.edges(v)) {
      external += (part_[edge.to] ^ part_[v]) * edge.weight;
      total += edge.weight;
    }
    state_[v].external = external;
    state_[v].total = total;
    cut_ += external;
    if (kScope == Scope::Band && external > 0) {
      for (const Edge& edge : graph_.edges(v)) ++state_[edge.to].boundary_nearby;
    }
  }

  [[nodiscard]] RankedVertex rank(int v) const {
    const VertexState& state = state_[v];
    const bool in_scope =
        kScope == Scope::WholeGraph || state.external > 0 || state.boundary_nearby > 0;
    return in_scope && !state.locked ? RankedVertex(state.gain(), v) : RankedVertex();
  }

  void requeue(int v) { queue_.set(v, rank(v)); }

  [[nodiscard]] bool is_balanced() const {
    return std::max(weights_[Part0], weights_[Part1]) <= max_weight_;
  }

  /// Makes the moves of one pass and returns those worth keeping.
  Prefix explore() {
    std::optional<Prefix> best;
    if (is_balanced()) best = {0, cut_};
    for (int idle = 0; idle < kMaxIdleMoves && !queue_.empty();) {
      const int v = queue_.top();
      state_[v].locked = true;
      move(v);
      moves_.push_back(v);
      if (is_balanced() && (!best || cut_ < best->cut)) {
        best = {moves_.size(), cut_};
        idle = 0;
      } else {
        ++idle;
      }
    }
    return best.value_or(Prefix{moves_.size(), cut_});
  }

  void prepare_next_pass(std::size_t kept_moves) {
    for (std::size_t k = moves_.size(); k > kept_moves; --k) move(moves_[k - 1]);
    for (const int v : moves_) {
      state_[v].locked = false;
      requeue(v);
    }
    moves_.clear();
  }

  void move(int v) {
    const Label from = part_[v];
    part_[v] = opposite(from);
    weights_[from] -= graph_.vwgt[v];
    weights_[part_[v]] += graph_.vwgt[v];
    const int gain = state_[v].gain();
    cut_ -= gain;
    change_external(v, -gain);
    for (const Edge edge : graph_.edges(v)) {
      change_external(edge.to, part_[edge.to] == from ? edge.weight : -edge.weight);
    }
  }

  void change_external(int v, int change) {
    const bool was_boundary = state_[v].external > 0;
    state_[v].external += change;
    requeue(v);
    if (kScope == Scope::WholeGraph || was_boundary == (state_[v].external > 0)) return;
    for (const Edge& edge : graph_.edges(v)) {
      int& nearby = state_[edge.to].boundary_nearby;
      if (was_boundary ? --nearby == 0 : nearby++ == 0) requeue(edge.to);
    }
  }

  const Graph& graph_;
  Labels& part_;
  LargeVector<VertexState> state_;
  GainQueue queue_;
  std::vector<int> moves_;
  LabelWeights weights_;
  double max_weight_;
  int cut_ = 0;
};

template <Scope kScope>
int refine(const Graph& graph, Labels& bisection, const FmSettings& settings) {
  if (graph.size() < 2) return 0;
  return CutRefiner<kScope>(graph, bisection, settings.imbalance).run(settings.passes);
}

}  // namespace

int refine_edge_cut(const Graph& graph, Labels& bisection, const FmSettings& settings) {
  return refine<Scope::WholeGraph>(graph, bisection, settings);
}

int refine_band(const Graph& graph, Labels& bisection, const FmSettings& settings) {
  return refine<Scope::Band>(graph, bisection, settings);
}

}  // namespace tivak::ordering
