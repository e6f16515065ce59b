// The console report of a benchmark run, then the ratios of chosen pairs
// of its figures measured in the same run (real time per iteration, or a
// counter): on a shared machine a ratio of two figures of one run drifts
// much less than either figure.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lgbench {

struct Ratio {
    const char *what;
    const char *name, *floor;     // benchmark function names
    const char *counter = nullptr;  // 0: real time; else this counter of both
};

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string &name = run.run_name.function_name;
            figures_[name + "/"] = run.GetAdjustedRealTime();
            for (const auto &[counter, value] : run.counters) figures_[name + "/" + counter] = value.value;
        }
    }

    void print_ratios() const {
        std::printf("\nratios in this run:\n");
        for (const Ratio &r : ratios_) {
            const std::string suffix = std::string("/") + (r.counter ? r.counter : "");
            auto a = figures_.find(r.name + suffix), b = figures_.find(r.floor + suffix);
            if (a == figures_.end() || b == figures_.end() || b->second <= 0) continue;
            std::printf("  %-64s %7.2f\n", r.what, a->second / b->second);
        }
    }

  private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> figures_;
};

}  // namespace lgbench
