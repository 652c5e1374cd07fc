#pragma once

#include <optional>
#include <span>
#include <string>

#include "linsol/sparse_sym_linear_solver_interface.hpp"

// Dumps of linear systems, for studying them outside the solver. Failures to write are ignored.
namespace velkin {

class Diagnostics;

/// A symmetric system in 1-based triplets, before any scaling.
struct DumpedSystem {
  int dim;
  std::span<const int> irn;
  std::span<const int> jcn;
  std::span<const double> vals;
  std::span<const double> rhs;
};

/// A system, and what came of solving it.
struct KktRecord {
  DumpedSystem system;
  std::span<const double> sol;
  SymSolverStatus status;
  bool check_neg_evals;
  int num_neg_evals_expected;
  int num_neg_evals_actual;  ///< Of the last solve that succeeded.
};

/// Counts a solve of this process, and writes it to the file that `VELKIN_DBG_KKT_DUMP` names
/// unless it is among the first `VELKIN_DBG_KKT_DUMP_SKIP`. Writing removes the variable.
///
/// The file holds 8-byte little-endian words: dim, the entry count, nrhs, irn, jcn, vals, rhs.
void dump_raw_system_if_requested(const DumpedSystem& system, int nrhs);

/// Whether that dump is still to be written.
[[nodiscard]] bool raw_dump_pending();

/// The file that `VELKIN_DUMP_KKT` names, if any.
[[nodiscard]] std::optional<std::string> kkt_log_path();
/// Appends the record to that file as one line of JSON.
void append_kkt_record(const std::string& path, const KktRecord& record);

/// Writes the record, with the factor if there is one, as the current iteration's next KKT file.
void write_kkt_record(Diagnostics& diagnostics, const KktRecord& record,
                      const std::optional<ExportedFactor>& factor);

}  // namespace velkin
