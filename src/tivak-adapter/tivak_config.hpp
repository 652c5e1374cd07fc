#pragma once

#include <optional>
#include <string_view>

#include "tivak/types.hpp"

namespace velkin {

class OptionsList;

/// How the optimiser uses tivak.
struct TivakConfig {
  /// A matrix with a smaller pivot counts as singular. The test is off unless this is positive.
  double singular_pivot_floor = 1e-20;
  /// The tolerance of threshold pivoting.
  double pivtol = 1e-8;
  tivak::OrderingMethod ordering = tivak::OrderingMethod::Auto;
  /// Whether long chains of delayed pivots are cut short. Unset leaves tivak's default, which is
  /// on.
  std::optional<bool> cascade_break = std::nullopt;
  /// Whether every solve is refined iteratively.
  bool refine = true;

  friend bool operator==(const TivakConfig&, const TivakConfig&) = default;
};

/// The settings in `VELKIN_TIVAK_*` and `TIVAK_PIVTOL`. A value that makes no sense is ignored.
[[nodiscard]] TivakConfig tivak_config_from_env();

/// The settings of the environment, overridden by the `tivak_*` options that the user has set.
[[nodiscard]] TivakConfig tivak_config_from_options(const OptionsList& options);

/// The ordering with this name, in any case and with any white space around it.
[[nodiscard]] std::optional<tivak::OrderingMethod> parse_ordering_name(std::string_view text);

}  // namespace velkin
