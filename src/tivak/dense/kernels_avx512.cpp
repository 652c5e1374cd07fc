#include "tivak/dense/kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

#include "tivak/dense/schur_kernel.hpp"

namespace tivak {
namespace {

struct Avx512 {
  using Vector = double __attribute__((vector_size(64)));
  using Bits = long long __attribute__((vector_size(64)));
  static constexpr int kWidth = 8;
  static constexpr int kTileHeight = 2;

  // Bit i stands for lane i, and the conversion drops the bits above the eighth: lane 3 gives
  // 0x7f8, cut to 0xf8, which selects lanes 3 … 7.
  static __mmask8 mask(int lane) { return 0xff << lane; }
  static Vector load_from(const double* p, int lane) {
    // The skipped lanes become zero and their memory is not read.
    return _mm512_maskz_loadu_pd(mask(lane), p);
  }
  static void store_from(double* p, int lane, Vector v) { _mm512_mask_storeu_pd(p, mask(lane), v); }
  static Vector fused_subtract(Vector c, double a, Vector b) {
    return _mm512_fnmadd_pd(_mm512_set1_pd(a), b, c);
  }
};

}  // namespace
}  // namespace tivak

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const tivak::Kernels& tivak::avx512_kernels(bool fused) {
  return fused ? SchurKernel<Avx512, true>::kKernels : SchurKernel<Avx512, false>::kKernels;
}

#endif
