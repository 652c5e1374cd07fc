#include "tivak/numeric/task_graph.hpp"

#include <algorithm>

namespace tivak {
namespace {

/// Fewer, larger tasks keep more of a subtree's blocks in one core's cache. Since the tasks on the
/// longest path start first, a few per thread are enough to even out the end.
constexpr int kTasksPerThread = 8;

// A rough model of a front's time, in nanoseconds.
constexpr double kTimePerFront = 100.0;
constexpr double kTimePerColumn = 40.0;
constexpr double kTimePerEntry = 0.5;
constexpr double kTimePerUpdate = 0.02;

double front_time(const FrontPlan& plan, int s) {
  const double columns = plan.tree()[s].ncols;
  const double order = plan.order(s);
  return kTimePerFront + kTimePerColumn * columns +
         order * order * (kTimePerEntry + kTimePerUpdate * columns);
}

std::vector<double> subtree_times(const FrontPlan& plan) {
  const SupernodeTree& tree = plan.tree();
  std::vector<double> times(tree.size(), 0.0);
  for (int s = 0; s < tree.size(); ++s) {
    times[s] += front_time(plan, s);
    if (tree.parent[s] != kNoParent) times[tree.parent[s]] += times[s];
  }
  return times;
}

/// Walks the tree in postorder. A node is *heavy* when its subtree takes longer than the grain; the
/// rest of the tree falls into light subtrees, which are never cut.
class Partitioner {
 public:
  Partitioner(const FrontPlan& plan, int threads)
      : tree_(plan.tree()), times_(subtree_times(plan)) {
    for (int root : roots(tree_.parent)) grain_ += times_[root] / (kTasksPerThread * threads);
  }

  TaskGraph run() {
    for (int s = 0; s < tree_.size(); ++s) {
      const int parent = tree_.parent[s];
      if (is_heavy(s)) {
        add_heavy_node(s);
      } else if (parent == kNoParent || is_heavy(parent)) {
        add_light_subtree(s);
      }
    }
    return std::move(tasks_);
  }

 private:
  static constexpr int kNone = -1;

  [[nodiscard]] bool is_heavy(int s) const { return times_[s] > grain_; }

  /// A node continues the task of its only heavy child. With several it has to wait for the last.
  void add_heavy_node(int s) {
    const auto children = tree_.children[s];
    const bool continues_chain =
        last_heavy_ != kNone && tree_.parent[last_heavy_] == s &&
        std::count_if(children.begin(), children.end(), [&](int c) { return is_heavy(c); }) == 1;
    if (!continues_chain) open_task();
    tasks_.back().end = s + 1;
    last_heavy_ = s;
    light_time_ = 0.0;
  }

  /// A light subtree joins other light ones, or a heavy sibling so as not to interrupt a chain.
  void add_light_subtree(int root) {
    const bool joins = !tasks_.empty() && light_time_ + times_[root] <= grain_ &&
                       (last_heavy_ == kNone || tree_.parent[last_heavy_] == tree_.parent[root]);
    if (!joins) open_task();
    tasks_.back().end = root + 1;
    light_time_ += times_[root];
  }

  void open_task() {
    tasks_.push_back({.begin = tasks_.empty() ? 0 : tasks_.back().end});
    last_heavy_ = kNone;
    light_time_ = 0.0;
  }

  const SupernodeTree& tree_;
  std::vector<double> times_;
  double grain_ = 0.0;
  TaskGraph tasks_;
  int last_heavy_ = kNone;   ///< In the open task.
  double light_time_ = 0.0;  ///< In the open task, since its last heavy node.
};

void link_tasks(const SupernodeTree& tree, TaskGraph& tasks) {
  std::vector<int> task_of(tree.size());
  for (int t = 0; t < std::ssize(tasks); ++t) {
    for (int s = tasks[t].begin; s < tasks[t].end; ++s) {
      task_of[s] = t;
      for (int child : tree.children[s]) {
        std::vector<int>& successors = tasks[task_of[child]].successors;
        if (task_of[child] == t || (!successors.empty() && successors.back() == t)) continue;
        successors.push_back(t);
        ++tasks[t].n_prerequisites;
      }
    }
  }
}

/// Successors come after their prerequisites, so one pass from the end finds every chain.
void estimate_remaining_times(const FrontPlan& plan, TaskGraph& tasks) {
  for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) {
    double longest_after = 0.0;
    for (int successor : task->successors) {
      longest_after = std::max(longest_after, tasks[successor].remaining_time);
    }
    double own = 0.0;
    for (int s = task->begin; s < task->end; ++s) own += front_time(plan, s);
    task->remaining_time = own + longest_after;
  }
}

}  // namespace

TaskGraph partition_into_tasks(const FrontPlan& plan, int threads) {
  if (threads == 1) return {{.begin = 0, .end = plan.tree().size()}};
  TaskGraph tasks = Partitioner(plan, threads).run();
  link_tasks(plan.tree(), tasks);
  estimate_remaining_times(plan, tasks);
  return tasks;
}

}  // namespace tivak
