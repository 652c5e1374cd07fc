#pragma once

#include <string>
#include <string_view>

namespace velkin {

/// The shortest digits that read back as `x`, without an exponent; "null" if `x` is not finite.
[[nodiscard]] std::string json_number(double x);

/// The text in double quotes, escaped. A byte that is not valid UTF-8 becomes U+FFFD.
[[nodiscard]] std::string json_string(std::string_view text);

/// Writes a JSON object without white space, its members in the order given.
class JsonObject {
 public:
  /// Adds a member whose value is already JSON text.
  JsonObject& add(std::string_view key, std::string_view json);

  [[nodiscard]] std::string text() const { return '{' + members_ + '}'; }

 private:
  std::string members_;
};

/// The JSON array of `to_json(item)` for every item.
template <class Range, class ToJson>
[[nodiscard]] std::string json_array(const Range& items, ToJson to_json) {
  std::string json = "[";
  for (const auto& item : items) {
    if (json.size() > 1) json += ',';
    json += to_json(item);
  }
  json += ']';
  return json;
}

}  // namespace velkin
