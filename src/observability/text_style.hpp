#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velkin {

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;

  bool operator==(const Rgb&) const = default;
};

/// An entry of the terminal's 256-colour palette.
enum class PaletteIndex : std::uint8_t {};

using Colour = std::variant<Rgb, PaletteIndex>;

struct TextStyle {
  Colour foreground;
  std::optional<Colour> background{};
};

/// The text between the escape sequences that set the style and reset it.
[[nodiscard]] std::string styled(const TextStyle& style, std::string_view text);

[[nodiscard]] std::string italic(std::string_view text);

}  // namespace velkin
