#include "db/engine/Limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace dbengine {

std::size_t valueBytes(const Limits& limits)
{
    return std::min<std::size_t>(limits.snapshotBytes / 8, 1000000000);
}

int progress(void* connection)
{
    auto* c = static_cast<Connection*>(connection);
    if (!c->timing || Clock::now() < c->deadline)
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

}  // namespace

void applyLengthLimit(Connection& c)
{
    sqlite3_limit(c.db, SQLITE_LIMIT_LENGTH, int(std::max<std::size_t>(valueBytes(c.limits), 1)));
}

Limits defaultLimits()
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    if (limitsSet)
        return *limitsSet;
    Limits limits;
    limits.snapshotBytes = std::max<std::size_t>(usableMemory() / 8, std::size_t(64) << 20);
    limits.statementMilliseconds = 5000;
    return limits;
}

void setDefaultLimits(const Limits& limits)
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    limitsSet = limits;
}

}  // namespace dbengine
