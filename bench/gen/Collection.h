// Large collections for the benchmarks: SQLite files of Persian-like questions
// and answers, the same for the same seed, and the process's memory figures.
#pragma once

#include <QString>

#include <cstddef>

namespace benchgen {

// Writes a collection of `entries` rows at `path` (a file already there is
// replaced), with the program's schema:
//   CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT,
//                        pasokh TEXT, pavaraghi TEXT);
//   CREATE VIEW Query1 AS SELECT * FROM Table1;
// Text is random words of Persian letters (Arabic yeh and kaf mostly, the
// Persian ones sometimes), common words often, with ZWNJ and the odd tatweel;
// title 20-80 characters, question 100-600, answer 300-3000 (about one in a
// hundred 3000-30000), sources 0-200. Throws std::runtime_error on failure.
void makeCollection(const QString& path, int entries, unsigned seed);

// Phrases for searches, as the generator spells them most of the time:
// `often` is in about half of the questions and answers, `rare` in about one
// in two hundred, `never` in none.
struct Phrases {
    QString often;
    QString rare;
    QString never;
};
Phrases phrases();

// Memory of this process (Linux, from /proc/self/status), in bytes: resident
// now (VmRSS) and the peak since start or since the last reset (VmHWM); 0 where
// not known.
std::size_t residentBytes();
std::size_t peakResidentBytes();
// Starts a new peak from the current resident size (/proc/self/clear_refs);
// false where the system does not allow it.
bool resetPeakResident();

}  // namespace benchgen
