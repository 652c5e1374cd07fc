#include "tivak/numeric/assembly.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "tivak/dense/share_out.hpp"

namespace tivak {
namespace {

/// A strip of columns is cleared and filled while it is in the cache.
constexpr std::int64_t kStripEntries = 8192;
/// Every strip looks at every child, which must stay cheap beside the strip's own work.
constexpr std::int64_t kStripEntriesPerChild = 256;
/// Up to this order one call that clears the whole square beats one for each column.
constexpr int kMaxOrderClearedWhole = 48;

/// Columns of a front, by the local indices of the plan.
struct Strip {
  int begin;
  int end;
};

/// The number of leading entries of an ascending list that are below the bound.
int count_below(std::span<const int> ascending, int bound) {
  return static_cast<int>(std::lower_bound(ascending.begin(), ascending.end(), bound) -
                          ascending.begin());
}

void scatter_add(double* __restrict target, const int* rows, const double* __restrict source,
                 int begin, int end) {
  for (int k = begin; k < end; ++k) target[rows[k]] += source[k];
}

class Assembler {
 public:
  Assembler(const Front& front, const AssemblySources& sources)
      : front_(front),
        matrix_(front.matrix()),
        sources_(sources),
        children_(sources.plan.tree().children[front.supernode]) {}

  void assemble_small() const {
    std::fill_n(front_.summed, front_.nrow() * front_.n_summed(), 0.0);
    std::fill_n(front_.below.array, front_.below.array_size(), 0.0);
    fill({0, front_.n_own + front_.below.order});
  }

  /// Assembles the first `columns` local columns, and clears the delayed ones.
  void assemble_in_strips(int columns, bool parallel) const {
    const std::int64_t entries =
        std::max(kStripEntries, kStripEntriesPerChild * std::ssize(children_));
    const int width =
        static_cast<int>(std::min<std::int64_t>(entries / front_.nrow() + 1, columns));
    for_each_part((columns + width - 1) / width, parallel, [&](int part) {
      const Strip strip{part * width, std::min(columns, (part + 1) * width)};
      for (int j = strip.begin; j < strip.end; ++j) clear_column(actual(j));
      fill(strip);
    });
    for (int j = front_.n_own; j < front_.n_summed(); ++j) clear_column(j);
  }

  /// Adds the other children to the block that the host has left in place. To keep the order of the
  /// sums, the host's values are set aside wherever an earlier child adds, and added in their turn.
  void complete_hosted_block(int host, Scratch<double>& scratch) const {
    const auto earlier = children_.first(count_below(children_, host));
    const Strip below{front_.n_own, front_.n_own + front_.below.order};
    std::size_t room = 0;
    for (int child : earlier) {
      const std::size_t order = sources_.blocks[child].below.order;
      room += order * (order + 1) / 2;
    }
    double* const set_aside = scratch.at_least(room);

    double* next = set_aside;
    for_each_target(earlier, [&next](double& entry) { *next++ = std::exchange(entry, 0.0); });
    for (int child : earlier) extend_add(child, below);
    next = set_aside;
    for_each_target(earlier, [&next](double& entry) { entry += *next++; });
    for (int child : children_.subspan(earlier.size() + 1)) extend_add(child, below);
  }

  /// No other child and no matrix entry touches the row of a delayed column, so it is just copied.
  void copy_delayed_columns() const {
    int first = front_.n_own;
    for (int child : children_) {
      const ContributionBlock& block = sources_.blocks[child];
      const auto rows = sources_.plan.rows_in_parent(child);
      for (int j = 0; j < block.n_delayed; ++j) {
        const double* source = block.delayed + std::ptrdiff_t{j} * block.order();
        const int col = first + j;
        std::copy(source + j, source + block.n_delayed, matrix_.diagonal(col));
        for (int k = 0; k < block.below.order; ++k) {
          const int row = actual(rows[k]);
          matrix_(std::max(row, col), std::min(row, col)) = source[block.n_delayed + k];
        }
      }
      first += block.n_delayed;
    }
  }

 private:
  /// The row of the front that a local index stands for.
  [[nodiscard]] int actual(int local) const {
    return local < front_.n_own ? local : local + front_.n_delayed_in;
  }

  void clear_column(int j) const { std::fill_n(matrix_.diagonal(j), front_.nrow() - j, 0.0); }

  void fill(Strip strip) const {
    place_entries(strip.begin, std::min(strip.end, front_.n_own));
    for (int child : children_) extend_add(child, strip);
  }

  /// Visits the entries of `front_.below` that the children add to, once for each child.
  template <class Visitor>
  void for_each_target(std::span<const int> children, Visitor visit) const {
    const int n_own = front_.n_own;
    for (int child : children) {
      const auto rows = sources_.plan.rows_in_parent(child);
      for (std::size_t j = count_below(rows, n_own); j < rows.size(); ++j) {
        double* column = front_.below.column(rows[j] - n_own);
        for (int row : rows.subspan(j)) visit(column[row - n_own]);
      }
    }
  }

  void place_entries(int begin, int end) const {
    const int first_col = sources_.plan.tree()[front_.supernode].first_col;
    const int* rows_below = sources_.plan.rows_below(front_.supernode).data();
    const int n_own = front_.n_own;
    for (int j = begin; j < end; ++j) {
      double* column = front_.summed_column(j);
      const double column_scale = sources_.scale[first_col + j];
      for (const auto [source, row] : sources_.plan.entries(first_col + j)) {
        const int position = row < n_own ? first_col + row : rows_below[row - n_own];
        column[actual(row)] = column_scale * (sources_.values[source] * sources_.scale[position]);
      }
    }
  }

  /// Adds the columns of a child's block that fall into the strip, the delayed ones excepted.
  void extend_add(int child, Strip strip) const {
    const auto rows = sources_.plan.rows_in_parent(child);
    const int size = static_cast<int>(rows.size());
    const int n_own = front_.n_own;
    // The rows from here on move down by the number of delayed columns.
    const int shifted = front_.n_delayed_in > 0 ? count_below(rows, n_own) : size;
    const Square block = sources_.blocks[child].below;
    for (int j = strip.begin > 0 ? count_below(rows, strip.begin) : 0;
         j < size && rows[j] < strip.end; ++j) {
      const double* source = block.column(j);
      if (rows[j] < n_own) {
        double* column = front_.summed_column(rows[j]);
        scatter_add(column, rows.data(), source, j, shifted);
        scatter_add(column + front_.n_delayed_in, rows.data(), source, shifted, size);
      } else {
        double* column = front_.below.column(rows[j] - n_own);
        for (int k = j; k < size; ++k) column[rows[k] - n_own] += source[k];
      }
    }
  }

  const Front& front_;
  DenseMatrix matrix_;
  const AssemblySources& sources_;
  std::span<const int> children_;
};

}  // namespace

void find_line_scales(const FrontPlan& plan, std::span<const double> values,
                      std::span<const double> scale, std::vector<double>& line_scale) {
  line_scale.assign(scale.size(), 0.0);
  const SupernodeTree& tree = plan.tree();
  for (int s = 0; s < static_cast<int>(tree.size()); ++s) {
    const int first_col = tree[s].first_col;
    const int n_own = tree[s].ncols;
    const std::span<const int> below = plan.rows_below(s);
    for (int j = first_col; j < first_col + n_own; ++j) {
      for (const auto [source, row] : plan.entries(j)) {
        const int position = row < n_own ? first_col + row : below[row - n_own];
        const double magnitude = std::abs(scale[j] * (values[source] * scale[position]));
        line_scale[j] = std::max(line_scale[j], magnitude);
        line_scale[position] = std::max(line_scale[position], magnitude);
      }
    }
  }
}

void assemble_front(const Front& front, const AssemblySources& sources, bool parallel,
                    Scratch<double>& scratch) {
  const Assembler assembler(front, sources);
  if (const int host = sources.plan.host(front.supernode); host != FrontPlan::kNoHost) {
    assembler.assemble_in_strips(front.n_own, parallel);
    assembler.complete_hosted_block(host, scratch);
  } else if (front.nrow() <= kMaxOrderClearedWhole) {
    assembler.assemble_small();
  } else {
    assembler.assemble_in_strips(front.n_own + front.below.order, parallel);
  }
  if (front.n_delayed_in > 0) assembler.copy_delayed_columns();
}

}  // namespace tivak
