#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/output_file.hpp"

namespace velkin {

enum class DumpKind : std::uint8_t { Kkt, Iterates };

/// What a KKT dump adds of the linear solver's factor.
enum class FactorDump : std::uint8_t { None, Structure, StructureAndValues };

/// The iterations at which a kind of dump is written; both ends are inclusive.
struct DumpRule {
  std::optional<int> from;
  std::optional<int> to;

  static DumpRule all() { return {}; }
  static DumpRule exact(int iteration) { return {iteration, iteration}; }
  static DumpRule range(std::optional<int> from, std::optional<int> to) { return {from, to}; }

  [[nodiscard]] bool covers(int iteration) const {
    return (!from || iteration >= *from) && (!to || iteration <= *to);
  }
};

struct DiagnosticsSettings {
  std::string base_dir;
  std::map<DumpKind, DumpRule> rules;  ///< A kind without a rule is never dumped.
  bool iterate_full_vectors = false;   ///< Iterate rows carry the primal vector and the slacks.
  FactorDump factor_dump = FactorDump::None;
};

/// Decides at which iterations dumps are written, and where they go below the base directory:
///
///     iterates.jsonl                          one row for each dumped iteration
///     iter_012/                               the KKT dumps of a main iteration
///     resto/parent_iter_012/iter_003/         those of a restoration iteration
class Diagnostics {
 public:
  explicit Diagnostics(DiagnosticsSettings settings) : settings_(std::move(settings)) {}

  [[nodiscard]] bool iterate_full_vectors() const { return settings_.iterate_full_vectors; }
  [[nodiscard]] FactorDump factor_dump() const { return settings_.factor_dump; }
  [[nodiscard]] bool in_restoration() const { return in_restoration_; }

  /// The iteration of the current phase: −1 until the first `advance_iteration`.
  [[nodiscard]] int current_iteration() const { return phase().iteration; }

  [[nodiscard]] bool is_due(DumpKind kind) const;

  void advance_iteration();

  /// Counts the iterations that follow as those of a restoration run within the main iteration.
  void enter_restoration();
  void leave_restoration() { in_restoration_ = false; }

  /// Numbers the KKT dumps of the current iteration, from 1.
  int next_kkt_dump_number() { return ++phase().kkt_count; }

  /// The directory of the current iteration, if it exists or can be created.
  [[nodiscard]] std::optional<std::string> current_dump_dir() const;

  /// An empty file in the directory of the current iteration, if it can be created.
  [[nodiscard]] std::optional<OutputFile> create_dump_file(std::string_view file_name) const;

  /// Writes one line to iterates.jsonl, which the first call empties, and flushes it.
  [[nodiscard]] std::error_code append_iterate_row(std::string_view row);

 private:
  struct PhaseCounters {
    std::atomic<int> iteration = -1;
    std::atomic<int> kkt_count = 0;
  };

  PhaseCounters& phase() { return in_restoration_ ? restoration_ : main_; }
  const PhaseCounters& phase() const { return in_restoration_ ? restoration_ : main_; }

  DiagnosticsSettings settings_;
  std::optional<OutputFile> iterates_writer_;
  PhaseCounters main_;
  PhaseCounters restoration_;
  std::atomic<int> resto_parent_iter_ = -1;
  std::atomic<bool> in_restoration_ = false;
};

}  // namespace velkin
