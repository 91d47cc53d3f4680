// What the benchmarks share: timing runs, their medians and spreads, the
// figure lines, and running the benchmark again in a fresh process.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace benchgen {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point a, Clock::time_point b);

// The times of the runs of one side of a figure, in milliseconds.
struct Runs {
    std::vector<double> ms;
    long rows = -1;  // what one run found, where that means something
    double median() const;
    double min() const;
    double max() const;
};

// Runs `ours` and `plain` one after the other, `runs` times, so that a change
// of the machine's load falls on both alike. Each returns the rows it found.
void alternate(int runs, const std::function<long()>& ours, const std::function<long()>& plain, Runs& oursRuns,
               Runs& plainRuns);

// Prints the figure: a comment with both sides' medians, their spreads and
// the spread of the run-by-run ratio, then
//   figure <name> <median ours / median plain> <goal>  # <what both sides do>
void printFigure(const std::string& name, const Runs& ours, const Runs& plain, double goal, const std::string& what);

// What a run prints before the text of a box it met.
inline constexpr const char* boxMarker = "box in a benchmark: ";
// Ends the run as failed, printing the box's text: nobody answers a box in a
// benchmark.
[[noreturn]] void failOnBox(const std::string& text);

// Runs this program again with the arguments, in a fresh process; returns
// what it printed. A run that met a box or failed ends this program, with
// what the run printed. `atLine`, when given, is set to the milliseconds from the
// start to the first output line that holds `marker`.
std::string runSelf(const std::vector<std::string>& args, const std::string& marker = {}, double* atLine = nullptr);

}  // namespace benchgen
