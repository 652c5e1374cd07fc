#pragma once

// The receiving side of logging. Nothing here takes a lock, so that a child process can log
// whatever the other threads of its parent were doing at the time of the fork.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "observability/log.hpp"

namespace velkin::logging {

struct Event {
  Level level;
  std::string_view target;
  std::span<const Field> fields;
  const Span* span;  ///< The innermost span of the emitting thread, or null.
};

/// One listener, with a filter of its own. It is called from any thread.
class Layer {
 public:
  virtual ~Layer() = default;
  [[nodiscard]] virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void on_event(const Event& event) const = 0;
};

/// The layers that every event is offered to, in order.
using Dispatcher = std::vector<std::shared_ptr<const Layer>>;

/// Installs the dispatcher of the process for good. If there is one already, it stays.
void install_dispatcher(Dispatcher dispatcher);

/// Takes the place of the process's dispatcher on this thread, for as long as it lives.
class [[nodiscard]] ScopedDispatcher {
 public:
  explicit ScopedDispatcher(Dispatcher dispatcher);
  ~ScopedDispatcher();
  ScopedDispatcher(const ScopedDispatcher&) = delete;
  ScopedDispatcher& operator=(const ScopedDispatcher&) = delete;

 private:
  Dispatcher dispatcher_;
  const Dispatcher* previous_;
};

}  // namespace velkin::logging
