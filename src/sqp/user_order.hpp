#pragma once

#include "nlp/nlp_index_maps.hpp"
#include "sqp/sqp_error.hpp"
#include "sqp/sqp_types.hpp"
#include "sqp/warm_start.hpp"

// Between the user's variables and rows and those of the SQP method, which leaves out the fixed
// variables and puts the equalities first.

namespace velkin {

/// An error if the lengths are not those of the user's problem.
SqpExpected<SqpIterate> to_method_order(const SqpWarmStart& warm_start, const NlpIndexMaps& maps);

/// The variables that were left out are `Fixed`.
[[nodiscard]] WorkingSet to_user_order(const WorkingSet& working_set, const NlpIndexMaps& maps);

}  // namespace velkin
