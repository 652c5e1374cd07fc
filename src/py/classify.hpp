#pragma once

#include "py/layer/arguments.hpp"

namespace velkin::py {

/// The Python function `classify_working_set`.
Object classify_working_set(const Call& call);

}  // namespace velkin::py
