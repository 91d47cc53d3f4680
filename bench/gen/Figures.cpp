#include "bench/gen/Figures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace benchgen {

double millisecondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Runs::median() const
{
    if (ms.empty())
        return 0;
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Runs::min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
double Runs::max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }

void alternate(int runs, const std::function<long()>& ours, const std::function<long()>& plain, Runs& oursRuns,
               Runs& plainRuns)
{
    for (int i = 0; i < runs; ++i) {
        for (auto [side, runsOf] : {std::pair{&ours, &oursRuns}, std::pair{&plain, &plainRuns}}) {
            const auto start = Clock::now();
            const long rows = (*side)();
            runsOf->ms.push_back(millisecondsBetween(start, Clock::now()));
            runsOf->rows = rows;
        }
    }
}

void printFigure(const std::string& name, const Runs& ours, const Runs& plain, double goal, const std::string& what)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(ours.ms.size(), plain.ms.size()); ++i)
        if (plain.ms[i] > 0)
            ratios.push_back(ours.ms[i] / plain.ms[i]);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::string rows;
    if (ours.rows >= 0 || plain.rows >= 0)
        rows = ", rows " + std::to_string(ours.rows) + " / " + std::to_string(plain.rows);
    std::printf("# %s: ours %.2f ms [%.2f-%.2f], plain %.2f ms [%.2f-%.2f], %zu runs, ratio by run %.2f-%.2f%s\n",
                name.c_str(), ours.median(), ours.min(), ours.max(), plain.median(), plain.min(), plain.max(),
                ours.ms.size(), ratios.empty() ? 0.0 : *low, ratios.empty() ? 0.0 : *high, rows.c_str());
    std::printf("figure %s %.2f %.1f  # %s\n", name.c_str(), plain.median() > 0 ? ours.median() / plain.median() : 0.0,
                goal, what.c_str());
    std::fflush(stdout);
}

std::string runSelf(const std::vector<std::string>& args, const std::string& marker, double* atLine)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    if (atLine)
        *atLine = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        out.append(buf, std::size_t(n));
        if (atLine && *atLine == 0 && !marker.empty() && out.find(marker) != std::string::npos)
            *atLine = millisecondsBetween(start, Clock::now());
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A run that met a box, or did not end well, is no figure: the benchmark
    // stops and says what the run printed.
    if (out.find(boxMarker) != std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a benchmark run failed (%s", args.empty() ? "" : args[0].c_str());
        if (WIFEXITED(status))
            std::fprintf(stderr, ", exit code %d", WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            std::fprintf(stderr, ", signal %d", WTERMSIG(status));
        std::fprintf(stderr, "):\n%s\n", out.c_str());
        std::exit(1);
    }
    return out;
}

void failOnBox(const std::string& text)
{
    std::printf("%s%s\n", boxMarker, text.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "%s%s\n", boxMarker, text.c_str());
    std::_Exit(3);
}

}  // namespace benchgen
