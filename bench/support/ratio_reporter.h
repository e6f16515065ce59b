// The console reporter of the benchmarks that print ratios at the end: it
// keeps each benchmark's real time per iteration as it reports it, the
// median when runs are repeated (--benchmark_repetitions), else the run's
// own, so that figures of one run are divided by each other.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace lgbench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    struct Row {
        const char *what, *name, *base;  // what the line says, the benchmark divided, the one it is divided by
    };

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const std::string name = run.run_name.function_name;
            // Once a median is in, the single repetitions reported after it don't replace it.
            if (median || !medians_.count(name)) seconds_[name] = run.GetAdjustedRealTime();
            if (median) medians_.insert(name);
        }
    }

    // Every benchmark's time, by function name (in the reporter's unit).
    const std::map<std::string, double> &seconds() const { return seconds_; }
    bool has_medians() const { return !medians_.empty(); }

    // One line a row, "what  name/base", for the rows whose two benchmarks ran.
    void print_ratios(const char *title, std::initializer_list<Row> rows) const {
        std::printf("\n%s:\n", title);
        for (const Row &r : rows) {
            auto a = seconds_.find(r.name), b = seconds_.find(r.base);
            if (a == seconds_.end() || b == seconds_.end() || b->second <= 0) continue;
            std::printf("  %-56s %6.2f\n", r.what, a->second / b->second);
        }
    }

  private:
    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
};

}  // namespace lgbench
