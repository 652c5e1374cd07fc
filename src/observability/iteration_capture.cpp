/*
 * Collects a thread's per-iteration log events into a list of records. A guard opens a capture by
 * taking the enclosing one into itself and leaving an empty list in a thread-local slot, to which
 * the layer appends a record for each event outside a restoration span. Ending the capture puts
 * the enclosing one back and hands out the list. Begin and end belong on the same thread, and
 * nested captures end innermost first, because each guard restores the state that it found.
 */
#include "observability/iteration_capture.hpp"

#include <array>
#include <utility>

#include "common/text.hpp"

namespace velkin {
namespace {

// Without a value there is no capture; an empty vector is a capture that has no records yet.
thread_local std::optional<std::vector<IterationRecord>> active_capture;

constexpr std::array<std::pair<std::string_view, double IterationRecord::*>, 8> kRealFields = {{
    {"objective", &IterationRecord::objective},
    {"inf_pr", &IterationRecord::inf_pr},
    {"inf_du", &IterationRecord::inf_du},
    {"mu", &IterationRecord::mu},
    {"d_norm", &IterationRecord::d_norm},
    {"regularization", &IterationRecord::regularization},
    {"alpha_dual", &IterationRecord::alpha_dual},
    {"alpha_primal", &IterationRecord::alpha_primal},
}};

/// Stores a field in the record, if the record has one of that name and type.
struct IterationVisitor {
  IterationRecord& record;
  std::string_view name;

  void operator()(double value) const {
    for (const auto& [field_name, member] : kRealFields) {
      if (name == field_name) record.*member = value;
    }
  }
  // The type stored in the field picks the overload, so an integer given for `mu` ends here and
  // leaves the record's 0.0.
  void operator()(std::uint64_t value) const {
    if (name == "iter") record.iter = static_cast<int>(value);
    if (name == "ls_trials") record.ls_trials = static_cast<int>(value);
  }
  // A negative value survives the detour: -1 wraps to 2^64 - 1 and narrows to -1 again.
  void operator()(std::int64_t value) const { (*this)(static_cast<std::uint64_t>(value)); }
  void operator()(const std::string& value) const {
    if (name != "alpha_char") return;
    const auto first = first_code_point(value);
    record.alpha_char = first ? first->value : U' ';
  }
  void operator()(bool) const {}
  void operator()(std::monostate) const {}
};

bool inside_restoration(const logging::Span* span) {
  for (; span != nullptr; span = span->parent()) {
    if (span->name() == kRestorationSpan) return true;
  }
  return false;
}

}  // namespace

IterationCaptureGuard::IterationCaptureGuard() {
  outer_.swap(active_capture);
  active_capture.emplace();
}

// The flag moves along with the outer capture, so that only one of the two guards restores it.
IterationCaptureGuard::IterationCaptureGuard(IterationCaptureGuard&& other) noexcept
    : outer_(std::move(other.outer_)), capturing_(std::exchange(other.capturing_, false)) {}

IterationCaptureGuard::~IterationCaptureGuard() {
  if (capturing_) active_capture = std::move(outer_);
}

IterationCaptureGuard begin_iteration_capture() { return {}; }

std::vector<IterationRecord> end_iteration_capture(IterationCaptureGuard guard) {
  // Clearing the flag keeps the guard's destructor from overwriting the capture that the swap
  // restores. A moved-from guard gives an empty list.
  if (!std::exchange(guard.capturing_, false)) return {};
  active_capture.swap(guard.outer_);
  return std::move(guard.outer_).value_or(std::vector<IterationRecord>{});
}

bool iteration_capture_active() { return active_capture.has_value(); }

void push_iteration_record(const IterationRecord& record) {
  if (active_capture) active_capture->push_back(record);
}

bool IterationCaptureLayer::enabled(logging::Level /*level*/, std::string_view target) const {
  return target == logging::kIteration;
}

void IterationCaptureLayer::on_event(const logging::Event& event) const {
  if (inside_restoration(event.span)) return;
  IterationRecord record;
  for (const logging::Field& field : event.fields) {
    std::visit(IterationVisitor{record, field.name}, field.value);
  }
  push_iteration_record(record);
}

}  // namespace velkin
