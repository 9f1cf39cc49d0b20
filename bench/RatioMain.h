// A main for the benchmark programs that, after the usual table, prints
// each of our figures as a ratio of the reference measured in the same run
// (ours / reference in processor time, which other work on a shared machine
// disturbs less than wall time; below 1 means faster than the reference).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace talex::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
        for (const auto& [ours, reference] : pairs) {
            auto a = times_.find(ours), b = times_.find(reference);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            std::printf("ratio %-28s / %-24s = %.3f\n", ours.c_str(), reference.c_str(),
                        a->second / b->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

inline int RunWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::string>>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(pairs);
    benchmark::Shutdown();
    return 0;
}

}  // namespace talex::bench
