/*
 * Serialises linear systems as raw words or as lines of JSON and writes them to files. The raw
 * path is steered by environment variables and a process-wide count of calls, and it switches
 * itself off after one attempt. Both JSON paths share `json_line` and differ in the destination: a
 * log that gains a line per call, or a numbered file from the diagnostics, which alone can carry a
 * factor. The caller is not told when a file cannot be opened.
 */
#include "linsol/kkt_dump.hpp"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "common/diagnostics.hpp"
#include "common/environment.hpp"
#include "common/json.hpp"
#include "common/number_format.hpp"
#include "common/output_file.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

constexpr const char* kRawDumpVariable = "VELKIN_DBG_KKT_DUMP";
// With the digit before the point this makes 18 significant digits, and 17 already identify any
// finite double.
constexpr int kDigitsAfterPoint = 17;

void warn_deprecated_once(std::atomic_flag& warned, std::string_view subject) {
  if (warned.test_and_set()) return;
  VELKIN_WARN(logging::kLinsol,
              "{} is deprecated; prefer `--dump kkt:<iter-spec>` (see velkin --help)", subject);
}

// Emits the lowest byte first whatever the byte order of the host: 258 becomes 2, 1 and then six
// zeros.
void append_word(std::string& bytes, std::uint64_t word) {
  for (int shift = 0; shift < 64; shift += 8) bytes += static_cast<char>(word >> shift);
}

std::string raw_bytes(const DumpedSystem& system, int nrhs) {
  std::string bytes;
  const int header[] = {system.dim, static_cast<int>(system.irn.size()), nrhs};
  // A system with dim 2, three entries and one right-hand side takes 3 + 3 + 3 + 3 + 2 = 14 words,
  // or 112 bytes.
  for (const auto integers : {std::span<const int>(header), system.irn, system.jcn}) {
    for (const std::int64_t integer : integers) append_word(bytes, integer);
  }
  for (const auto reals : {system.vals, system.rhs}) {
    for (const double real : reals) append_word(bytes, std::bit_cast<std::uint64_t>(real));
  }
  return bytes;
}

std::string json_integers(std::span<const int> integers) {
  return json_array(integers, [](int integer) { return std::to_string(integer); });
}

std::string json_reals(std::span<const double> reals) {
  return json_array(reals, [](double real) { return format_exponential(kDigitsAfterPoint, real); });
}

std::string json_line(const KktRecord& record, const std::optional<ExportedFactor>& factor) {
  JsonObject json;
  json.add("n", std::to_string(record.system.dim))
      .add("check_neg_evals", record.check_neg_evals ? "true" : "false")
      .add("num_neg_evals_expected", std::to_string(record.num_neg_evals_expected))
      .add("num_neg_evals_actual", std::to_string(record.num_neg_evals_actual))
      .add("status", json_string(to_string(record.status)))
      .add("irn", json_integers(record.system.irn))
      .add("jcn", json_integers(record.system.jcn))
      .add("vals", json_reals(record.system.vals))
      .add("rhs", json_reals(record.system.rhs))
      .add("sol", json_reals(record.sol));
  if (factor) {
    json.add("L_irn", json_integers(factor->l_irn))
        .add("L_jcn", json_integers(factor->l_jcn))
        .add("perm", json_integers(factor->perm));
    if (factor->l_vals) json.add("L_vals", json_reals(*factor->l_vals));
  }
  return json.text() + '\n';
}

}  // namespace

void dump_raw_system_if_requested(const DumpedSystem& system, int nrhs) {
  static std::atomic<std::uint64_t> solve_count;
  static std::atomic_flag warned;

  // Counted before the variable is looked at, so solves made while it is unset use up the skip as
  // well. With a skip of 2, the calls that see 0 and 1 return and the third writes.
  const std::uint64_t earlier_solves = solve_count.fetch_add(1, std::memory_order_relaxed);
  const auto path = env_text(kRawDumpVariable);
  if (!path) return;
  if (earlier_solves < env_integer<std::uint64_t>("VELKIN_DBG_KKT_DUMP_SKIP").value_or(0)) return;

  warn_deprecated_once(warned, kRawDumpVariable);
  if (auto file = OutputFile::create(*path)) file->write(raw_bytes(system, nrhs));
  // Happens even if the file could not be created, so a setting of the variable is good for one
  // attempt.
  unsetenv(kRawDumpVariable);
}

bool raw_dump_pending() { return env_text(kRawDumpVariable).has_value(); }

std::optional<std::string> kkt_log_path() { return env_text("VELKIN_DUMP_KKT"); }

void append_kkt_record(const std::string& path, const KktRecord& record) {
  static std::atomic_flag warned;
  warn_deprecated_once(warned, "warning: VELKIN_DUMP_KKT");
  if (auto file = OutputFile::append(path)) file->write(json_line(record, std::nullopt));
}

void write_kkt_record(Diagnostics& diagnostics, const KktRecord& record,
                      const std::optional<ExportedFactor>& factor) {
  const std::string name = format_text("kkt_solve_{:03}.jsonl", diagnostics.next_kkt_dump_number());
  if (auto file = diagnostics.create_dump_file(name)) file->write(json_line(record, factor));
}

}  // namespace velkin
