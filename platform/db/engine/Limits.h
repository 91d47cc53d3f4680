// What one file may cost: the limits of its snapshots and statements.
#pragma once

#include "db/engine/Connection.h"

#include <cstddef>

namespace dbengine {

// The longest value a snapshot takes: an eighth of what it may hold, since a
// text box holds a value several times over (as text, as its document).
std::size_t valueBytes(const Limits& limits);

// No value the engine makes or reads may be longer than a snapshot may hold.
void applyLengthLimit(Connection& c);

// Stops a statement that runs past the connection's time limit: the engine
// calls it every few thousand steps of its program.
int progress(void* connection);

// Times the statements run while it lives (the outermost one sets the
// deadline).
class Timed {
public:
    explicit Timed(Connection& c) : c_(c), outer_(!c.timing)
    {
        if (!outer_)
            return;
        c.timing = true;
        c.timedOut = false;
        c.deadline = Clock::now() + std::chrono::milliseconds(c.limits.statementMilliseconds);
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
