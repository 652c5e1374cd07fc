#pragma once

// Structured logging, for the code that has something to report:
//
//     VELKIN_DEBUG(logging::kMu, "iter={} mu={:.3e}", iter, mu);
//     VELKIN_EVENT(logging::Level::Info, logging::kLinsol, {"message", "factored"}, {"n", n});
//     logging::Span span(logging::Level::Info, logging::kLinsol, "linear_solve", {{"n"}});
//
// A message is formatted by `format_text`, so `{:.3e}` has an unpadded exponent and `{}` has none.
// An event that nobody listens to evaluates none of its arguments.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/number_format.hpp"

namespace velkin::logging {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error };

// The targets: the areas that events come from.
inline constexpr std::string_view kAlgorithm = "velkin::algorithm";
inline constexpr std::string_view kDiagnostics = "velkin::diagnostics";
inline constexpr std::string_view kIteration = "velkin::iteration";
inline constexpr std::string_view kLinesearch = "velkin::linesearch";
inline constexpr std::string_view kLinsol = "velkin::linsol";
inline constexpr std::string_view kMu = "velkin::mu";
inline constexpr std::string_view kPy = "velkin::py";
inline constexpr std::string_view kRestoration = "velkin::restoration";
inline constexpr std::string_view kSqp = "velkin::sqp";

/// The name of the field that holds an event's message.
inline constexpr std::string_view kMessageField = "message";

/// A named value. The name is a literal: it is not copied.
struct Field {
  using Value =
      std::variant<std::monostate, double, std::int64_t, std::uint64_t, bool, std::string>;

  /// Declares a field of a span, to be recorded later.
  Field(std::string_view name) : name(name) {}

  template <class T>
  Field(std::string_view name, T given) : name(name), value(to_value(std::move(given))) {}

  std::string_view name;
  Value value;

 private:
  template <class T>
  static Value to_value(T given) {
    if constexpr (std::same_as<T, char>) {
      return std::string(1, given);
    } else if constexpr (std::constructible_from<std::string, T>) {
      return std::string(std::move(given));
    } else if constexpr (std::unsigned_integral<T> && !std::same_as<T, bool>) {
      return std::uint64_t{given};
    } else {
      return given;
    }
  }
};

/// A named phase, which the calling thread is inside of for as long as this object lives.
class [[nodiscard]] Span {
 public:
  /// The target and the name are literals: they are not copied.
  Span(Level level, std::string_view target, std::string_view name,
       std::initializer_list<Field> fields = {});
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

  /// Gives values to fields that the span has declared; other fields are ignored.
  void record(std::initializer_list<Field> fields);

  [[nodiscard]] Level level() const { return level_; }
  [[nodiscard]] std::string_view target() const { return target_; }
  [[nodiscard]] std::string_view name() const { return name_; }
  [[nodiscard]] std::span<const Field> fields() const { return fields_; }
  [[nodiscard]] const Span* parent() const { return parent_; }

 private:
  Level level_;
  std::string_view target_;
  std::string_view name_;
  std::vector<Field> fields_;
  Span* parent_;
};

/// `Span::record` on the innermost span of this thread, if there is one.
void record_in_current_span(std::initializer_list<Field> fields);

/// Whether anybody listens to such events.
[[nodiscard]] bool enabled(Level level, std::string_view target);

/// Hands an event to those who listen. The macros below call it only when there are any.
void emit(Level level, std::string_view target, std::initializer_list<Field> fields);

}  // namespace velkin::logging

/// An event with typed fields, each written `{"name", value}`.
#define VELKIN_EVENT(level, target, ...)                       \
  (::velkin::logging::enabled(level, target)                   \
       ? ::velkin::logging::emit(level, target, {__VA_ARGS__}) \
       : void())

/// An event with a formatted message.
#define VELKIN_LOG(level, target, ...) \
  VELKIN_EVENT(level, target,          \
               {::velkin::logging::kMessageField, ::velkin::format_text(__VA_ARGS__)})

#define VELKIN_DEBUG(target, ...) VELKIN_LOG(::velkin::logging::Level::Debug, target, __VA_ARGS__)
#define VELKIN_INFO(target, ...) VELKIN_LOG(::velkin::logging::Level::Info, target, __VA_ARGS__)
#define VELKIN_WARN(target, ...) VELKIN_LOG(::velkin::logging::Level::Warn, target, __VA_ARGS__)
#define VELKIN_ERROR(target, ...) VELKIN_LOG(::velkin::logging::Level::Error, target, __VA_ARGS__)
