#pragma once

#include "tivak/settings.hpp"

namespace tivak {

/// The settings of a new handle of the C interface, from the variables that `tivak.h` lists.
[[nodiscard]] SolverSettings settings_from_environment();

}  // namespace tivak
