/*
 * Turns error kinds into text and checks that a claimed permutation really is one.
 * `permutation_fault` finds the first fault, `check_permutation` maps it to the caller's wording,
 * and `guarded` passes the permutation through only if there was none.
 */
#include "tivak-ordering-core/ordering.hpp"

#include <vector>

namespace tivak::ordering {

std::string OrderingError::message() const {
  switch (kind) {
    case Kind::InvalidGraph:
      return "ordering input failed structural validation";
    case Kind::NotSymmetric:
      return "ordering input pattern was not structurally symmetric";
    case Kind::WorkspaceOverflow:
      return "ordering workspace exceeded i32::MAX";
    case Kind::Disconnected:
      return "ordering input graph is disconnected";
    case Kind::Internal:
      break;
  }
  // Reached by `Internal`, which leaves the switch; an empty detail gives the bare prefix.
  return std::string("ordering internal error: ").append(detail);
}

std::optional<PermutationFault> permutation_fault(std::span<const int> perm, std::size_t n) {
  using Kind = PermutationFault::Kind;
  // With the length settled first, the loop can index `perm` up to n, and n distinct entries in
  // range must cover every vertex.
  if (perm.size() != n) return PermutationFault{Kind::WrongLength};
  std::vector<bool> seen(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto vertex = static_cast<std::size_t>(perm[k]);  // A negative entry is then too large.
    // This has to come before the lookup in `seen`, which has only n flags. For n = 3, the entries
    // 0, 2, 2 give `Repeated` at position 2, and 0, 3, 3 give `OutOfRange` at position 1.
    if (vertex >= n) return PermutationFault{Kind::OutOfRange, k};
    if (seen[vertex]) return PermutationFault{Kind::Repeated, k};
    seen[vertex] = true;
  }
  return std::nullopt;
}

Result<void> check_permutation(std::span<const int> perm, std::size_t n,
                               const PermutationGuard& guard) {
  const std::optional<PermutationFault> fault = permutation_fault(perm, n);
  if (!fault) return {};
  using Kind = PermutationFault::Kind;
  const std::string_view text = fault->kind == Kind::WrongLength  ? guard.wrong_length
                                : fault->kind == Kind::OutOfRange ? guard.out_of_range
                                                                  : guard.repeated;
  // The error holds a view and not a copy, so the guard's texts must outlive it; string literals
  // do.
  return velkin::Unexpected{OrderingError{OrderingError::Kind::Internal, text}};
}

Result<Permutation> guarded(Permutation perm, std::size_t n, const PermutationGuard& guard) {
  if (auto checked = check_permutation(perm, n, guard); !checked) {
    return velkin::Unexpected{checked.error()};
  }
  return perm;
}

}  // namespace tivak::ordering
