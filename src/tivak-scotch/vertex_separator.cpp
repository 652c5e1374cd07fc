/*
 * Turns an edge bisection into a vertex separator and then makes that separator lighter.
 * `boundary_separator` relabels one side of the cut, and `refine_separator` runs passes of single
 * moves until one brings no gain or the limit is reached. Labels and part weights carry over from
 * pass to pass, while queues, locks and neighbour weights are rebuilt for each.
 */
#include "tivak-scotch/vertex_separator.hpp"

#include <algorithm>
#include <optional>
#include <queue>
#include <utility>

#include "tivak-ordering-core/multilevel/gain_queue.hpp"

namespace tivak::ordering {
namespace {

// Keeps two rules between moves: no edge joins the two parts directly, and `weights_` matches
// `labels_`. It writes to the caller's labels, so graph and labels must outlive it.
class SeparatorRefiner {
 public:
  SeparatorRefiner(const Graph& graph, Labels& labels, double imbalance)
      : graph_(graph),
        labels_(labels),
        around_(graph.size()),
        locked_(graph.size()),
        weights_(label_weights(graph, labels)),
        max_weight_(max_part_weight(graph, imbalance)) {}

  /// True if the separator became lighter.
  bool run_pass(int max_moves) {
    start_pass();
    int best_weight = weights_[Separator];
    std::size_t best_changes = 0;
    for (int moves = 0; moves < max_moves; ++moves) {
      const std::optional<Move> next = select_move();
      // Also ends the pass when the best move into either part would break the balance, even if
      // worse moves are still queued.
      if (!next) break;
      apply(*next);
      if (weights_[Separator] < best_weight) {  // Every selected move leaves the parts balanced.
        best_weight = weights_[Separator];
        best_changes = changes_.size();
      }
    }
    // Newest first, because a vertex can change twice in a pass: from the separator into a part,
    // then back when a neighbour joins the other part.
    for (; changes_.size() > best_changes; changes_.pop_back()) {
      set_label(changes_.back().vertex, changes_.back().former);
    }
    return best_changes > 0;
  }

 private:
  struct Move {
    int vertex;
    Label to;
  };
  struct Change {
    int vertex;
    Label former;
  };
  /// A vertex is pushed again whenever its gain may have changed; old entries are sorted out when
  /// they come to the top.
  using Queue = std::priority_queue<RankedVertex>;

  // `weights_` is not recomputed, as undoing moves restores it. `around_` is not restored by that,
  // so it is computed afresh.
  void start_pass() {
    changes_.clear();
    locked_.assign(locked_.size(), false);
    queues_ = {};
    for (int v = 0; v < graph_.size(); ++v) {
      if (labels_[v] != Separator) continue;
      around_[v] = neighbour_weights(graph_, labels_, v);
      offer(v);
    }
  }

  [[nodiscard]] bool is_movable(int v) const { return labels_[v] == Separator && !locked_[v]; }
  // How much lighter the separator gets: v leaves it and its neighbours in the other part enter. A
  // vertex of weight 3 that pulls in weight 5 has gain -2.
  [[nodiscard]] int gain(int v, Label to) const {
    return graph_.vwgt[v] - around_[v][opposite(to)];
  }

  /// A vertex may only join a part that it touches.
  void offer(int v, Label to) {
    if (around_[v][to] > 0) queues_[to].emplace(gain(v, to), v);
  }
  void offer(int v) {
    offer(v, Part0);
    offer(v, Part1);
  }

  // Favours the lighter part, to keep the balance. The gains that settle a tie may be out of date,
  // which affects only the choice of part, since `pop_move` checks the entry.
  [[nodiscard]] Label preferred_part() const {
    if (queues_[Part0].empty()) return Part1;
    if (queues_[Part1].empty()) return Part0;
    if (weights_[Part0] != weights_[Part1]) {
      return weights_[Part0] < weights_[Part1] ? Part0 : Part1;
    }
    return queues_[Part0].top().gain() >= queues_[Part1].top().gain() ? Part0 : Part1;
  }

  std::optional<Move> select_move() {
    const Label preferred = preferred_part();
    if (const auto move = pop_move(preferred)) return move;
    return pop_move(opposite(preferred));
  }

  /// The best move into a part. If that breaks the balance it is dropped, and there is none.
  std::optional<Move> pop_move(Label to) {
    const Label other = opposite(to);
    for (Queue& queue = queues_[to]; !queue.empty();) {
      const RankedVertex entry = queue.top();
      queue.pop();
      const int v = entry.vertex();
      if (!is_movable(v)) continue;
      // An outdated entry goes back with its present gain, so that it competes at its proper rank.
      if (entry.gain() != gain(v, to)) {
        offer(v, to);
        continue;
      }
      // With parts of 10 and 12, moving a vertex of weight 2 into the first and pulling 3 out of
      // the second gives max(12, 9) = 12.
      const int heavier =
          std::max(weights_[to] + graph_.vwgt[v], weights_[other] - around_[v][other]);
      return heavier <= max_weight_ ? std::optional(Move{v, to}) : std::nullopt;
    }
    return std::nullopt;
  }

  void apply(Move move) {
    const std::size_t first_change = changes_.size();
    change(move.vertex, move.to);
    // Without this, an edge would join the two parts. It pulls in locked vertices as well.
    for (const Edge& edge : graph_.edges(move.vertex)) {
      if (labels_[edge.to] == opposite(move.to)) change(edge.to, Separator);
    }
    // Offers wait until all labels of the move are set, so that the queued gains are not halfway
    // values.
    for (const Change& made : std::span(changes_).subspan(first_change)) {
      for (const Edge& edge : graph_.edges(made.vertex)) {
        if (is_movable(edge.to)) offer(edge.to);
      }
    }
  }

  /// Relabels and locks v, and tells its neighbours.
  void change(int v, Label label) {
    const Label former = labels_[v];
    changes_.push_back({v, former});
    set_label(v, label);
    locked_[v] = true;
    for (const Edge& edge : graph_.edges(v)) {
      // Others are not selected again in this pass, so their `around_` may go stale.
      if (!is_movable(edge.to)) continue;
      around_[edge.to][former] -= graph_.vwgt[v];
      around_[edge.to][label] += graph_.vwgt[v];
    }
  }

  // Every label change goes through here, undoing included, which keeps `weights_` exact.
  void set_label(int v, Label label) {
    weights_[std::exchange(labels_[v], label)] -= graph_.vwgt[v];
    weights_[label] += graph_.vwgt[v];
  }

  const Graph& graph_;
  Labels& labels_;
  std::vector<LabelWeights> around_;  ///< The `neighbour_weights` of each movable vertex.
  std::vector<bool> locked_;
  std::array<Queue, 2> queues_;  ///< The moves into each part.
  std::vector<Change> changes_;
  LabelWeights weights_;
  double max_weight_;
};

}  // namespace

void boundary_separator(const Graph& graph, Labels& labels) {
  const LabelWeights weights = label_weights(graph, labels);
  // Compares the weights of whole parts, not of their boundaries. Either boundary would do, as
  // each cut edge has an end on both sides.
  const Label lighter = weights[Part0] <= weights[Part1] ? Part0 : Part1;
  for (const int v : boundary_vertices(graph, labels)) {
    if (labels[v] == lighter) labels[v] = Separator;
  }
}

void refine_separator(const Graph& graph, Labels& labels, const FmSettings& settings,
                      int max_moves) {
  SeparatorRefiner refiner(graph, labels, settings.imbalance);
  for (int pass = 0; pass < settings.passes; ++pass) {
    // A pass without gain has undone all its moves, so another would start from the same labels.
    if (!refiner.run_pass(max_moves)) break;
  }
}

}  // namespace tivak::ordering
