// Benchmark driver: runs every registered benchmark, then prints each group's ratios
// against its native baseline measured in the same run.
//
// Convention: a benchmark named "<group>/baseline" is the native reference of its group;
// every other "<group>/<variant>" gets a line "ratio <group>/<variant>: <x>x baseline".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      std::string group = name.substr(0, slash);
      std::string variant = name.substr(slash + 1);
      double ns = run.GetAdjustedCPUTime();
      if (variant == "baseline")
        baselines_[group] = ns;
      else
        variants_.push_back({group, variant, ns});
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& v : variants_) {
      auto it = baselines_.find(v.group);
      if (it == baselines_.end() || it->second <= 0) continue;
      std::printf("ratio %s/%s: %.3gx baseline\n", v.group.c_str(), v.variant.c_str(),
                  v.ns / it->second);
    }
    std::fflush(stdout);
  }

 private:
  struct Variant {
    std::string group, variant;
    double ns;
  };
  std::map<std::string, double> baselines_;
  std::vector<Variant> variants_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
