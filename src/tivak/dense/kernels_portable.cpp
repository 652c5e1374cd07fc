/*
 * Supplies two-lane operations to `SchurKernel` in plain vector extensions, without instructions
 * of one processor family.
 */
#include <cmath>

#include "tivak/dense/kernels.hpp"
#include "tivak/dense/schur_kernel.hpp"

namespace tivak {
namespace {

/// Two lanes, which every 64-bit processor has.
struct Portable {
  using Vector = double __attribute__((vector_size(16)));
  using Bits = long long __attribute__((vector_size(16)));
  static constexpr int kWidth = 2;
  static constexpr int kTileHeight = 4;

  // `lane` must be 0 or 1, since `p[1]` is read in either case; with 1, `p[0]` is not touched.
  static Vector load_from(const double* p, int lane) { return Vector{lane == 0 ? p[0] : 0, p[1]}; }
  static void store_from(double* p, int lane, Vector v) {
    if (lane == 0) p[0] = v[0];
    p[1] = v[1];
  }
  static Vector fused_subtract(Vector c, double a, Vector b) {
    // `std::fma` rounds once even where the processor has no such instruction, though it is then
    // slow.
    return Vector{std::fma(-a, b[0], c[0]), std::fma(-a, b[1], c[1])};
  }
};

}  // namespace

const Kernels& portable_kernels(bool fused) {
  return fused ? SchurKernel<Portable, true>::kKernels : SchurKernel<Portable, false>::kKernels;
}

}  // namespace tivak
