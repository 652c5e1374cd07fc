#pragma once

#include "tivak/dense/workspace.hpp"

namespace tivak {

#if defined(__x86_64__)
template <class Work>
[[gnu::target("avx2"), gnu::flatten]] void run_with_avx2(const Work& work) {
  work();
}
#endif

/// Calls `work`, compiled together with what it calls for wider vectors if the processor has them.
template <class Work>
void run_vectorised(const Work& work) {
#if defined(__x86_64__)
  if (widest_instruction_set() != InstructionSet::Portable) return run_with_avx2(work);
#endif
  work();
}

}  // namespace tivak
