#pragma once

#include <array>

#include "linalg/compound_vector.hpp"

namespace velkin {

// The blocks of the restoration problem's variables, and of the multipliers of their lower bounds:
// the outer problem's x, then the relaxations in c + n_c − p_c and in d + n_d − p_d.
inline constexpr int kOrigBlock = 0;
inline constexpr int kRestoBlockCount = 5;

/// The two blocks that relax one kind of constraint.
struct RelaxationBlocks {
  int n;
  int p;
};
inline constexpr RelaxationBlocks kRelaxC{1, 2};
inline constexpr RelaxationBlocks kRelaxD{3, 4};
inline constexpr std::array kRelaxationBlocks = {kRelaxC.n, kRelaxC.p, kRelaxD.n, kRelaxD.p};

/// Five blocks, of which the first has `orig_dim` entries.
[[nodiscard]] inline CompoundVectorSpacePtr make_resto_space(int orig_dim, int n_c, int n_d) {
  return CompoundVectorSpace::create({orig_dim, n_c, n_c, n_d, n_d});
}

/// The block of a five-block vector that belongs to the outer problem.
[[nodiscard]] inline const DenseVector& orig_block(const Vector& v) {
  return as_compound(v).comp(kOrigBlock);
}

}  // namespace velkin
