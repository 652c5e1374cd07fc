#pragma once

#include <vector>

#include "tivak/numeric/front_plan.hpp"

namespace tivak {

/// Consecutive supernodes that one thread factors in order.
struct FrontTask {
  int begin = 0;
  int end = 0;
  int n_prerequisites = 0;
  std::vector<int> successors = {};  ///< The tasks that read contribution blocks of this one.
  /// A model of the time from the start of this task to the end of the factorisation, along its
  /// longest chain of successors. Of the ready tasks, the one with the longest is started first.
  double remaining_time = 0.0;
};

/// Every task comes after its prerequisites.
using TaskGraph = std::vector<FrontTask>;

/// Cuts the tree into enough tasks to keep that many threads busy, but no more: small subtrees are
/// batched, and a chain of fronts is one task. One thread gets one task.
[[nodiscard]] TaskGraph partition_into_tasks(const FrontPlan& plan, int threads);

}  // namespace tivak
