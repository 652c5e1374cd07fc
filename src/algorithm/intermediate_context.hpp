#pragma once

namespace velkin {

class SolveContext;

/// Makes a run known to the code that its intermediate callback runs on this thread, for as long as
/// the scope lives. Scopes nest, since a callback may start a solve of its own.
class IntermediateScope {
 public:
  explicit IntermediateScope(SolveContext& context) : outer_(innermost_) { innermost_ = &context; }
  ~IntermediateScope() { innermost_ = outer_; }
  IntermediateScope(const IntermediateScope&) = delete;
  IntermediateScope& operator=(const IntermediateScope&) = delete;

  /// The run whose callback is executing; null outside a callback.
  [[nodiscard]] static SolveContext* current() { return innermost_; }

 private:
  static inline thread_local SolveContext* innermost_ = nullptr;
  SolveContext* outer_;
};

}  // namespace velkin
