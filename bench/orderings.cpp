// Times the five orderings, and then prints two kinds of ratio that expose a quadratic step:
// an awkward graph against the square grid with as many vertices and edges together (at most 3 is
// the aim), and each graph against its like with a tenth of the vertices (at most 20).

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "support/graphs.hpp"
#include "tivak-kahip/kahip_order.hpp"
#include "tivak-metis/metis_order.hpp"
#include "tivak-ordering-core/amd.hpp"
#include "tivak-ordering-core/amf.hpp"
#include "tivak-scotch/scotch_order.hpp"

namespace tivak::ordering {
namespace {

constexpr int kVertices = 100'000;
constexpr int kHubs = 50;

struct Method {
  const char* name;
  Result<Ordering> (*order)(const GraphView&);
};

constexpr Method kMethods[] = {
    {"Amd", [](const GraphView& view) { return order_amd(view); }},
    {"Amf", [](const GraphView& view) { return order_amf(view); }},
    {"MetisND", [](const GraphView& view) { return metis_order(view); }},
    {"ScotchND", [](const GraphView& view) { return scotch_order(view); }},
    {"KahipND", [](const GraphView& view) { return kahip_order(view); }},
};

Pattern square_grid(double vertices) {
  const int side = static_cast<int>(std::lround(std::sqrt(vertices)));
  return graphs::grid(side, side);
}

/// A grid has two edges for every vertex.
Pattern grid_as_large_as(const Pattern& graph) {
  return square_grid((graph.size() + 0.5 * static_cast<double>(graph.adjncy.size())) / 3);
}

struct Family {
  const char* name;
  Pattern (*make)(int vertices);
};

constexpr Family kFamilies[] = {
    {"star", graphs::star},
    {"edgeless", graphs::edgeless},
    {"hubs", [](int vertices) { return graphs::path(vertices, kHubs); }},
    // Each vertex has one hub. These are too sparse to be set aside, so minimum degree and minimum
    // fill read their long lists again and again: the known weak spot of both, beyond either aim.
    {"shared",
     [](int vertices) { return graphs::with_shared_hubs(graphs::path(vertices), kHubs); }},
    {"grid", [](int vertices) { return square_grid(vertices); }},
};

std::string case_name(const Method& method, const Family& family, const char* variant) {
  return fmt::format("{}/{}/{}", method.name, family.name, variant);
}

void register_case(const std::string& name, const Method& method,
                   const std::function<Pattern()>& make_graph) {
  const auto run = [method, make_graph](benchmark::State& state) {
    const Pattern graph = make_graph();
    for ([[maybe_unused]] const auto iteration : state) {
      benchmark::DoNotOptimize(method.order(graphs::view_of(graph))->perm.data());
    }
  };
  benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMillisecond)->MinTime(0.1);
}

void register_cases() {
  for (const Method& method : kMethods) {
    for (const Family& family : kFamilies) {
      register_case(case_name(method, family, "tenth"), method,
                    [family] { return family.make(kVertices / 10); });
      register_case(case_name(method, family, "full"), method,
                    [family] { return family.make(kVertices); });
      register_case(case_name(method, family, "equal_grid"), method,
                    [family] { return grid_as_large_as(family.make(kVertices)); });
    }
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const double time = run.GetAdjustedCPUTime();
      double& best = times_.try_emplace(run.run_name.function_name, time).first->second;
      best = std::min(best, time);
    }
  }

  void Finalize() override {
    fmt::print("\n{:10}{:10}{:>14}{:>14}\n", "ordering", "graph", "/ equal grid", "/ a tenth");
    for (const Method& method : kMethods) {
      for (const Family& family : kFamilies) {
        fmt::print("{:10}{:10}{:>14}{:>14}\n", method.name, family.name,
                   ratio(method, family, "equal_grid"), ratio(method, family, "tenth"));
      }
    }
  }

 private:
  [[nodiscard]] std::string ratio(const Method& method, const Family& family,
                                  const char* reference) const {
    const auto full = times_.find(case_name(method, family, "full"));
    const auto other = times_.find(case_name(method, family, reference));
    if (full == times_.end() || other == times_.end()) return "-";  // Filtered out.
    return fmt::format("{:.2f}", full->second / other->second);
  }

  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace tivak::ordering

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tivak::ordering::register_cases();
  tivak::ordering::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
}
