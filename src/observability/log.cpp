/*
 * Routes events from the emitting code to the layers that listen, and keeps each thread's stack of
 * open spans. A dispatcher set for the thread takes precedence over the one of the process. Spans
 * form a linked list through their parents, with the innermost in a thread-local pointer, so they
 * must be destroyed in the reverse order of their creation.
 */
#include "observability/log.hpp"

#include <algorithm>
#include <atomic>

#include "observability/dispatcher.hpp"

namespace velkin::logging {
namespace {

/// Never freed: other threads may still log while the process exits.
std::atomic<const Dispatcher*> process_dispatcher = nullptr;

// Once set, it replaces the process's layers entirely: an empty scoped dispatcher silences the
// thread.
thread_local const Dispatcher* thread_dispatcher = nullptr;
thread_local Span* current_span = nullptr;

std::span<const Dispatcher::value_type> current_layers() {
  const Dispatcher* dispatcher = thread_dispatcher;
  // The acquire pairs with the exchange in `install_dispatcher`, so that a reader sees the
  // finished vector.
  if (dispatcher == nullptr) dispatcher = process_dispatcher.load(std::memory_order_acquire);
  if (dispatcher == nullptr) return {};
  return *dispatcher;
}

}  // namespace

Span::Span(Level level, std::string_view target, std::string_view name,
           std::initializer_list<Field> fields)
    : level_(level),
      target_(target),
      name_(name),
      fields_(fields),
      parent_(std::exchange(current_span, this)) {}

Span::~Span() { current_span = parent_; }

void Span::record(std::initializer_list<Field> fields) {
  for (const Field& given : fields) {
    for (Field& declared : fields_) {
      if (declared.name == given.name) declared.value = given.value;
    }
  }
}

void record_in_current_span(std::initializer_list<Field> fields) {
  if (current_span != nullptr) current_span->record(fields);
}

bool enabled(Level level, std::string_view target) {
  const auto layers = current_layers();
  return std::any_of(layers.begin(), layers.end(),
                     [&](const auto& layer) { return layer->enabled(level, target); });
}

void emit(Level level, std::string_view target, std::initializer_list<Field> fields) {
  // The event only borrows the caller's fields, so it is valid no longer than this call.
  const Event event{level, target, {fields.begin(), fields.size()}, current_span};
  for (const auto& layer : current_layers()) {
    // Asked again for each layer, since `enabled` only tells that at least one of them listens.
    if (layer->enabled(level, target)) layer->on_event(event);
  }
}

void install_dispatcher(Dispatcher dispatcher) {
  auto candidate = std::make_unique<const Dispatcher>(std::move(dispatcher));
  const Dispatcher* none = nullptr;
  // Only a null pointer is replaced. If that fails, `candidate` still owns the new dispatcher and
  // frees it; on success it gives up ownership.
  if (process_dispatcher.compare_exchange_strong(none, candidate.get())) {
    [[maybe_unused]] const Dispatcher* installed = candidate.release();
  }
}

ScopedDispatcher::ScopedDispatcher(Dispatcher dispatcher)
    : dispatcher_(std::move(dispatcher)),
      previous_(std::exchange(thread_dispatcher, &dispatcher_)) {}

ScopedDispatcher::~ScopedDispatcher() { thread_dispatcher = previous_; }

}  // namespace velkin::logging
