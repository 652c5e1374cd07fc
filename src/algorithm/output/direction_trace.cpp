/*
 * Writes debug lines about a search direction, the system behind it and the iterate it starts
 * from. trace_direction checks that the output is wanted and that a direction exists, then lets a
 * short-lived DirectionTrace log the three groups in that order. The free functions above the
 * class turn one vector into a piece of text, and line() puts the iteration number in front of
 * each message.
 */
#include "algorithm/output/direction_trace.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"
#include "common/environment.hpp"
#include "linalg/compound_vector.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

/// The blocks of the restoration problem's variables.
constexpr std::array kBlockNames = {"orig", "nc", "pc", "nd", "pd"};

std::string amax_of(std::string_view name, const Vector& v) {
  return format_text(" {}_amax={:.6e}", name, v.amax());
}

std::string norms_of(std::string_view name, const Vector& v) {
  return amax_of(name, v) + format_text(" {}_nrm2={:.6e}", name, v.nrm2());
}

/// The block of the problem's own variables, if `v` has blocks and that one has entries.
const DenseVector* original_block(const Vector& v) {
  // The dimension test matters to argmax_of, which needs at least one entry. A vector without
  // blocks gives null, and the callers then leave out their line.
  const auto* blocks = v.as<CompoundVector>();
  return blocks && blocks->n_comps() > 0 && blocks->comp(0).dim() > 0 ? &blocks->comp(0) : nullptr;
}

// Compares magnitudes but reports the signed entry, with its index counted from 0 within the
// block. On a tie the first one wins: {-3, 2, 3} gives i=0 and v=-3. `v` must not be empty,
// because the result of the search is dereferenced.
std::string argmax_of(const DenseVector& v) {
  const auto values = v.values();
  const auto largest = std::max_element(
      values.begin(), values.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
  return format_text("argmax: i={} v={:.17e}", largest - values.begin(), *largest);
}

// Holds references only, so it must not outlive the data and cq passed to it. cq_ is not const,
// which lets the const methods below ask for quantities that may have to be computed first.
class DirectionTrace {
 public:
  DirectionTrace(const RunelData& data, RunelCalculatedQuantities& cq) : data_(data), cq_(cq) {}

  void direction(const IteratesVector& delta) const {
    line(format_text("mu={:.6e}", data_.mu) + amax_of("dx", *delta.x) + amax_of("ds", *delta.s) +
         amax_of("dyc", *delta.y_c) + amax_of("dyd", *delta.y_d) + amax_of("dzL", *delta.z_l) +
         amax_of("dzU", *delta.z_u) + amax_of("dvL", *delta.v_l) + amax_of("dvU", *delta.v_u));
    // Three norms of the same blocks: the largest entry alone does not tell whether a block is
    // large in one place or throughout.
    block_norms("dx_blocks_amax", *delta.x, &Vector::amax);
    block_norms("dx_blocks_nrm2", *delta.x, &Vector::nrm2);
    block_norms("dx_blocks_asum", *delta.x, &Vector::asum);
    if (const DenseVector* dx = original_block(*delta.x)) {
      line(format_text("dx_orig {} (n={})", argmax_of(*dx), dx->dim()));
    }
  }

  void system() const {
    line(format_text("pert: dx={:.6e} ds={:.6e} dc={:.6e} dd={:.6e}", data_.pd_delta_x,
                     data_.pd_delta_s, data_.pd_delta_c, data_.pd_delta_d));
    line("cq:" + norms_of("gradf", *cq_.curr_grad_f()) +
         norms_of("gradlag", *cq_.curr_grad_lag_x()) + norms_of("c", *cq_.curr_c()) +
         norms_of("d", *cq_.curr_d_minus_s()) + norms_of("sigx", *cq_.curr_sigma_x()) +
         norms_of("sigs", *cq_.curr_sigma_s()));
    block_norms("gradf_blocks_amax", *cq_.curr_grad_f(), &Vector::amax);
  }

  void iterate(const IteratesVector& curr) const {
    line("bound_mults:" + amax_of("zL", *curr.z_l) + amax_of("zU", *curr.z_u) +
         amax_of("vL", *curr.v_l) + amax_of("vU", *curr.v_u) + norms_of("s", *curr.s) +
         norms_of("x", *curr.x));
    block_norms("zL_blocks_amax", *curr.z_l, &Vector::amax);
    if (const auto* z_u = curr.z_u->as<CompoundVector>()) {
      // These blocks are listed by number and with their dimension, so unlike in block_norms their
      // count need not match kBlockNames.
      line(format_text("zU_ncomps={}", z_u->n_comps()));
      for (int i = 0; i < z_u->n_comps(); ++i) {
        line(format_text("zU_block[{}]_amax={:.6e} dim={}", i, z_u->comp(i).amax(),
                         z_u->comp(i).dim()));
      }
    }
    block_norms("sigx_blocks_amax", *cq_.curr_sigma_x(), &Vector::amax);
    if (const DenseVector* x = original_block(*curr.x)) {
      // Seventeen decimals identify a double exactly, so two runs can be compared to the last bit.
      line(format_text("curr_x_orig {} amax={:.17e} nrm2={:.17e}", argmax_of(*x), x->amax(),
                       x->nrm2()));
    }
  }

 private:
  void line(const std::string& text) const {
    VELKIN_DEBUG(logging::kAlgorithm, "[VK_DELTA] iter={} {}", data_.iter_count, text);
  }

  // `norm` is a pointer to a member function, so one loop serves amax, nrm2 and asum.
  void block_norms(std::string_view label, const Vector& v, double (Vector::*norm)() const) const {
    const auto blocks = v.leaves();
    // The names are matched to the leaves by position. A vector with another number of leaves is
    // skipped without a message, which also keeps the index into kBlockNames in range.
    if (blocks.size() != kBlockNames.size()) return;
    std::string text = format_text("{}:", label);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      text += format_text(" {}={:.6e}", kBlockNames[i], (blocks[i].*norm)());
    }
    line(text);
  }

  const RunelData& data_;
  RunelCalculatedQuantities& cq_;
};

}  // namespace

void trace_direction(const RunelData& data, RunelCalculatedQuantities& cq) {
  if (!logging::enabled(logging::Level::Debug, logging::kAlgorithm)) return;
  // Tested before anything is read from cq, so that a run without this trace does not compute
  // quantities for it.
  if (!env_is_set("VELKIN_DBG_DELTA") || !data.delta) return;
  const DirectionTrace trace(data, cq);
  trace.direction(*data.delta);
  trace.system();
  trace.iterate(cq.curr());
}

}  // namespace velkin
