#pragma once

#include <string>

namespace velkin {

class RunelCalculatedQuantities;
struct RunelData;

/// Writes the rows of the iteration table, which the main loop prints.
class IterationOutput {
 public:
  virtual ~IterationOutput() = default;

  /// Called at the start of every iteration, whether or not its row is printed.
  virtual void reset() {}

  /// The row of the current iterate, without a line end.
  [[nodiscard]] virtual std::string write_output(const RunelData& data,
                                                 RunelCalculatedQuantities& cq) = 0;
};

/// The columns of a row that depend on which problem the reader is following.
struct RowMeasures {
  double objective;
  double inf_pr;
  double inf_du;
};

/// A row that lines up with the table's header. `marker` follows the iteration number: a blank, or
/// 'r' during restoration.
[[nodiscard]] std::string format_iteration_row(const RunelData& data, char marker,
                                               const RowMeasures& measures);

/// The rows for the user's problem.
class OrigIterationOutput final : public IterationOutput {
 public:
  explicit OrigIterationOutput(bool print_info_string) : print_info_string_(print_info_string) {}

  [[nodiscard]] std::string write_output(const RunelData& data,
                                         RunelCalculatedQuantities& cq) override;

 private:
  bool print_info_string_;
};

}  // namespace velkin
