#pragma once

#include <memory>

#include "common/reg_options.hpp"

namespace velkin {

/// Adds every option of the solver. A name that is taken already is an internal error.
void register_all_options(RegisteredOptions& registry);

/// Every option of the solver, registered once per process: `OptionsList options(option_table());`.
[[nodiscard]] std::shared_ptr<const RegisteredOptions> option_table();

}  // namespace velkin
