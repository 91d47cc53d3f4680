// What one file may cost: the limits of its snapshots and statements.
#pragma once

#include "db/engine/Connection.h"

#include <cstddef>
#include <cstdint>

namespace dbengine {

// No value the engine makes or reads may be longer than the limits allow.
void applyLengthLimit(Connection& c);

// Raises the engine's own memory limit (shared by all connections) to what a
// file of `fileBytes` bytes may need; never lowers it.
void allowEngineMemoryFor(std::uint64_t fileBytes);

// Stops a statement that goes on without giving a row past the connection's
// limit: the engine calls it every `progressSteps` steps of its program.
constexpr int progressSteps = 4000;
int progress(void* connection);

// Watches the statements run while it lives for going on without giving a
// row (the outermost one starts the count).
class Timed {
public:
    explicit Timed(Connection& c) : c_(c), outer_(!c.timing)
    {
        if (!outer_)
            return;
        c.timing = true;
        c.timedOut = false;
        c.stepsWithoutRow = 0;
    }
    ~Timed()
    {
        if (outer_)
            c_.timing = false;
    }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

private:
    Connection& c_;
    bool outer_;
};

}  // namespace dbengine
