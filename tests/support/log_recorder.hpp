#pragma once

#include <memory>
#include <string>
#include <vector>

#include "observability/dispatcher.hpp"
#include "observability/iteration_capture.hpp"

namespace velkin::test {

struct RecordedEvent {
  logging::Level level;
  std::string target;
  std::vector<logging::Field> fields;

  /// The value of the field, which is empty if the event has no such field.
  [[nodiscard]] logging::Field::Value field(std::string_view name) const {
    for (const auto& candidate : fields) {
      if (candidate.name == name) return candidate.value;
    }
    return {};
  }
};

/// Keeps every event of this thread, at any level, while it lives. Iteration captures work too.
class LogRecorder {
 public:
  [[nodiscard]] const std::vector<RecordedEvent>& events() const { return events_; }

  [[nodiscard]] std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& event : events_) {
      const auto message = event.field(logging::kMessageField);
      if (const auto* text = std::get_if<std::string>(&message)) texts.push_back(*text);
    }
    return texts;
  }

 private:
  struct RecordingLayer final : logging::Layer {
    explicit RecordingLayer(std::vector<RecordedEvent>& events) : events(events) {}
    bool enabled(logging::Level, std::string_view) const override { return true; }
    void on_event(const logging::Event& event) const override {
      events.push_back(
          {event.level, std::string(event.target), {event.fields.begin(), event.fields.end()}});
    }
    std::vector<RecordedEvent>& events;
  };

  std::vector<RecordedEvent> events_;
  logging::ScopedDispatcher scope_{logging::Dispatcher{std::make_shared<RecordingLayer>(events_),
                                                       std::make_shared<IterationCaptureLayer>()}};
};

}  // namespace velkin::test
