#include "db/engine/Limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace dbengine {

int progress(void* connection)
{
    auto* c = static_cast<Connection*>(connection);
    if (!c->timing)
        return 0;
    c->stepsWithoutRow += progressSteps;
    if (c->stepsWithoutRow <= c->limits.stallSteps)
        return 0;
    c->timedOut = true;
    return 1;
}

namespace {

std::mutex limitsMutex;
std::optional<Limits> limitsSet;

// The memory the process can have: physical memory, or less under a limit of
// its address space or data.
std::size_t usableMemory()
{
    std::size_t bytes = std::size_t(sysconf(_SC_PHYS_PAGES)) * std::size_t(sysconf(_SC_PAGESIZE));
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            bytes = std::min(bytes, std::size_t(limit.rlim_cur));
    }
    return bytes;
}

std::size_t halfOfUsableMemory() { return usableMemory() / 2; }

}  // namespace

void applyLengthLimit(Connection& c)
{
    const std::size_t bytes = std::clamp<std::size_t>(c.limits.valueBytes, 1, 0x7fffffff);
    sqlite3_limit(c.db, SQLITE_LIMIT_LENGTH, int(bytes));
}

void allowEngineMemoryFor(std::uint64_t fileBytes)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const auto wanted = sqlite3_int64(
        std::min<std::uint64_t>((std::uint64_t(256) << 20) + fileBytes, halfOfUsableMemory()));
    const sqlite3_int64 now = sqlite3_hard_heap_limit64(-1);
    if (now == 0 || now < wanted)
        sqlite3_hard_heap_limit64(wanted);
}

Limits defaultLimits(std::uint64_t fileBytes)
{
    {
        std::lock_guard<std::mutex> lock(limitsMutex);
        if (limitsSet)
            return *limitsSet;
    }
    constexpr std::uint64_t mib = std::uint64_t(1) << 20;
    const std::uint64_t cap = halfOfUsableMemory();
    Limits limits;
    limits.snapshotBytes = std::size_t(std::min(std::max(8 * fileBytes, 256 * mib), cap));
    limits.valueBytes = std::size_t(std::min<std::uint64_t>(2 * fileBytes + 16 * mib, limits.snapshotBytes));
    limits.stallSteps = std::max<std::uint64_t>(4 * fileBytes, std::uint64_t(1) << 28);
    return limits;
}

void setDefaultLimits(const Limits& limits)
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    limitsSet = limits;
}

}  // namespace dbengine
