/*
 * Counts main and restoration iterations separately, and derives from those counters whether a
 * dump is due and which directory takes it. The counters in use are those that `phase()` picks, so
 * `enter_restoration` must come before the advances of a restoration run. Iterate rows bypass the
 * directories and share one writer that stays open.
 */
#include "common/diagnostics.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>

namespace velkin {

using std::filesystem::path;

bool Diagnostics::is_due(DumpKind kind) const {
  const int iteration = current_iteration();
  const auto rule = settings_.rules.find(kind);
  // A rule without a lower end would cover −1, so the first test holds dumps back until the first
  // advance.
  return iteration >= 0 && rule != settings_.rules.end() && rule->second.covers(iteration);
}

void Diagnostics::advance_iteration() {
  PhaseCounters& counters = phase();
  ++counters.iteration;
  counters.kkt_count = 0;
}

void Diagnostics::enter_restoration() {
  resto_parent_iter_ = main_.iteration.load();
  // From −1, the first advance of this run yields 0; the main counters stay untouched for the
  // return.
  restoration_.iteration = -1;
  restoration_.kkt_count = 0;
  in_restoration_ = true;
}

std::optional<std::string> Diagnostics::current_dump_dir() const {
  path directory = settings_.base_dir;
  if (in_restoration_) {
    directory /= fmt::format("resto/parent_iter_{:03}", resto_parent_iter_.load());
  }
  directory /= fmt::format("iter_{:03}", std::max(current_iteration(), 0));

  std::error_code error;
  create_directories(directory, error);
  if (error) return std::nullopt;
  return directory.string();
}

std::optional<OutputFile> Diagnostics::create_dump_file(std::string_view file_name) const {
  const auto directory = current_dump_dir();
  if (!directory) return std::nullopt;
  auto file = OutputFile::create(path(*directory) / file_name);
  if (!file) return std::nullopt;
  return *std::move(file);
}

std::error_code Diagnostics::append_iterate_row(std::string_view row) {
  // If creation fails the writer stays empty, and the next row tries again.
  if (!iterates_writer_) {
    auto file = OutputFile::create(path(settings_.base_dir) / "iterates.jsonl");
    if (!file) return file.error();
    iterates_writer_ = *std::move(file);
  }
  if (const auto error = iterates_writer_->write(row)) return error;
  if (const auto error = iterates_writer_->write("\n")) return error;
  return iterates_writer_->flush();
}

}  // namespace velkin
