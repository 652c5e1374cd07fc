/*
 * Builds the documentation of the registered options as one plain text.
 * print_options_documentation walks through the options, starts a new header when the category
 * changes, and has option_block join the parts of an entry: name, type and default, range, allowed
 * values and the wrapped long description. The mode changes only the notice at the top. Helpers
 * whose part may be absent return an empty string, so their results are appended without a test.
 */
#include "common/number_format.hpp"
#include "common/reg_options.hpp"
#include "common/text.hpp"

namespace velkin {
namespace {

/// Of a line of the long description, in bytes and without its indentation.
constexpr std::size_t kMaxLineLength = 76;

std::string_view notice(PrintOptionsMode mode) {
  switch (mode) {
    case PrintOptionsMode::Latex:
      return "% velkin: latex output for print_options_mode is not yet implemented; falling "
             "through to plain text.\n\n";
    case PrintOptionsMode::Doxygen:
      return "<!-- velkin: doxygen output for print_options_mode is not yet implemented; falling "
             "through to plain text. -->\n\n";
    case PrintOptionsMode::Text:
      break;
  }
  return {};
}

std::string type_and_default(const OptionDefault& value) {
  const auto lines = [](std::string_view type, const auto& shown) {
    return format_text("   type:    {}\n   default: {}\n", type, shown);
  };
  if (const auto* number = std::get_if<double>(&value)) return lines("Number", *number);
  if (const auto* integer = std::get_if<int>(&value)) return lines("Integer", *integer);
  return lines("String", format_text("\"{}\"", std::get<std::string>(value)));
}

std::string range_line(const OptionRange& range) {
  if (!range.lower && !range.upper) return {};
  return format_text("   range:   {}\n", range.to_text());
}

std::string value_lines(const std::vector<OptionChoice>& choices) {
  if (choices.empty()) return {};
  std::string text = "   values:\n";
  for (const auto& [value, description] : choices) {
    text += format_text("     - {}{}{}\n", value, description.empty() ? "" : ": ", description);
  }
  return text;
}

/// Fills lines greedily and never splits a word. The line breaks of the text are kept.
std::vector<std::string> wrap(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string_view piece : split(text, '\n')) {
    if (piece.empty()) lines.emplace_back();
    // Starts out false for each piece, so that a word never joins the line of the piece before it
    // and lines.back() is not called on an empty vector.
    bool line_is_open = false;
    for (const std::string_view word : split_words(piece)) {
      // The 1 is the joining space: a line of 70 bytes takes a word of 5, which makes 76, but not
      // one of 6. A word longer than the limit gets a line to itself.
      if (line_is_open && lines.back().size() + 1 + word.size() <= kMaxLineLength) {
        lines.back().append(1, ' ').append(word);
      } else {
        lines.emplace_back(word);
      }
      line_is_open = true;
    }
  }
  return lines;
}

std::string option_block(const RegisteredOption& option) {
  std::string text = format_text("{}: {}\n", option.name, option.short_description);
  text += type_and_default(option.default_value);
  text += range_line(option.range);
  text += value_lines(option.valid_strings);
  if (!option.long_description.empty()) {
    text += '\n';
    // The indentation is added after wrapping, so a line filled to the limit is printed with 3 +
    // 76 = 79 bytes.
    for (const std::string& line : wrap(option.long_description))
      text += format_text("   {}\n", line);
  }
  return text + '\n';
}

}  // namespace

// Ignores case and surrounding white space. An unknown word gives plain text, not an error.
PrintOptionsMode parse_print_options_mode(std::string_view value) {
  const std::string word = to_lower(trim(value));
  if (word == "latex") return PrintOptionsMode::Latex;
  if (word == "doxygen") return PrintOptionsMode::Doxygen;
  return PrintOptionsMode::Text;
}

std::string RegisteredOptions::print_options_documentation(PrintOptionsMode mode,
                                                           bool include_advanced) const {
  std::string text(notice(mode));
  std::string_view last_header;
  for (const RegisteredOption& option : options_) {
    if (option.advanced && !include_advanced) continue;
    if (option.short_description.empty() && option.long_description.empty()) continue;

    std::string_view header = option.category;
    if (header.empty()) header = "Uncategorized";
    // Compares with the last printed header only, so a category that returns after another one
    // gets its header a second time.
    if (header != last_header) {
      text += format_text("{}### {} ###\n\n", last_header.empty() ? "" : "\n", header);
      last_header = header;
    }
    text += option_block(option);
  }
  return text;
}

}  // namespace velkin
