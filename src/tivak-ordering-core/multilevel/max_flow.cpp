#include "tivak-ordering-core/multilevel/max_flow.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "common/large_vector.hpp"

namespace tivak::ordering {
namespace {

/// Dinic's method: each phase saturates all shortest paths. On unit capacities O(√n) phases do.
class ResidualNetwork {
 public:
  ResidualNetwork(int n, std::span<const FlowArc> arcs) : first_(n + 1), distance_(n) {
    for (const FlowArc& arc : arcs) {
      ++first_[arc.from + 1];
      ++first_[arc.to + 1];
    }
    std::partial_sum(first_.begin(), first_.end(), first_.begin());
    records_.resize(first_.back());
    cursor_ = first_;
    for (const FlowArc& arc : arcs) {
      const Index forward = cursor_[arc.from]++;
      const Index backward = cursor_[arc.to]++;
      records_[forward] = {arc.to, backward, static_cast<Capacity>(arc.capacity)};
      records_[backward] = {arc.from, forward, static_cast<Capacity>(arc.reverse_capacity)};
    }
  }

  MaxFlowResult solve(int source, int sink) {
    MaxFlowResult result;
    while (search<Direction::Forward>(source, sink)) result.value += saturate_paths(source, sink);
    result.source_side = reached();
    search<Direction::Backward>(sink, source);
    result.sink_side = reached();
    return result;
  }

 private:
  using Index = std::uint32_t;
  using Capacity = std::uint32_t;  // Holds the capacities of both directions together.
  enum class Direction { Forward, Backward };
  static constexpr int kUnreached = -1;

  struct Record {
    int head;
    Index twin;
    Capacity residual;
  };

  /// Breadth-first distances from `start`, along or against the arcs, until `goal` is reached.
  template <Direction kDirection>
  bool search(int start, int goal) {
    std::fill(distance_.begin(), distance_.end(), kUnreached);
    distance_[start] = 0;
    queue_.assign(1, start);
    for (std::size_t front = 0; front < queue_.size() && distance_[goal] == kUnreached; ++front) {
      const int u = queue_[front];
      for (Index r = first_[u]; r < first_[u + 1]; ++r) {
        const Record& record = records_[r];
        const Record& used = kDirection == Direction::Forward ? record : records_[record.twin];
        if (distance_[record.head] != kUnreached || used.residual == 0) continue;
        distance_[record.head] = distance_[u] + 1;
        queue_.push_back(record.head);
      }
    }
    return distance_[goal] != kUnreached;
  }

  [[nodiscard]] std::vector<bool> reached() const {
    std::vector<bool> flags(distance_.size());
    for (const int u : queue_) flags[u] = true;
    return flags;
  }

  /// Walks from the sink back to the source, which meets far fewer dead ends than the other way.
  /// The path is kept in `path_`, since it can be as long as the network.
  std::int64_t saturate_paths(int source, int sink) {
    std::int64_t flow = 0;
    cursor_ = first_;
    path_.assign(1, sink);
    while (!path_.empty()) {
      const int u = path_.back();
      if (u == source) {
        flow += augment();
      } else if (find_arc_into(u)) {
        path_.push_back(records_[cursor_[u]].head);
      } else {
        distance_[u] = kUnreached;
        path_.pop_back();
      }
    }
    return flow;
  }

  /// Advances the cursor of u to a neighbour nearer to the source that can still send to u.
  bool find_arc_into(int u) {
    for (Index& r = cursor_[u]; r < first_[u + 1]; ++r) {
      if (distance_[records_[r].head] == distance_[u] - 1 && arc_into(u).residual > 0) return true;
    }
    return false;
  }

  Record& arc_into(int u) { return records_[records_[cursor_[u]].twin]; }

  /// Sends what the path can carry, and cuts it back to the first arc that is then full.
  Capacity augment() {
    path_.pop_back();
    Capacity amount = std::numeric_limits<Capacity>::max();
    for (const int u : path_) amount = std::min(amount, arc_into(u).residual);
    for (const int u : path_) {
      arc_into(u).residual -= amount;
      records_[cursor_[u]].residual += amount;
    }
    const auto full = std::ranges::find_if(path_, [&](int u) { return arc_into(u).residual == 0; });
    path_.erase(full + 1, path_.end());
    return amount;
  }

  std::vector<Index> first_;  ///< The records leaving u are first_[u] up to first_[u + 1].
  velkin::LargeVector<Record> records_;
  std::vector<Index> cursor_;
  std::vector<int> distance_;
  std::vector<int> queue_;
  std::vector<int> path_;
};

}  // namespace

std::optional<MaxFlowResult> max_flow(int n, std::span<const FlowArc> arcs, int source, int sink) {
  const auto is_node = [n](int u) { return 0 <= u && u < n; };
  const auto is_valid = [&](const FlowArc& arc) {
    return is_node(arc.from) && is_node(arc.to) && arc.capacity >= 0 && arc.reverse_capacity >= 0;
  };
  if (source == sink || !is_node(source) || !is_node(sink)) return std::nullopt;
  if (!std::ranges::all_of(arcs, is_valid)) return std::nullopt;
  return ResidualNetwork(n, arcs).solve(source, sink);
}

}  // namespace tivak::ordering
