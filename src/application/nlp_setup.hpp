#pragma once

#include <memory>
#include <string_view>

#include "application/return_status.hpp"
#include "common/expected.hpp"
#include "nlp/hand_back.hpp"
#include "nlp/orig_runel_nlp.hpp"

// What the interior-point and the SQP route share on the way in and out.

namespace velkin {

class OptionsList;

/// The problem in the methods' form, neither relaxed nor scaled, or the status that refuses it.
[[nodiscard]] Expected<std::shared_ptr<OrigRunelNlp>, ApplicationReturnStatus> create_nlp(
    const std::shared_ptr<TNLP>& tnlp, const BoundRules& rules);

/// How the interior-point method reads the bounds: `fixed_variable_treatment` and
/// `nlp_*_bound_inf`.
[[nodiscard]] BoundRules bound_rules_from_options(const OptionsList& options);

[[nodiscard]] FixedMultipliers fixed_multipliers_from_options(const OptionsList& options);

/// False, with a message that names `option`, if the exact Hessian that the option asks for is
/// one that the problem does not have.
[[nodiscard]] bool can_give_exact_hessian(const OrigRunelNlp& nlp, std::string_view option,
                                          std::string_view log_target);

}  // namespace velkin
