#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "observability/dispatcher.hpp"

namespace velkin {

/// The name of the span around a restoration run, whose iterations are not captured.
inline constexpr std::string_view kRestorationSpan = "restoration";

/// The figures of one per-iteration event; a field that the event lacks is zero.
struct IterationRecord {
  double objective = 0.0;
  double inf_pr = 0.0;
  double inf_du = 0.0;
  double mu = 0.0;
  double d_norm = 0.0;
  double regularization = 0.0;
  double alpha_dual = 0.0;
  double alpha_primal = 0.0;
  int iter = 0;
  int ls_trials = 0;
  char32_t alpha_char = 0;
};

/// Holds the capture that was active before its own began. If it is destroyed before
/// `end_iteration_capture`, it puts that one back and its own records are dropped.
class [[nodiscard]] IterationCaptureGuard {
 public:
  IterationCaptureGuard(IterationCaptureGuard&& other) noexcept;
  IterationCaptureGuard& operator=(IterationCaptureGuard&&) = delete;
  ~IterationCaptureGuard();

 private:
  friend IterationCaptureGuard begin_iteration_capture();
  friend std::vector<IterationRecord> end_iteration_capture(IterationCaptureGuard guard);

  IterationCaptureGuard();

  std::optional<std::vector<IterationRecord>> outer_;
  bool capturing_ = true;
};

/// Starts to collect the per-iteration events of this thread. Captures nest.
IterationCaptureGuard begin_iteration_capture();

/// The records since the matching begin. The enclosing capture, if any, is active again.
[[nodiscard]] std::vector<IterationRecord> end_iteration_capture(IterationCaptureGuard guard);

[[nodiscard]] bool iteration_capture_active();

/// Appends to the active capture of this thread, if there is one.
void push_iteration_record(const IterationRecord& record);

/// Turns the events on `logging::kIteration` into records. `init_logging` installs it.
class IterationCaptureLayer final : public logging::Layer {
 public:
  [[nodiscard]] bool enabled(logging::Level level, std::string_view target) const override;
  void on_event(const logging::Event& event) const override;
};

}  // namespace velkin
