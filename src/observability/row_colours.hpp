#pragma once

#include "observability/text_style.hpp"

namespace velkin {

/// The style of a row of the iteration table: the shorter the step, the hotter the colour, and the
/// restoration markers R, S and s have a background. `COLORTERM` says if 24-bit colours are used.
[[nodiscard]] TextStyle iteration_row_style(char marker, double step_size);

/// The same, with the choice between 24-bit and palette colours made by the caller.
[[nodiscard]] TextStyle colour_gradient(char marker, bool true_colour, double step_size);

/// The colour itself, or without `true_colour` the nearest one of the palette's 6 × 6 × 6 cube.
[[nodiscard]] Colour rgb_to_ansi256(Rgb colour, bool true_colour);

}  // namespace velkin
