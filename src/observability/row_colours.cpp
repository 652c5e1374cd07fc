/*
 * Picks the colours of an iteration row from its marker and step size. The marker selects a
 * background and the gradient that goes with it, and the step size selects a point on that
 * gradient. Each colour is then kept as it is or mapped to the palette, whichever the terminal
 * calls for.
 */
#include "observability/row_colours.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/environment.hpp"

namespace velkin {
namespace {

struct Gradient {
  Rgb full_step;
  Rgb no_step;
};
constexpr Gradient kPlainGradient = {{0, 0, 0}, {204, 34, 0}};
constexpr Gradient kGradientOnBackground = {{245, 230, 200}, {255, 224, 58}};

constexpr int kFirstCubeIndex = 16;
constexpr std::array kCubeLevels = {0, 95, 135, 175, 215, 255};

std::optional<Rgb> background_of(char marker) {
  if (marker == 'R') return Rgb{110, 38, 14};
  if (marker == 'S') return Rgb{181, 106, 18};
  if (marker == 's') return Rgb{138, 109, 59};
  return std::nullopt;
}

Rgb colour_at(const Gradient& gradient, double step_size) {
  // This is 0 for a full step and 1 for none. Steps outside 0 to 1 are clamped, and a step that is
  // not finite is coloured like a full one.
  const double t = std::isfinite(step_size) ? 1.0 - std::clamp(step_size, 0.0, 1.0) : 0.0;
  const auto blend = [&](std::uint8_t Rgb::*component) {
    const int from = gradient.full_step.*component;
    const int to = gradient.no_step.*component;
    // On the plain gradient a step of 0.25 gives t = 0.75, hence red 153, and green 25.5 rounded
    // to 26.
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
  };
  return {blend(&Rgb::red), blend(&Rgb::green), blend(&Rgb::blue)};
}

/// Of two levels that are equally near, the lower one.
int nearest_cube_level(int component) {
  const auto* nearest = std::min_element(kCubeLevels.begin(), kCubeLevels.end(), [&](int a, int b) {
    return std::abs(a - component) < std::abs(b - component);
  });
  return static_cast<int>(nearest - kCubeLevels.begin());
}

}  // namespace

TextStyle iteration_row_style(char marker, double step_size) {
  return colour_gradient(marker, env_is_one_of("COLORTERM", {"24bit", "truecolor"}), step_size);
}

TextStyle colour_gradient(char marker, bool true_colour, double step_size) {
  const auto background = background_of(marker);
  if (!background) return {rgb_to_ansi256(colour_at(kPlainGradient, step_size), true_colour)};
  return {rgb_to_ansi256(colour_at(kGradientOnBackground, step_size), true_colour),
          rgb_to_ansi256(*background, true_colour)};
}

Colour rgb_to_ansi256(Rgb colour, bool true_colour) {
  if (true_colour) return colour;
  // The result lies between 16 and 231, so it fits the index type. For {204, 34, 0} the nearest
  // levels are 215, 0 and 0, at positions 4, 0 and 0, which gives 16 + 36 * 4 = 160.
  return static_cast<PaletteIndex>(kFirstCubeIndex + 36 * nearest_cube_level(colour.red) +
                                   6 * nearest_cube_level(colour.green) +
                                   nearest_cube_level(colour.blue));
}

}  // namespace velkin
