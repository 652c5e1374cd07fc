#include "application/nlp_setup.hpp"

#include "common/option_reader.hpp"

namespace velkin {

Expected<std::shared_ptr<OrigRunelNlp>, ApplicationReturnStatus> create_nlp(
    const std::shared_ptr<TNLP>& tnlp, const BoundRules& rules) {
  using enum ApplicationReturnStatus;
  auto adapter = TNLPAdapter::create(tnlp, rules);
  if (!adapter) return Unexpected{InvalidProblemDefinition};
  auto nlp = OrigRunelNlp::create(*std::move(adapter));
  if (nlp) return *std::move(nlp);
  const bool invalid = nlp.error().kind == ExceptionKind::InvalidTnlp;
  return Unexpected{invalid ? InvalidProblemDefinition : InternalError};
}

FixedMultipliers fixed_multipliers_from_options(const OptionsList& options) {
  return OptionReader(options).text("fixed_variable_treatment") == "make_parameter_nodual"
             ? FixedMultipliers::Zero
             : FixedMultipliers::Computed;
}

}  // namespace velkin
