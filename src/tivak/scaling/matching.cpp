#include "tivak/scaling/matching.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>

#include "common/large_vector.hpp"
#include "common/numeric.hpp"
#include "tivak/scaling/distance_heap.hpp"
#include "tivak/trace.hpp"

namespace tivak {
namespace {

using velkin::LargeVector;

/// Farther than any path, yet small enough to be added to without overflow.
constexpr double kUnreached = std::numeric_limits<double>::max() / 2;

// The greedy start leaves long columns for later: they will easily find a row.
constexpr int kMinOrderWithLongColumns = 51;
constexpr int kLongColumnDivisor = 10;

struct Edge {
  int row;
  double cost;
};

/// The nonzeros of both triangles by column, with the costs colmax_j − ln|a_ij| ≥ 0.
class CostMatrix {
 public:
  explicit CostMatrix(const CscMatrix& matrix)
      : start_(matrix.n() + 1, 0), colmax_(matrix.n(), -velkin::kInfinity) {
    matrix.for_each_entry([this](int row, int col, double value) {
      if (value == 0.0) return;
      ++start_[col + 1];
      if (row != col) ++start_[row + 1];
    });
    std::partial_sum(start_.begin(), start_.end(), start_.begin());
    edges_.resize(start_.back());

    LargeVector<std::int64_t> cursor = start_;
    const auto put = [&](int row, int col, double weight) {
      edges_[cursor[col]++] = {row, weight};
      colmax_[col] = std::max(colmax_[col], weight);
    };
    matrix.for_each_entry([&](int row, int col, double value) {
      if (value == 0.0) return;
      const double weight = std::log(std::abs(value));
      put(row, col, weight);
      if (row != col) put(col, row, weight);
    });
    for (int j = 0; j < n(); ++j) {
      for (auto k = start_[j]; k < start_[j + 1]; ++k) edges_[k].cost = colmax_[j] - edges_[k].cost;
    }
  }

  [[nodiscard]] int n() const { return static_cast<int>(colmax_.size()); }
  [[nodiscard]] const std::vector<double>& colmax() const { return colmax_; }

  /// By ascending row.
  [[nodiscard]] std::span<const Edge> column(int j) const {
    return {edges_.data() + start_[j], edges_.data() + start_[j + 1]};
  }

 private:
  LargeVector<std::int64_t> start_;
  LargeVector<Edge> edges_;
  std::vector<double> colmax_;
};

/// What a search reads of a row at every entry that it relaxes, in one record: the row's dual, its
/// match and its label in the current search. Apart, they would cost a cache miss each.
struct alignas(32) Row {
  double u = kUnreached;
  double distance = kUnreached;  ///< Of the shortest path that the current search found to it.
  int column = kUnmatched;       ///< The matched column.
  int via = kUnmatched;          ///< The column by which the current search reached it.
  bool is_final = false;         ///< Whether the current search has fixed its distance.
  /// Whether a failed search reached it. No free row can be reached from it, then or later;
  /// searching it again for every column that stays unmatched would take quadratic time.
  bool is_dead_end = false;
};

/// A partial matching that is optimal for its columns, with row duals that show it.
struct Assignment {
  explicit Assignment(int n) : rows(n), row_of(n, kUnmatched), cost_of(n, 0.0) {}

  void match(int column, Edge edge) {
    row_of[column] = edge.row;
    rows[edge.row].column = column;
    cost_of[column] = edge.cost;
  }

  [[nodiscard]] bool is_free(int row) const { return rows[row].column == kUnmatched; }
  [[nodiscard]] double reduced_cost(Edge edge) const { return edge.cost - rows[edge.row].u; }

  /// The dual of a matched column.
  [[nodiscard]] double v(int column) const { return cost_of[column] - rows[row_of[column]].u; }

  LargeVector<Row> rows;
  LargeVector<int> row_of;
  LargeVector<double> cost_of;  ///< Of each column's matched entry.
};

/// Sets each row dual to the row's least cost, and matches the row there if the column is free.
void match_cheapest_of_each_row(const CostMatrix& costs, Assignment& assignment) {
  const int n = costs.n();
  LargeVector<int> cheapest(n, kUnmatched);
  for (int j = 0; j < n; ++j) {
    for (Edge edge : costs.column(j)) {
      double& u = assignment.rows[edge.row].u;
      if (edge.cost > u) continue;
      u = edge.cost;
      cheapest[edge.row] = j;
    }
  }
  const int longest = n >= kMinOrderWithLongColumns ? n / kLongColumnDivisor : n;
  for (int i = 0; i < n; ++i) {
    const int j = cheapest[i];
    if (j != kUnmatched && assignment.row_of[j] == kUnmatched &&
        std::ssize(costs.column(j)) <= longest) {
      assignment.match(j, {i, assignment.rows[i].u});
    }
  }
}

/// The edge of least reduced cost in a column that has any; of equal ones, the first to a free row.
Edge cheapest_edge(std::span<const Edge> column, const Assignment& assignment) {
  Edge best = column.front();
  for (Edge edge : column) {
    const double cost = assignment.reduced_cost(edge);
    const double least = assignment.reduced_cost(best);
    if (cost < least ||
        (cost == least && assignment.is_free(edge.row) && !assignment.is_free(best.row))) {
      best = edge;
    }
  }
  return best;
}

/// Matches the columns that reach a free row at no cost, directly or by moving one other column.
void match_by_short_paths(const CostMatrix& costs, Assignment& assignment) {
  // The duals stay as they are and no row becomes free, so an edge that fails once fails for good.
  LargeVector<int> edges_tried(costs.n(), 0);
  const auto move_to_free_row = [&](int column) {
    const auto edges = costs.column(column);
    const double v = assignment.v(column);
    for (int& k = edges_tried[column]; k < std::ssize(edges); ++k) {
      if (assignment.is_free(edges[k].row) && assignment.reduced_cost(edges[k]) <= v) {
        assignment.match(column, edges[k]);
        return true;
      }
    }
    return false;
  };

  for (int j = 0; j < costs.n(); ++j) {
    const auto edges = costs.column(j);
    if (assignment.row_of[j] != kUnmatched || edges.empty()) continue;
    const Edge best = cheapest_edge(edges, assignment);
    if (assignment.is_free(best.row)) {
      assignment.match(j, best);
      continue;
    }
    for (Edge edge : edges) {
      if (assignment.reduced_cost(edge) == assignment.reduced_cost(best) &&
          move_to_free_row(assignment.rows[edge.row].column)) {
        assignment.match(j, edge);
        break;
      }
    }
  }
}

/// Dijkstra's search, on reduced costs, for the shortest path from a column to a free row.
class PathSearch {
 public:
  PathSearch(const CostMatrix& costs, Assignment& assignment)
      : costs_(costs),
        assignment_(assignment),
        rows_(assignment.rows),
        via_cost_(costs.n()),
        heap_(costs.n()) {}

  /// Matches the column if any path exists.
  void augment_from(int start) {
    search(start, DeadEnds::Avoid);
    if (shortest_ == kUnreached) {
      for (int row : touched_) rows_[row].is_dead_end = true;
      return;
    }
    // No path leads through a dead end, but the duals there have to follow the others.
    if (avoided_dead_end_) search(start, DeadEnds::Enter);
    flip_path();
    update_duals();
  }

 private:
  enum class DeadEnds { Avoid, Enter };

  void search(int start, DeadEnds dead_ends) {
    heap_.clear();
    for (int row : touched_) {
      Row& label = rows_[row];
      label.distance = kUnreached;
      label.via = kUnmatched;
      label.is_final = false;
    }
    touched_.clear();
    shortest_ = kUnreached;
    avoided_dead_end_ = false;

    scan(start, 0.0, 0.0, dead_ends);
    while (!heap_.empty() && heap_.top().distance < shortest_) {
      const int row = heap_.top().item;
      heap_.pop();
      if (!heap_.empty()) prefetch_column_of(heap_.top().item);
      Row& label = rows_[row];
      label.is_final = true;
      // The row is the match of its column, so the column's dual is cost_of − u of this row.
      scan(label.column, label.distance, assignment_.cost_of[label.column] - label.u, dead_ends);
    }
  }

  void scan(int column, double base, double v, DeadEnds dead_ends) {
    // Held in locals, which the stores below cannot be taken to change.
    Row* const rows = rows_.data();
    double shortest = shortest_;
    for (Edge edge : costs_.column(column)) {
      Row& label = rows[edge.row];
      const double distance = base + (edge.cost - label.u) - v;
      // Most entries fail, about half of them at random for being final: a single branch on
      // all three tests is mispredicted far less often than three in a row.
      if (label.is_final | (distance >= shortest) | (distance >= label.distance)) continue;
      if (dead_ends == DeadEnds::Avoid && label.is_dead_end) {
        avoided_dead_end_ = true;
        continue;
      }
      if (label.via == kUnmatched) touched_.push_back(edge.row);
      label.distance = distance;
      label.via = column;
      via_cost_[edge.row] = edge.cost;
      if (label.column == kUnmatched) {
        shortest = distance;
        end_row_ = edge.row;
      } else {
        heap_.lower(edge.row, distance);
      }
    }
    shortest_ = shortest;
  }

  /// The row that is likely to be taken next: its column's entries are then on their way while
  /// this one's are scanned.
  void prefetch_column_of(int row) const {
    __builtin_prefetch(costs_.column(rows_[row].column).data());
  }

  void flip_path() {
    for (int row = end_row_; row != kUnmatched;) {
      const int column = rows_[row].via;
      const int released = assignment_.row_of[column];
      assignment_.match(column, {row, via_cost_[row]});
      row = released;
    }
  }

  void update_duals() {
    for (int row : touched_) {
      Row& label = rows_[row];
      if (label.is_final) label.u = label.u + label.distance - shortest_;
    }
  }

  const CostMatrix& costs_;
  Assignment& assignment_;
  /// The labels live with the duals in the assignment's rows; the rest of a label is here.
  LargeVector<Row>& rows_;
  LargeVector<double> via_cost_;  ///< Of the entry by which each touched row is reached.
  LargeVector<int> touched_;
  DistanceHeap heap_;
  bool avoided_dead_end_ = false;
  double shortest_ = kUnreached;
  int end_row_ = kUnmatched;
};

void match_by_shortest_paths(const CostMatrix& costs, Assignment& assignment) {
  std::optional<PathSearch> search;  // Often there is nothing left to search for.
  for (int j = 0; j < costs.n(); ++j) {
    if (assignment.row_of[j] != kUnmatched) continue;
    if (!search) search.emplace(costs, assignment);
    search->augment_from(j);
  }
}

Mc64Result match(const CostMatrix& costs) {
  const int n = costs.n();
  Assignment assignment(n);
  match_cheapest_of_each_row(costs, assignment);
  match_by_short_paths(costs, assignment);
  match_by_shortest_paths(costs, assignment);

  Mc64Result result{.matching = {assignment.row_of.begin(), assignment.row_of.end()},
                    .u = std::vector(n, 0.0),
                    .v = std::vector(n, 0.0),
                    .colmax = costs.colmax()};
  for (int j = 0; j < n; ++j) {
    const int i = assignment.row_of[j];
    if (i == kUnmatched) continue;
    result.u[i] = assignment.rows[i].u;
    result.v[j] = assignment.v(j);
    ++result.matched;
  }
  return result;
}

}  // namespace

Mc64Result mc64_matching(const CscMatrix& matrix) {
  static std::atomic<std::uint64_t> calls = 0;
  const std::uint64_t call = ++calls;
  const Trace trace(trace_requested("TIVAK_MC64_TRACE"));
  Mc64Result result = match(CostMatrix(matrix));
  if (trace) {
    print_line("[tivak mc64] call #{} n={} nnz={} matching {:.1f} ms", call, matrix.n(),
               matrix.nnz(), trace.milliseconds());
  }
  return result;
}

}  // namespace tivak
