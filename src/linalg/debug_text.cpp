/*
 * Renders vectors, matrices, caches and the triplet converter as nested text on a single line. A
 * public `debug_text` overload collects named values as `Field` objects, each of which turns its
 * value into text at once, and `record` joins them inside braces. `text` chooses the form by the
 * value's type and calls `debug_text` again for class types, which is how blocks, columns and
 * caches nest to any depth. For the abstract vector and matrix types, `debug_text` first finds the
 * concrete kind by down-cast and then calls the matching `describe`.
 */
#include "linalg/debug_text.hpp"

#include <string_view>
#include <type_traits>

#include "common/number_format.hpp"
#include "linalg/compound_matrix.hpp"
#include "linalg/compound_vector.hpp"
#include "linalg/dense_matrix.hpp"
#include "linalg/diag_matrix.hpp"
#include "linalg/expansion_matrix.hpp"
#include "linalg/identity_matrix.hpp"
#include "linalg/low_rank_update_sym_matrix.hpp"
#include "linalg/triplet_matrix.hpp"
#include "linalg/triplet_to_csr.hpp"

namespace velkin {
namespace {

/// The text of any value that a field can hold. A string is taken as finished text.
template <class T>
std::string text(const T& value) {
  // The first matching branch wins, so the order matters. A string also has `begin()`, and without
  // this test it would be printed as a bracketed list of characters.
  if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (std::is_floating_point_v<T>) {
    return format_compact(value);
  } else if constexpr (std::is_integral_v<T>) {
    // `bool` counts as an integral type, so flags come through here as well.
    return format_text("{}", value);
  } else if constexpr (requires { *value; }) {
    // Covers raw pointers, smart pointers and optionals. The test for a value comes before the
    // dereference, so a null pointer or an empty optional gives `None`.
    return value ? text(*value) : "None";
  } else if constexpr (requires { value.second; }) {
    // Both halves go through `text` again, so a pair of 2 and 7 becomes `(2, 7)` and a pair may
    // hold lists or further pairs.
    return format_text("({}, {})", text(value.first), text(value.second));
  } else if constexpr (requires { value.begin(); }) {
    std::string items;
    // The separator goes in front of an item once there is text before it, so 1, 2, 3 becomes `[1,
    // 2, 3]` and an empty range becomes `[]`.
    for (const auto& item : value) items += (items.empty() ? "" : ", ") + text(item);
    return '[' + items + ']';
  } else {
    // A class type needs a `debug_text` overload that accepts it or one of its bases. A
    // `DenseVector`, for example, goes to the `Vector` overload and from there to its own
    // `describe`. Types that have only a `describe` must be turned into a string by the caller.
    return debug_text(value);
  }
}

// One named value, already rendered. The constructor is a template and not explicit, so a braced
// list can mix values of different types and still form one `std::initializer_list<Field>`. Only
// the finished line is kept, so the value may be a temporary.
struct Field {
  template <class T>
  Field(std::string_view name, const T& value) : line(format_text("{}: {}", name, text(value))) {}

  std::string line;
};

// Fields appear in the order given. The doubled braces in the format string stand for literal
// ones, so name `A` with the line `n: 1` gives `A { n: 1 }`.
std::string record(std::string_view name, std::initializer_list<Field> fields) {
  std::string lines;
  for (const Field& field : fields) lines += (lines.empty() ? "" : ", ") + field.line;
  return format_text("{} {{ {} }}", name, lines);
}

std::string describe(const TaggedCell& cell) { return record("TaggedCell", {{"tag", cell.tag()}}); }

std::string describe(const Cache<double>& cache) {
  // Entries are rendered to strings first, because `Entry` has no `debug_text` overload; the list
  // of strings then passes through `text` unchanged. The order is newest first.
  std::vector<std::string> entries;
  entries.reserve(cache.size());
  cache.visit_newest_first([&](const Cache<double>::Entry& entry) {
    entries.push_back(record("Entry", {{"value", entry.value},
                                       {"dep_tags", entry.dep_tags},
                                       {"scalar_deps", entry.scalar_deps}}));
    return true;
  });
  return record("Cache", {{"max_size", cache.max_size()}, {"entries", entries}});
}

std::string describe(const DenseVectorSpace& space) {
  return record("DenseVectorSpace", {{"dim", space.dim()},
                                     {"string_meta", space.string_meta},
                                     {"integer_meta", space.integer_meta},
                                     {"numeric_meta", space.numeric_meta}});
}

std::string describe(const DenseVector& v) {
  return record("DenseVector",
                {{"space", describe(*v.space())},
                 {"cache", v.cache()},
                 {"values", v.homogeneous() ? std::vector<double>() : v.values_copy()},
                 {"initialized", v.initialized()},
                 {"homogeneous", v.homogeneous()},
                 {"scalar", v.scalar()}});
}

std::string describe(const CompoundVector& v) {
  std::vector<int> comp_dims;
  // The space is summed up from the vector and its blocks, with one dimension for each block. The
  // blocks then follow in full under `comps`, each with its own space and cache.
  for (const DenseVector& comp : v.comps()) comp_dims.push_back(comp.dim());
  const auto space =
      record("CompoundVectorSpace",
             {{"total_dim", v.dim()}, {"n_comp_spaces", v.n_comps()}, {"comp_dims", comp_dims}});
  return record("CompoundVector", {{"space", space}, {"cache", v.cache()}, {"comps", v.comps()}});
}

// Shared by the two triplet kinds, which differ only in how their space is shown. The caller
// renders the space first, and `Triplets` needs no common base beyond these three accessors.
template <class Triplets>
std::string describe_triplets(std::string_view name, const std::string& space, const Triplets& a) {
  return record(name, {{"space", space},
                       {"values", a.values()},
                       {"initialized", a.initialized()},
                       {"cache", a.cache()}});
}

std::string describe(const GenTMatrix& a) {
  const auto space = record(
      "GenTMatrixSpace",
      {{"n_rows", a.n_rows()}, {"n_cols", a.n_cols()}, {"irows", a.irows()}, {"jcols", a.jcols()}});
  return describe_triplets("GenTMatrix", space, a);
}

std::string describe(const SymTMatrix& a) {
  // A symmetric matrix is square, so one `dim` replaces the row and column counts.
  const auto space =
      record("SymTMatrixSpace", {{"dim", a.dim()}, {"irows", a.irows()}, {"jcols", a.jcols()}});
  return describe_triplets("SymTMatrix", space, a);
}

std::string describe(const DiagMatrix& a) {
  return record(
      "DiagMatrix",
      {{"dim", a.dim()}, {"diag", a.has_diag() ? &a.diag() : nullptr}, {"cache", a.cache()}});
}

std::string describe(const IdentityMatrix& a) {
  return record("IdentityMatrix", {{"dim", a.dim()}, {"factor", a.factor()}, {"cache", a.cache()}});
}

std::string describe(const ExpansionMatrix& a) {
  // The row count is shown as `n_large` and the column count as `n_small`.
  const auto space =
      record("ExpansionMatrixSpace", {{"n_large", a.n_rows()},
                                      {"n_small", a.n_cols()},
                                      {"expanded_pos", a.expanded_pos()},
                                      {"compressed_pos", a.space()->compressed_pos()}});
  return record("ExpansionMatrix", {{"space", space}, {"cache", a.cache()}});
}

std::string describe(const CompoundMatrix& a) {
  const CompoundMatrixSpace& grid = a.space();
  // The grid holds pointers, so an absent block prints as `None`: a 2 × 2 grid with only diagonal
  // blocks A and B gives `[[A, None], [None, B]]`. Present blocks are printed in full by
  // recursion, and a block shared by two cells appears twice.
  std::vector<std::vector<const Matrix*>> comps(grid.n_comps_rows());
  for (int row = 0; row < grid.n_comps_rows(); ++row) {
    for (int col = 0; col < grid.n_comps_cols(); ++col) comps[row].push_back(a.comp(row, col));
  }
  const auto space = record("CompoundMatrixSpace", {{"n_comps_rows", grid.n_comps_rows()},
                                                    {"n_comps_cols", grid.n_comps_cols()},
                                                    {"total_n_rows", a.n_rows()},
                                                    {"total_n_cols", a.n_cols()},
                                                    {"block_rows", grid.block_rows},
                                                    {"block_cols", grid.block_cols}});
  return record(
      "CompoundMatrix",
      {{"space", space}, {"comps", comps}, {"diagonal", a.diagonal()}, {"cache", a.cache()}});
}

std::string describe(const LowRankUpdateSymMatrix& a) {
  const auto space =
      record("LowRankUpdateSymMatrixSpace", {{"dim", a.dim()},
                                             {"p_lowrank", a.space().p_lowrank},
                                             {"reduced_diag", a.space().reduced_diag}});
  return record("LowRankUpdateSymMatrix",
                {{"space", space}, {"cache", a.cache()}, {"d", a.d()}, {"v", a.v()}, {"u", a.u()}});
}

// Takes the common base, so it serves general and symmetric matrices alike. The values are the
// whole storage, column by column: a 2 × 2 symmetric matrix with only its lower triangle written,
// all to 5, shows 5, 5, 0, 5, where the 0 is the unwritten upper entry.
std::string describe_dense(std::string_view name, const std::string& space, const DenseStorage& a) {
  return record(name, {{"values", a.values()},
                       {"space", space},
                       {"cache", a.cache()},
                       {"initialized", a.initialized()}});
}

}  // namespace

std::string debug_text(Tag tag) { return format_text("Tag({})", tag.count); }

std::string debug_text(const VectorCache& cache) {
  // The memos are looked up under the object's present tag, read once for all of them. The `dot`
  // cache is listed entry by entry instead, with the tags that each product depends on.
  const Tag now = cache.tag.tag();
  return record("VectorCache", {{"tag", describe(cache.tag)},
                                {"nrm2", cache.nrm2.lookup(now)},
                                {"asum", cache.asum.lookup(now)},
                                {"amax", cache.amax.lookup(now)},
                                {"max", cache.max.lookup(now)},
                                {"min", cache.min.lookup(now)},
                                {"sum", cache.sum.lookup(now)},
                                {"sum_logs", cache.sum_logs.lookup(now)},
                                {"valid", cache.valid.lookup(now)},
                                {"dot", describe(cache.dot)}});
}

std::string debug_text(const MatrixCache& cache) {
  return record("MatrixCache",
                {{"tag", describe(cache.tag)}, {"valid", cache.valid.lookup(cache.tag.tag())}});
}

std::string debug_text(const Vector& vector) {
  const auto* dense = vector.as<DenseVector>();
  // Whatever is not dense must be compound; `as_compound` throws for anything else, so a new
  // vector kind needs its own case here.
  return dense != nullptr ? describe(*dense) : describe(as_compound(vector));
}

// Tries each known kind in turn. A new matrix kind with its own `describe` needs a line here, or
// it falls through to the plain record at the end.
std::string debug_text(const Matrix& matrix) {
  if (const auto* a = matrix.as<GenTMatrix>()) return describe(*a);
  if (const auto* a = matrix.as<SymTMatrix>()) return describe(*a);
  if (const auto* a = matrix.as<DiagMatrix>()) return describe(*a);
  if (const auto* a = matrix.as<IdentityMatrix>()) return describe(*a);
  if (const auto* a = matrix.as<ExpansionMatrix>()) return describe(*a);
  if (const auto* a = matrix.as<CompoundMatrix>()) return describe(*a);
  if (const auto* a = matrix.as<LowRankUpdateSymMatrix>()) return describe(*a);
  return record(
      "Matrix",
      {{"n_rows", matrix.n_rows()}, {"n_cols", matrix.n_cols()}, {"cache", matrix.cache()}});
}

std::string debug_text(const MultiVectorMatrix& matrix) {
  const auto space =
      record("MultiVectorMatrixSpace", {{"n_rows", matrix.n_rows()},
                                        {"n_cols", matrix.n_cols()},
                                        {"col_space", describe(*matrix.space().col_space)}});
  return record("MultiVectorMatrix",
                {{"space", space}, {"cache", matrix.cache()}, {"cols", matrix.cols()}});
}

std::string debug_text(const DenseGenMatrix& matrix) {
  const auto space =
      record("DenseGenMatrixSpace", {{"n_rows", matrix.n_rows()}, {"n_cols", matrix.n_cols()}});
  return describe_dense("DenseGenMatrix", space, matrix);
}

std::string debug_text(const DenseSymMatrix& matrix) {
  // The dense matrices do not derive from `Matrix` and have no virtual methods, so the overload is
  // chosen by the static type of the argument.
  return describe_dense("DenseSymMatrix", record("DenseSymMatrixSpace", {{"dim", matrix.dim()}}),
                        matrix);
}

std::string debug_text(const TripletToCsrConverter& converter) {
  // The position lists are printed without shortening, so the text grows with the number of
  // triplets.
  return record("TripletToCsrConverter", {{"row_start", converter.row_start()},
                                          {"col_index", converter.col_index()},
                                          {"first_triplet_pos", converter.first_triplet_pos()},
                                          {"dup_triplet_pos", converter.dup_triplet_pos()},
                                          {"dup_compressed_pos", converter.dup_compressed_pos()},
                                          {"offset", converter.offset()},
                                          {"dim", converter.dim()},
                                          {"nnz_triplet", converter.nnz_triplet()},
                                          {"nnz_compressed", converter.nnz_compressed()},
                                          {"num_duplicates", converter.num_duplicates()},
                                          {"full_storage", converter.full_storage()},
                                          {"initialized", converter.initialized()}});
}

}  // namespace velkin
