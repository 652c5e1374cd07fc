#pragma once

#include <chrono>
#include <mutex>
#include <string_view>
#include <vector>

namespace tivak {

/// How long the phases of an analysis took. Another thread may read it while it is being filled.
class PhaseProfile {
 public:
  using Clock = std::chrono::steady_clock;

  struct Phase {
    std::string_view name;
    std::chrono::microseconds elapsed;
  };

  /// Appends a phase that ends now. The name must outlive the profile.
  void record_phase(std::string_view name, Clock::time_point start) {
    const std::scoped_lock lock(mutex_);
    phases_.push_back({name, elapsed_since(start)});
  }

  void record_total(Clock::time_point start) {
    const std::scoped_lock lock(mutex_);
    total_ = elapsed_since(start);
  }

  /// In the order in which they ended.
  [[nodiscard]] std::vector<Phase> phases() const {
    const std::scoped_lock lock(mutex_);
    return phases_;
  }

  [[nodiscard]] std::chrono::microseconds total() const {
    const std::scoped_lock lock(mutex_);
    return total_;
  }

 private:
  static std::chrono::microseconds elapsed_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  }

  mutable std::mutex mutex_;
  std::vector<Phase> phases_;
  std::chrono::microseconds total_{0};
};

/// Times consecutive phases into a profile. Without a profile it never reads the clock.
class PhaseTimer {
 public:
  explicit PhaseTimer(PhaseProfile* profile) : profile_(profile) {
    if (profile_ != nullptr) start_ = phase_start_ = PhaseProfile::Clock::now();
  }

  void end_phase(std::string_view name) {
    if (profile_ == nullptr) return;
    profile_->record_phase(name, phase_start_);
    phase_start_ = PhaseProfile::Clock::now();
  }

  void finish() {
    if (profile_ != nullptr) profile_->record_total(start_);
  }

 private:
  PhaseProfile* profile_;
  PhaseProfile::Clock::time_point start_;
  PhaseProfile::Clock::time_point phase_start_;
};

}  // namespace tivak
