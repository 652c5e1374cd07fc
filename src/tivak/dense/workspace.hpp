#pragma once

#include <vector>

namespace tivak {

/// The instruction sets that the update kernels are built for. All give the same bits.
enum class InstructionSet { Portable, Avx2, Avx512 };

/// The widest set that this processor runs. It runs the narrower ones too.
[[nodiscard]] InstructionSet widest_instruction_set();

/// How one thread works on fronts, and the scratch that it keeps from front to front.
class FrontWorkspace {
 public:
  /// Offer the updates of large fronts as tasks to the oneTBB arena that the thread is in. While it
  /// waits for them the thread takes no other task, so a per-thread workspace is never re-entered.
  /// When false, oneTBB is not touched. The factor is the same either way.
  bool parallel = false;
  InstructionSet instruction_set = widest_instruction_set();

 private:
  friend class ActiveFront;

  /// Rows a and b changed places when `eliminated` columns were done.
  struct Interchange {
    int eliminated;
    int a;
    int b;
  };

  std::vector<double> packed_;
  std::vector<int> pivots_applied_;
  std::vector<Interchange> interchanges_;
};

}  // namespace tivak
