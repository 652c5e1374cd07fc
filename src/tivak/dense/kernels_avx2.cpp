#include "tivak/dense/kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "tivak/dense/schur_kernel.hpp"

namespace tivak {
namespace {

struct Avx2 {
  using Vector = double __attribute__((vector_size(32)));
  using Bits = long long __attribute__((vector_size(32)));
  static constexpr int kWidth = 4;
  static constexpr int kTileHeight = 2;

  // Selects the lanes from `lane` on: 1 gives {0, −1, −1, −1}. The masked instructions look at the
  // sign bits; skipped lanes load as zero and are left alone in memory.
  static Bits mask(int lane) { return Bits{0, 1, 2, 3} >= lane; }
  static Vector load_from(const double* p, int lane) { return _mm256_maskload_pd(p, mask(lane)); }
  static void store_from(double* p, int lane, Vector v) {
    // Some processors take many times as long over a masked store.
    if (lane == 0) return _mm256_storeu_pd(p, v);
    _mm256_maskstore_pd(p, mask(lane), v);
  }
  static Vector fused_subtract(Vector c, double a, Vector b) {
    return _mm256_fnmadd_pd(_mm256_set1_pd(a), b, c);
  }
};

}  // namespace
}  // namespace tivak

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const tivak::Kernels& tivak::avx2_kernels(bool fused) {
  return fused ? SchurKernel<Avx2, true>::kKernels : SchurKernel<Avx2, false>::kKernels;
}

#endif
