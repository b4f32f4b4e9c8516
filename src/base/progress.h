#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

namespace kelvaro {

// Where long work reports how far it got; the caller decides what the user sees of it (a
// progress box for long runs, nothing for short ones or on the command line). The work calls
// `begin` once it knows how many units it has, `step` after each unit (false: the user asked to
// stop), and `end` when it is over, also after a stop or a failure. Any member may be empty.
struct ProgressSink {
    std::function<void(std::int64_t units)> begin;
    std::function<bool(std::int64_t done)> step;
    std::function<void()> end;
};

// Calls begin and, on leaving the scope, end: no path out of the work forgets to close a box.
class ProgressRun {
public:
    ProgressRun(const ProgressSink& sink, std::int64_t units) : sink_(sink) {
        if (sink_.begin)
            sink_.begin(units);
    }
    ~ProgressRun() {
        if (sink_.end)
            sink_.end();
    }
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;

    // False when the user asked to stop.
    [[nodiscard]] bool step(std::int64_t done) const { return !sink_.step || sink_.step(done); }

private:
    const ProgressSink& sink_;
};

// A progress bar's position where the bar counts in int, as the toolkits' do: `done` clamped
// into 0 … maximum, and totals past int scaled down so that the end still reads as the end.
[[nodiscard]] inline int progressUnits(std::int64_t done, std::int64_t maximum) {
    constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
    const std::int64_t clamped =
        std::clamp<std::int64_t>(done, 0, std::max<std::int64_t>(maximum, 0));
    if (maximum <= kIntMax)
        return static_cast<int>(clamped);
    return static_cast<int>(clamped / (maximum / kIntMax + 1));
}

}  // namespace kelvaro
