/*
 * Wraps text in terminal escape sequences and ends it with a full reset, which also clears any
 * style set before it.
 */
#include "observability/text_style.hpp"

#include <fmt/core.h>

namespace velkin {
namespace {

constexpr int kSetForeground = 38;
constexpr int kSetBackground = 48;

std::string escape_sequence(int command, const Colour& colour) {
  if (const auto* rgb = std::get_if<Rgb>(&colour)) {
    // After the command, 2 announces three colour components and 5 a palette index: entry 160 as
    // foreground gives `38;5;160`.
    return fmt::format("\x1b[{};2;{};{};{}m", command, rgb->red, rgb->green, rgb->blue);
  }
  return fmt::format("\x1b[{};5;{}m", command, static_cast<int>(std::get<PaletteIndex>(colour)));
}

}  // namespace

std::string styled(const TextStyle& style, std::string_view text) {
  return fmt::format("{}{}{}\x1b[0m", escape_sequence(kSetForeground, style.foreground),
                     style.background ? escape_sequence(kSetBackground, *style.background) : "",
                     text);
}

std::string italic(std::string_view text) { return fmt::format("\x1b[3m{}\x1b[0m", text); }

}  // namespace velkin
