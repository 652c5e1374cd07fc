/*
 * Asks the processor at run time; AVX-512 counts only where AVX2 and FMA are present as well.
 */
#include "tivak/dense/workspace.hpp"

namespace tivak {

InstructionSet widest_instruction_set() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    return __builtin_cpu_supports("avx512f") ? InstructionSet::Avx512 : InstructionSet::Avx2;
  }
#endif
  return InstructionSet::Portable;
}

}  // namespace tivak
