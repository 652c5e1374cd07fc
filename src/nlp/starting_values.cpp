/*
 * Fetches one kind of starting value per call, by raising just the flag that matches the request.
 */
#include "nlp/starting_values.hpp"

namespace velkin {

std::optional<StartingValues> StartingValues::read(TNLP& tnlp, const NlpInfo& info,
                                                   Request request) {
  // All four arrays get their full size and zeros, whichever is requested, so one that the problem
  // leaves untouched reads as zero. The problem writes straight into them through spans.
  StartingValues start{std::vector<double>(info.n), std::vector<double>(info.n),
                       std::vector<double>(info.n), std::vector<double>(info.m)};
  const bool given =
      tnlp.get_starting_point({.x = start.x,
                               .z_l = start.z_l,
                               .z_u = start.z_u,
                               .lambda = start.lambda,
                               .init_x = request == Request::X,
                               .init_z = request == Request::BoundMultipliers,
                               .init_lambda = request == Request::ConstraintMultipliers});
  if (!given) return std::nullopt;
  return start;
}

}  // namespace velkin
