#pragma once

#include <memory>

#include "common/reg_options.hpp"

namespace velkin {

/// Every option of the solver, registered once per process: `OptionsList options(option_table());`.
[[nodiscard]] std::shared_ptr<const RegisteredOptions> option_table();

}  // namespace velkin
