// Benchmark driver: runs every registered benchmark, then prints each group's ratios against its
// native baselines measured in the same run.
//
// Convention: a benchmark named "<group>/baseline" (or "<group>/baseline_<what>") is a native
// reference of its group; every other "<group>/<variant>" gets one line
//   ratio <group>/<variant>: <x>x baseline [<lo>..<hi>][, <y>x baseline_<what> [..]]...
// Arguments and run suffixes ("/64", "/real_time", "/iterations:N") take part in the pairing:
// "heap/guest/64" pairs with "heap/baseline/64". A variant whose suffix no baseline of its group
// has pairs with the group's baselines that have no suffix at all ("stage_frame/noop_gl/
// layout:1" with "stage_frame/baseline").
//
// Each figure is the median of the benchmark's repetitions: the "median" aggregate when the run
// has one (--benchmark_repetitions=N, with or without --benchmark_report_aggregates_only), else
// the median of its per-repetition results, which without repetitions is its single run. The
// bracket, printed when the variant's repetitions were reported one by one, is the spread: its
// fastest and slowest repetition over the baseline's median. Figures are CPU time per iteration
// in seconds, so baselines and variants may use different display units; a variant measured in
// real time (UseRealTime: work on other threads counts) is compared in real time on both sides,
// and one measured in process CPU time (MeasureProcessCPUTime: every thread's CPU) in CPU time.
//
// A benchmark with a goal reports the counter "x_goal" (its figure over the goal, 1 or below
// meets it); the driver then prints, after the ratios,
//   goal <name>: <x>x goal [<lo>..<hi>]
// with the median of the repetitions' x_goal and, when they were reported one by one, the
// fastest and slowest.
//
// The process keeps a second thread alive from its start to its end, as the application always
// has (the emulator thread beside the main thread): several C library paths, malloc's and the
// lock's among them, take cheaper single-threaded shortcuts while a process has one thread, which
// would flatter whichever side of a ratio runs before the first thread is made (the GL driver
// makes some).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Splits "<group>/<variant>[/rest]" into its group, its variant and the rest ("" when none).
struct RunKey {
  std::string group, variant, rest;
};

bool SplitName(const std::string& function_name, const std::string& suffix, RunKey* key) {
  const size_t slash = function_name.find('/');
  if (slash == std::string::npos) return false;
  key->group = function_name.substr(0, slash);
  key->variant = function_name.substr(slash + 1);
  key->rest = suffix;
  return !key->variant.empty();
}

bool IsBaseline(const std::string& variant) {
  return variant == "baseline" || variant.rfind("baseline_", 0) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      RunKey key;
      if (!SplitName(run.run_name.function_name, Suffix(run.run_name), &key)) continue;
      const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      const Times times{run.GetAdjustedCPUTime() / unit, run.GetAdjustedRealTime() / unit};
      Figures& f = figures_[{key.group, key.rest, key.variant}];
      f.real_time = run.run_name.time_type.find("real_time") != std::string::npos;
      if (median)
        f.median = times;
      else
        f.runs.push_back(times);
      if (std::find(order_.begin(), order_.end(), key.group) == order_.end())
        order_.push_back(key.group);
      const auto goal = run.counters.find("x_goal");
      if (goal != run.counters.end()) {
        Goal& g = goals_[run.run_name.str()];
        if (median) g.median = goal->second.value;
        else g.runs.push_back(goal->second.value);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    // A blank line first: the table's last colour reset lands there, and every ratio line starts
    // with "ratio".
    if (!figures_.empty()) std::printf("\n");
    // Groups in the order they first ran; within a group, by suffix and variant name.
    for (const std::string& group : order_) {
      for (const auto& [id, figures] : figures_) {
        const auto& [g, rest, variant] = id;
        if (g != group || IsBaseline(variant)) continue;
        // The baselines with the variant's own suffix, else those without one.
        const std::string& base_rest = HasBaseline(group, rest) ? rest : kNoSuffix;
        const bool real = figures.real_time;
        std::string line;
        for (const auto& [bid, base] : figures_) {
          const auto& [bg, brest, bvariant] = bid;
          if (bg != group || brest != base_rest || !IsBaseline(bvariant)) continue;
          const double b = base.Value(real);
          if (!(b > 0)) continue;
          char part[160];
          std::snprintf(part, sizeof part, "%s%.3gx %s", line.empty() ? "" : ", ",
                        figures.Value(real) / b, bvariant.c_str());
          line += part;
          if (figures.runs.size() >= 2) {
            double lo = figures.runs.front().Get(real), hi = lo;
            for (const Times& t : figures.runs) {
              lo = std::min(lo, t.Get(real));
              hi = std::max(hi, t.Get(real));
            }
            std::snprintf(part, sizeof part, " [%.3g..%.3g]", lo / b, hi / b);
            line += part;
          }
        }
        if (line.empty()) continue;
        std::printf("ratio %s/%s%s%s: %s\n", group.c_str(), variant.c_str(),
                    rest.empty() ? "" : "/", rest.c_str(), line.c_str());
      }
    }
    for (const auto& [name, goal] : goals_) {
      if (goal.median < 0 && goal.runs.empty()) continue;
      const double value = goal.median >= 0 ? goal.median : Median(goal.runs);
      std::printf("goal %s: %.3gx goal", name.c_str(), value);
      if (goal.runs.size() >= 2) {
        const auto [lo, hi] = std::minmax_element(goal.runs.begin(), goal.runs.end());
        std::printf(" [%.3g..%.3g]", *lo, *hi);
      }
      std::printf("\n");
    }
    std::fflush(stdout);
  }

 private:
  struct Goal {
    double median = -1;        // the median aggregate's x_goal, when reported
    std::vector<double> runs;  // every repetition's own x_goal
  };
  inline static const std::string kNoSuffix;

  struct Times {
    double cpu = -1;
    double real = -1;
    double Get(bool real_time) const { return real_time ? real : cpu; }
  };
  struct Figures {
    bool real_time = false;  // measured with UseRealTime
    Times median;            // the median aggregate, when reported
    std::vector<Times> runs;  // every repetition's own result
    double Value(bool real) const {
      if (median.Get(real) >= 0) return median.Get(real);
      if (runs.empty()) return -1;
      std::vector<double> values;
      for (const Times& t : runs) values.push_back(t.Get(real));
      return Median(std::move(values));
    }
  };

  bool HasBaseline(const std::string& group, const std::string& rest) const {
    for (const auto& [id, figures] : figures_) {
      const auto& [g, r, variant] = id;
      if (g == group && r == rest && IsBaseline(variant)) return true;
    }
    return false;
  }

  // Every part of the run's name after the function name, "/"-joined; the repetition count
  // is left out, so repetitions of one benchmark share one entry.
  static std::string Suffix(const benchmark::BenchmarkName& name) {
    std::string out;
    for (const std::string* part :
         {&name.args, &name.min_time, &name.iterations, &name.time_type, &name.threads}) {
      if (part->empty()) continue;
      if (!out.empty()) out += '/';
      out += *part;
    }
    return out;
  }

  // (group, suffix, variant) -> figures.
  std::map<std::tuple<std::string, std::string, std::string>, Figures> figures_;
  std::vector<std::string> order_;
  std::map<std::string, Goal> goals_;  // run name (repetitions share it) -> x_goal figures
};

// A thread that sleeps until the driver ends.
class IdleThread {
 public:
  IdleThread()
      : thread_([this] {
          std::unique_lock lock(mutex_);
          wake_.wait(lock, [this] { return stop_; });
        }) {}
  ~IdleThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the members it waits on exist
};

}  // namespace

int main(int argc, char** argv) {
  IdleThread second_thread;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
