#pragma once

#include <cstdint>

namespace tivak::ordering {

/// A hash of a set of vertices that does not depend on their order. The members are scrambled
/// first, because on a regular mesh plain sums of indices collide all the time.
struct SetHash {
  std::uint32_t value = 0;

  void add(int member) {
    const std::uint32_t scrambled = (static_cast<std::uint32_t>(member) + 1) * 0x9E3779B1U;
    value += scrambled ^ (scrambled >> 15);
  }

  bool operator==(const SetHash&) const = default;
};

}  // namespace tivak::ordering
