/*
 * Compares an iterate with those that remember has stored, through a filter or a bounded history
 * of KKT errors, while any other globalization stores nothing and always reports progress.
 */
#include "algorithm/mu/progress_monitor.hpp"

#include <algorithm>

#include "algorithm/calculated_quantities.hpp"

namespace velkin {
namespace {

double kkt_error(RunelCalculatedQuantities& cq) {
  return cq.curr_primal_infeasibility() + cq.curr_dual_infeasibility() + cq.curr_avrg_compl();
}

}  // namespace

// The history holds at least one entry, since the check dereferences the largest element, which an
// empty history does not have.
ProgressMonitor::ProgressMonitor(const AlgorithmOptions& options)
    : globalization_(options.adaptive_mu_globalization),
      history_length_(std::max(1, options.adaptive_mu_kkterror_red_iters)),
      required_reduction_(options.adaptive_mu_kkterror_red_fact) {}

bool ProgressMonitor::check_sufficient_progress(RunelCalculatedQuantities& cq) const {
  if (globalization_ == MuGlobalization::ObjConstrFilter) {
    const double margin = filter_margin(cq);
    // Adding the margin makes the point look worse than it is, so a bare tie with an entry is not
    // enough. The entries themselves are stored without it.
    return filter_.accepts(cq.curr_constraint_violation() + margin, cq.curr_f() + margin);
  }
  // Until the history is full, each iterate counts as progress. With errors 8, 5, 6, 3 and a
  // factor of 0.9, the next one must be at most 7.2.
  if (globalization_ == MuGlobalization::KktError && kkt_error_history_.size() == history_length_) {
    const double worst = *std::max_element(kkt_error_history_.begin(), kkt_error_history_.end());
    return kkt_error(cq) <= required_reduction_ * worst;
  }
  return true;
}

void ProgressMonitor::remember(int iter_count, RunelCalculatedQuantities& cq) {
  if (globalization_ == MuGlobalization::ObjConstrFilter) {
    filter_.add({cq.curr_constraint_violation(), cq.curr_f(), iter_count});
  } else if (globalization_ == MuGlobalization::KktError) {
    if (kkt_error_history_.size() == history_length_) kkt_error_history_.pop_front();
    kkt_error_history_.push_back(kkt_error(cq));
  }
}

void ProgressMonitor::clear() {
  kkt_error_history_.clear();
  filter_.clear();
}

double ProgressMonitor::filter_margin(RunelCalculatedQuantities& cq) {
  constexpr double kMarginFactor = 1e-5;
  constexpr double kMaxError = 1.0;
  // An error of 0.01 gives a margin of 1e-7; from 1 upwards it stays at 1e-5.
  return kMarginFactor * std::min(kMaxError, cq.curr_nlp_error());
}

}  // namespace velkin
