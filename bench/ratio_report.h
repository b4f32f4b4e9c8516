#pragma once

// Every figure of a benchmark executable next to a yardstick timed in the same run: memcpy of
// one 400 x 400 picture (480,000 bytes). Absolute times drift on shared machines; ratios hold.
// The yardstick runs first and last, and the ratios use the mean of both.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kelvaro::bench {

constexpr std::size_t kPictureBytes = 400 * 400 * 3;
constexpr const char* kBaselineName = "memcpy_480000";

inline void memcpyPicture(benchmark::State& state) {
    std::vector<std::uint8_t> from(kPictureBytes, 1);
    std::vector<std::uint8_t> to(kPictureBytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPictureBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// A ratio to meet: the benchmark `name` (with any arguments after a '/') must stay at or below
// `ratio` times the yardstick.
struct Goal {
    std::string name;
    double ratio;
};

// A benchmark that sets the counter kPerCounter to n reports its time divided by n (per Frame
// of a series, say).
constexpr const char* kPerCounter = "per";

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Goal> goals) : goals_(std::move(goals)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            const auto per = run.counters.find(kPerCounter);
            if (per != run.counters.end() && per->second.value > 0)
                seconds /= per->second.value;
            figures_.emplace_back(run.benchmark_name(), seconds);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        double baselineSum = 0;
        int baselineCount = 0;
        for (const auto& [name, seconds] : figures_) {
            if (name.rfind(kBaselineName, 0) == 0) {
                baselineSum += seconds;
                ++baselineCount;
            }
        }
        if (baselineCount == 0) {
            std::printf("\n(no %s yardstick in this run: no ratios)\n", kBaselineName);
            return;
        }
        const double baseline = baselineSum / baselineCount;
        std::printf("\n%-52s %12s %10s %8s  %s\n", "figure (thread CPU time)", "time", "x memcpy",
                    "goal", "");
        for (const auto& [name, seconds] : figures_) {
            const double ratio = seconds / baseline;
            std::printf("%-52s %9.2f us %10.2f", name.c_str(), seconds * 1e6, ratio);
            if (const Goal* goal = goalFor(name)) {
                std::printf(" %7.1fx  %s", goal->ratio, ratio <= goal->ratio ? "met" : "MISSED");
            }
            std::printf("\n");
        }
        std::printf("yardstick: memcpy of %zu bytes = %.2f us (mean of %d runs)\n", kPictureBytes,
                    baseline * 1e6, baselineCount);
        std::fflush(stdout);
    }

private:
    const Goal* goalFor(const std::string& name) const {
        for (const Goal& goal : goals_) {
            if (name == goal.name || name.rfind(goal.name + "/", 0) == 0)
                return &goal;
        }
        return nullptr;
    }

    std::vector<Goal> goals_;
    std::vector<std::pair<std::string, double>> figures_;
};

// The first yardstick: registered as this header is included, ahead of the file's benchmarks.
static benchmark::internal::Benchmark* const kFirstBaseline =
    benchmark::RegisterBenchmark((std::string(kBaselineName) + "/first").c_str(), memcpyPicture);

// Adds the last yardstick behind everything registered so far and runs all, printing the ratio
// table at the end.
inline int runWithRatios(int argc, char** argv, std::vector<Goal> goals) {
    benchmark::RegisterBenchmark((std::string(kBaselineName) + "/last").c_str(), memcpyPicture);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(goals));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace kelvaro::bench
