#pragma once

#include <chrono>
#include <type_traits>
#include <utility>

#include "tivak-ordering-core/pattern.hpp"

namespace tivak::ordering {

/// What every ordering does around its method: checks the view and takes the time.
/// `method(Pattern, OrderingStats&)` returns the permutation, or a result of one, and fills its
/// counters.
template <class Method>
[[nodiscard]] Result<Ordering> run_ordering(const GraphView& view, const Method& method) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto pattern = Pattern::from_view(view);
  if (!pattern) return velkin::Unexpected{pattern.error()};

  Ordering ordering;
  auto perm = method(*std::move(pattern), ordering.stats);
  if constexpr (std::is_same_v<decltype(perm), Permutation>) {
    ordering.perm = std::move(perm);
  } else {
    if (!perm) return velkin::Unexpected{perm.error()};
    ordering.perm = *std::move(perm);
  }
  ordering.stats.elapsed_us =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  return ordering;
}

}  // namespace tivak::ordering
