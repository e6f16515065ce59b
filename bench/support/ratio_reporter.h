// A console reporter that keeps the real time of every benchmark it prints
// and, at the end, prints the ratios of the pairs the program names: this
// machine is shared and absolute times drift, a ratio within one run less.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lgbench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // The time of benchmark `name` over that of `floor`, printed as `what`.
    struct Ratio {
        const char *what, *name, *floor;
    };
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration) seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    // A pair either of whose runs was not run (a filter, no SQLite) is left out.
    void print_ratios() const {
        std::printf("\nratios in this run:\n");
        for (const Ratio &r : ratios_) {
            auto a = seconds_.find(r.name), b = seconds_.find(r.floor);
            if (a == seconds_.end() || b == seconds_.end() || b->second <= 0) continue;
            std::printf("  %-56s %6.2f\n", r.what, a->second / b->second);
        }
    }

  private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> seconds_;
};

}  // namespace lgbench
