/*
 * Reads environment variables through `std::getenv` and turns absence or unusable content into
 * false or an empty optional. The word tests compare the raw value, while the numeric readers go
 * through `env_text`, so text that is not valid UTF-8 looks to them like an absent variable.
 */
#include "common/environment.hpp"

#include <algorithm>
#include <cstdlib>

#include "common/text.hpp"

namespace velkin {

bool env_is_set(const char* name) { return std::getenv(name) != nullptr; }

bool env_is_non_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool env_is_one_of(const char* name, std::initializer_list<std::string_view> words) {
  const char* value = std::getenv(name);
  // `value` is compared with string views, hence by its characters and not by its address.
  return value != nullptr && std::find(words.begin(), words.end(), value) != words.end();
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return value;
}

std::optional<bool> env_bool(const char* name) {
  if (env_is_one_of(name, {"1", "on", "yes", "true"})) return true;
  if (env_is_one_of(name, {"0", "off", "no", "false"})) return false;
  return std::nullopt;
}

std::optional<double> env_double(const char* name) {
  return parse_double(env_text(name).value_or(""));
}

}  // namespace velkin
