#pragma once

namespace velkin {

/// Sends the log of this process to the standard error stream, and enables iteration captures.
///
/// `VELKIN_LOG_FORMAT=json` selects JSON lines in place of text, and `VELKIN_LOG` holds the level
/// filter (see `logging::LevelFilter`; the default is "info"). Only the first call sets these up.
void init_logging();

/// Whether the last `init_logging` found the JSON format selected.
[[nodiscard]] bool json_log_format_active();

}  // namespace velkin
