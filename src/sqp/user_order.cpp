/*
 * Gathers a warm start into the order of the SQP method and scatters a working set back into the
 * user's. Both directions share the same index lists, `x_full_index` for the variables and
 * `row_indices` for the rows, so an entry that the method keeps returns to its old place. The
 * lengths are checked on the way in, before anything is indexed.
 */
#include "sqp/user_order.hpp"

#include "qp/qp_problem.hpp"

namespace velkin {
namespace {

/// The user's index of each of the method's rows.
std::vector<int> row_indices(const NlpIndexMaps& maps) {
  // With `c_rows` {2} and `d_rows` {0, 1} the result is {2, 0, 1}: the method's row 0 is the
  // user's row 2.
  std::vector<int> rows = maps.c_rows;
  rows.insert(rows.end(), maps.d_rows.begin(), maps.d_rows.end());
  return rows;
}

// Indexes `all` without a range check, so `validate` must have passed first. Entries that no index
// names are dropped.
template <class T>
std::vector<T> pick(const std::vector<T>& all, std::span<const int> indices) {
  std::vector<T> picked;
  for (const int index : indices) picked.push_back(all[index]);
  return picked;
}

// The reverse of `pick`: statuses {AtLower, Inactive} with indices {0, 2} and length 3 become
// {AtLower, Fixed, Inactive}.
std::vector<WorkingSetStatus> spread(std::span<const WorkingSetStatus> statuses,
                                     std::span<const int> indices, int length) {
  std::vector<WorkingSetStatus> all(length, WorkingSetStatus::Fixed);
  for (std::size_t k = 0; k < indices.size(); ++k) all[indices[k]] = statuses[k];
  return all;
}

// Stops at the first wrong length, for example with "warm.x length 2 must equal n = 3".
SqpExpected<void> validate(const SqpWarmStart& warm, int n, int m) {
  struct Expectation {
    const char* name;
    std::size_t length;
    char dimension;
    int expected;
  };
  for (const Expectation& e : {Expectation{"x", warm.x.size(), 'n', n},
                               Expectation{"lambda_g", warm.lambda_g.size(), 'm', m},
                               Expectation{"lambda_x", warm.lambda_x.size(), 'n', n}}) {
    if (e.length == static_cast<std::size_t>(e.expected)) continue;
    return Unexpected{SqpError::dimension_mismatch(fmt::format(
        "warm.{} length {} must equal {} = {}", e.name, e.length, e.dimension, e.expected))};
  }
  // The working set is optional. It is checked against the user's n and m, since it still covers
  // the fixed variables.
  if (!warm.working_set) return {};
  const auto valid = validate_working_set(*warm.working_set, n, m);
  if (valid) return {};
  return Unexpected{SqpError::qp_failure(valid.error())};
}

}  // namespace

SqpExpected<SqpIterate> to_method_order(const SqpWarmStart& warm_start, const NlpIndexMaps& maps) {
  if (auto valid = validate(warm_start, maps.n(), maps.m()); !valid) {
    return Unexpected{valid.error()};
  }
  const std::vector<int> rows = row_indices(maps);
  SqpIterate iterate{.x = pick(warm_start.x, maps.x_full_index),
                     .lambda = pick(warm_start.lambda_g, rows),
                     .z = pick(warm_start.lambda_x, maps.x_full_index),
                     .working_set = std::nullopt};
  if (warm_start.working_set) {
    WorkingSet& reduced = iterate.working_set.emplace();
    reduced.bounds = pick(warm_start.working_set->bounds, maps.x_full_index);
    reduced.constraints = pick(warm_start.working_set->constraints, rows);
  }
  return iterate;
}

WorkingSet to_user_order(const WorkingSet& working_set, const NlpIndexMaps& maps) {
  WorkingSet full;
  full.bounds = spread(working_set.bounds, maps.x_full_index, maps.n());
  full.constraints = spread(working_set.constraints, row_indices(maps), maps.m());
  return full;
}

}  // namespace velkin
