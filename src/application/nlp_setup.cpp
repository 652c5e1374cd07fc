/*
 * Wraps a user's problem in two stages, an adapter and then the NLP that takes the adapter over,
 * and reads from the options how bounds and fixed variables are treated.
 */
#include "application/nlp_setup.hpp"

#include "common/option_reader.hpp"
#include "observability/log.hpp"

namespace velkin {

Expected<std::shared_ptr<OrigRunelNlp>, ApplicationReturnStatus> create_nlp(
    const std::shared_ptr<TNLP>& tnlp, const BoundRules& rules) {
  using enum ApplicationReturnStatus;
  auto adapter = TNLPAdapter::create(tnlp, rules);
  // Whatever the adapter objects to is laid to the problem; its own error is dropped here.
  if (!adapter) return Unexpected{InvalidProblemDefinition};
  auto nlp = OrigRunelNlp::create(*std::move(adapter));
  if (nlp) return *std::move(nlp);
  // At this stage only `InvalidTnlp` blames the problem, and every other kind counts as an
  // internal error.
  const bool invalid = nlp.error().kind == ExceptionKind::InvalidTnlp;
  return Unexpected{invalid ? InvalidProblemDefinition : InternalError};
}

BoundRules bound_rules_from_options(const OptionsList& options) {
  const OptionReader read(options);
  BoundRules rules;
  read("fixed_variable_treatment", rules.relax_fixed, "relax_bounds");
  read("nlp_lower_bound_inf", rules.lower_inf);
  read("nlp_upper_bound_inf", rules.upper_inf);
  return rules;
}

FixedMultipliers fixed_multipliers_from_options(const OptionsList& options) {
  // An unset option compares unequal to the text, so it gives `Computed`, like any other value.
  return OptionReader(options).text("fixed_variable_treatment") == "make_parameter_nodual"
             ? FixedMultipliers::Zero
             : FixedMultipliers::Computed;
}

bool can_give_exact_hessian(const OrigRunelNlp& nlp, std::string_view option,
                            std::string_view log_target) {
  // A missing Hessian is only logged and reported as false; whether to refuse the solve is left to
  // the caller.
  if (nlp.has_hessian()) return true;
  VELKIN_ERROR(log_target,
               "{} is \"exact\", but the problem gives no Hessian, which takes both its values "
               "and its structure; without the option, a quasi-Newton approximation stands in",
               option);
  return false;
}

}  // namespace velkin
