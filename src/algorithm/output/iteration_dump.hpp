#pragma once

#include <optional>
#include <string>

#include "common/output_file.hpp"

namespace velkin {

class RunelCalculatedQuantities;
struct RunelData;

/// A binary file of every iterate of a run, for comparing runs offline. All is little-endian and
/// unpadded; integers have 32 bits and reals 64:
///
///     header  "VELKINIT", version 1, dim x, dim y_c + dim y_d, 0, 0, length of the name, the name
///     record  iteration, 0,
///             mu, tau, alpha_primal, alpha_dual, regularization, δs, δc, δd, primal infeasibility,
///             dual infeasibility, constraint violation, dual infeasibility, complementarity, f,
///             x, s, y_c, y_d, z_l, z_u, v_l, v_u (each its dimension, then its entries), 0
///
/// A failure is logged as a warning and ends the dump, never the run.
class IterationDump {
 public:
  /// A dump that writes nothing.
  IterationDump() = default;
  /// Empties the file that `RUNEL_ITER_DUMP_PATH` names, if any; the name in its header is
  /// `RUNEL_ITER_DUMP_NAME`.
  [[nodiscard]] static IterationDump open();

  ~IterationDump();
  IterationDump(const IterationDump&) = delete;
  IterationDump& operator=(const IterationDump&) = delete;

  void write_iteration_record(const RunelData& data, RunelCalculatedQuantities& cq);

 private:
  IterationDump(OutputFile file, std::string name)
      : file_(std::move(file)), name_(std::move(name)) {}

  std::optional<OutputFile> file_;
  std::string name_;
  bool header_written_ = false;
};

}  // namespace velkin
