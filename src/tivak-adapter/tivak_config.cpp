/*
 * Builds the tivak settings in layers: the defaults of `TivakConfig`, then the environment, then
 * the options that the user has set. Each source yields an optional, and an empty one leaves the
 * layer below in place. Orderings are given as text, and both sources pass it through the same
 * name table.
 */
#include "tivak-adapter/tivak_config.hpp"

#include <string>
#include <utility>

#include "common/environment.hpp"
#include "common/options_list.hpp"
#include "common/text.hpp"

namespace velkin {
namespace {

template <class Field, class Value>
void override_with(Field& field, const std::optional<Value>& value) {
  if (value) field = *value;
}

// A failed lookup and an option that was not found both give nothing. Without the test of `found`,
// the value held by an unset option would replace what the environment chose.
template <class T>
std::optional<T> if_set_by_user(const OptionsList::GetResult<T>& option) {
  return option && option->found ? std::optional(option->value) : std::nullopt;
}

}  // namespace

TivakConfig tivak_config_from_env() {
  TivakConfig config;
  override_with(config.cascade_break, env_bool("VELKIN_TIVAK_CASCADE_BREAK"));
  override_with(config.refine, env_bool("VELKIN_TIVAK_REFINE"));
  override_with(config.singular_pivot_floor, env_double("VELKIN_TIVAK_SINGULAR_PIVOT_FLOOR"));
  override_with(config.pivtol, env_double("TIVAK_PIVTOL"));
  override_with(config.ordering,
                parse_ordering_name(env_text("VELKIN_TIVAK_ORDERING").value_or("")));
  return config;
}

TivakConfig tivak_config_from_options(const OptionsList& options) {
  // With `TIVAK_PIVTOL` at 1e-6 and `tivak_pivtol` unset, `pivtol` ends at 1e-6, not at the
  // default of 1e-8.
  TivakConfig config = tivak_config_from_env();
  override_with(config.cascade_break,
                if_set_by_user(options.get_bool_value("tivak_cascade_break")));
  override_with(config.refine, if_set_by_user(options.get_bool_value("tivak_refine")));
  override_with(config.singular_pivot_floor,
                if_set_by_user(options.get_numeric_value("tivak_singular_pivot_floor")));
  override_with(config.pivtol, if_set_by_user(options.get_numeric_value("tivak_pivtol")));
  const auto ordering = if_set_by_user(options.get_string_value("tivak_ordering"));
  // A name that the table does not know keeps the ordering chosen so far.
  override_with(config.ordering, parse_ordering_name(ordering.value_or("")));
  return config;
}

std::optional<tivak::OrderingMethod> parse_ordering_name(std::string_view text) {
  using enum tivak::OrderingMethod;
  static constexpr std::pair<std::string_view, tivak::OrderingMethod> kNames[] = {
      {"amd", Amd},         {"amf", Amf},           {"auto", Auto},
      {"metis", MetisND},   {"metisnd", MetisND},   {"metis_nd", MetisND},
      {"scotch", ScotchND}, {"scotchnd", ScotchND}, {"scotch_nd", ScotchND},
      {"kahip", KahipND},   {"kahipnd", KahipND},   {"kahip_nd", KahipND},
      {"race", AutoRace},   {"autorace", AutoRace}, {"auto_race", AutoRace},
  };
  // Only the ends are trimmed, and the whole name must match: " Metis_ND " is found, "metis-nd" is
  // not.
  text = trim(text);
  for (const auto& [name, method] : kNames) {
    if (equals_ignoring_case(text, name)) return method;
  }
  return std::nullopt;
}

}  // namespace velkin
