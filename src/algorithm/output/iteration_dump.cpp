/*
 * Writes the iterates of a run to a binary file, in the layout that the class comment gives.
 * open() decides from the environment whether there is a file at all, and without one every later
 * call returns at once. write_iteration_record puts the header before the first record and sends
 * all fields through a FieldWriter, whose error is checked once at the end. The order of the calls
 * on it is the file format.
 */
#include "algorithm/output/iteration_dump.hpp"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"
#include "common/environment.hpp"
#include "linalg/dense_vector.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

static_assert(std::endian::native == std::endian::little, "numbers are dumped as they are stored");

constexpr std::string_view kMagic = "VELKINIT";
constexpr int kFormatVersion = 1;
constexpr int kReserved = 0;
constexpr int kRecordEnd = 0;

/// Writes fields until the first error, which it keeps.
class FieldWriter {
 public:
  explicit FieldWriter(OutputFile& file) : file_(file) {}

  void bytes(std::string_view bytes) {
    // After an error the remaining fields are dropped, so callers can write on without checking
    // and still find the first error.
    if (!error_ && !bytes.empty()) error_ = file_.write(bytes);
  }
  void integers(std::initializer_list<std::int32_t> values) { numbers<std::int32_t>(values); }
  void reals(std::initializer_list<double> values) { numbers<double>(values); }
  void vector(const Vector& v) {
    // The total dimension comes first, then the leaves without any mark between them: leaves of 2
    // and 3 entries give the number 5 and five reals, 44 bytes.
    integers({v.dim()});
    for (const DenseVector& leaf : v.leaves()) numbers(leaf.values());
  }

  [[nodiscard]] std::error_code error() const { return error_; }

 private:
  template <class T>
  void numbers(std::span<const T> values) {
    bytes({reinterpret_cast<const char*>(values.data()), values.size_bytes()});
  }

  OutputFile& file_;
  std::error_code error_;
};

void write_header(FieldWriter& out, const IteratesVector& curr, std::string_view name) {
  out.bytes(kMagic);
  // With the 8 bytes of kMagic these six integers make 32 bytes, after which the name begins.
  out.integers({kFormatVersion, curr.x->dim(), curr.y_c->dim() + curr.y_d->dim(), kReserved,
                kReserved, static_cast<int>(name.size())});
  out.bytes(name);
}

void write_record(FieldWriter& out, const RunelData& data, RunelCalculatedQuantities& cq) {
  // Evaluated before anything is written, so that an exception leaves no half record behind.
  const std::initializer_list<double> measures = {
      cq.curr_primal_infeasibility(), cq.curr_dual_infeasibility(), cq.curr_constraint_violation(),
      cq.curr_dual_infeasibility(),   cq.curr_complementarity(),    cq.curr_f()};
  out.integers({data.iter_count, kReserved});
  // The order is fixed by the format. Up to the first vector a record has two integers and
  // fourteen reals, 120 bytes.
  out.reals({data.mu, data.tau, data.alpha_primal, data.alpha_dual, data.regularization,
             data.pd_delta_s, data.pd_delta_c, data.pd_delta_d});
  out.reals(measures);
  for (const Part part : kParts) out.vector(*cq.curr()[part]);
  out.integers({kRecordEnd});
}

}  // namespace

IterationDump IterationDump::open() {
  const std::string path = env_text("RUNEL_ITER_DUMP_PATH").value_or("");
  // An empty path counts as unset. The braces build the result directly in the caller's object,
  // which is necessary because the class can be neither copied nor moved.
  if (path.empty()) return {};
  auto file = OutputFile::create(path);
  if (!file) {
    VELKIN_WARN(logging::kDiagnostics,
                "iter_dump: failed to open `{}` for writing: {} — dumping disabled", path,
                file.error().message());
    return {};
  }
  return {std::move(*file), env_text("RUNEL_ITER_DUMP_NAME").value_or("")};
}

IterationDump::~IterationDump() {
  // Reports write errors that show up only when buffered data goes out. After an aborted dump
  // file_ is empty and there is nothing to flush.
  if (const std::error_code error = file_ ? file_->flush() : std::error_code()) {
    VELKIN_WARN(logging::kDiagnostics, "iter_dump: failed to flush trace file on drop: {}",
                error.message());
  }
}

void IterationDump::write_iteration_record(const RunelData& data, RunelCalculatedQuantities& cq) {
  if (!file_ || !data.curr) return;
  FieldWriter out(*file_);
  if (!header_written_) write_header(out, *data.curr, name_);
  // Set before the record is written, so that an exception from there cannot lead to a second
  // header.
  header_written_ = true;
  write_record(out, data, cq);
  if (out.error()) {
    VELKIN_WARN(logging::kDiagnostics,
                "iter_dump: failed to write iteration record: {} — dumping aborted",
                out.error().message());
    // Without a file, later calls return at their first test, so the warning appears once and
    // nothing follows the damaged record.
    file_.reset();
  }
}

}  // namespace velkin
