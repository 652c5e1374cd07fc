/*
 * Computes a fill ordering by handing a checked graph view of the pattern to one chosen ordering
 * routine. The permutation that comes back is tested before it is passed on, so that no index
 * outside the matrix reaches the caller. A malformed pattern, a failing routine and a bad
 * permutation each end in an invalid-input error.
 */
#include "tivak/ordering/dispatch.hpp"

#include "tivak-kahip/kahip_order.hpp"
#include "tivak-metis/metis_order.hpp"
#include "tivak-ordering-core/amd.hpp"
#include "tivak-ordering-core/amf.hpp"
#include "tivak-scotch/scotch_order.hpp"

namespace tivak {
namespace {

ordering::Result<ordering::Ordering> run_ordering(const ordering::GraphView& graph,
                                                  OrderingMethod method) {
  switch (method) {
    case OrderingMethod::Amd:
      return ordering::order_amd(graph);
    case OrderingMethod::Amf:
      return ordering::order_amf(graph);
    case OrderingMethod::MetisND:
      return ordering::metis_order(graph);
    case OrderingMethod::ScotchND:
      return ordering::scotch_order(graph);
    case OrderingMethod::KahipND:
      return ordering::kahip_order(graph);
    // `Auto` and `AutoRace` end here: they must be resolved to one of the five methods before the
    // call.
    default:
      velkin::fail("dispatch_ordering: {} is not a single ordering", to_string(method));
  }
}

}  // namespace

// With n = 3, {0, 1} has the wrong length, {0, 3, 1} is out of range and {0, 2, 2} repeats an
// index.
Result<void> check_ordering(std::span<const int> perm, int n) {
  const auto fault = ordering::permutation_fault(perm, n);
  if (!fault) return {};
  switch (fault->kind) {
    case ordering::PermutationFault::Kind::WrongLength:
      return invalid_input("external ordering returned {} entries for n={}", perm.size(), n);
    case ordering::PermutationFault::Kind::OutOfRange:
      if (perm[fault->position] < 0) {
        return invalid_input("external ordering returned negative index");
      }
      return invalid_input("external ordering returned out-of-range index");
    case ordering::PermutationFault::Kind::Repeated:
      break;
  }
  return invalid_input("external ordering returned repeated index");
}

Result<FillOrdering> dispatch_ordering(const Pattern& full, OrderingMethod method) {
  const auto graph = ordering::GraphView::create(full.n(), full.col_ptr, full.row_idx);
  if (!graph) return invalid_input("malformed CSC pattern");

  auto result = run_ordering(*graph, method);
  if (!result) return invalid_input("external ordering failed: {}", result.error().message());
  if (auto checked = check_ordering(result->perm, full.n()); !checked) {
    return Unexpected{checked.error()};
  }
  // Without a separator nothing was dissected, so only the reported method changes; the
  // permutation stays the one that Scotch returned.
  if (method == OrderingMethod::ScotchND && result->stats.dissection.separator_vertices == 0) {
    method = OrderingMethod::Amd;
  }
  return FillOrdering{std::move(result->perm), method};
}

}  // namespace tivak
