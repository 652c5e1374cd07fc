#pragma once

#include "algorithm/output/iteration_output.hpp"

namespace velkin {

class RunelNlp;

/// The rows of an inner run, marked "r". Their objective and primal infeasibility are those of the
/// outer problem, which is the one that the reader follows.
class RestoIterationOutput final : public IterationOutput {
 public:
  /// The outer problem must outlive this object.
  explicit RestoIterationOutput(RunelNlp& orig_nlp) : orig_nlp_(orig_nlp) {}

  [[nodiscard]] std::string write_output(const RunelData& data,
                                         RunelCalculatedQuantities& cq) override;

 private:
  RunelNlp& orig_nlp_;
};

}  // namespace velkin
