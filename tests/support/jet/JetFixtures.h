// The Jet collections that the tests open, by name, made with JetWriter: the
// same name gives the same file. Each holds Table1, the table of entries, and
// Query1 in one of its shapes.
#pragma once

#include "JetWriter.h"

#include <string>
#include <vector>

namespace jetfixtures {

// The names of the fixtures, each with a line saying what it holds.
struct Named {
    std::string name;
    std::string about;
};
std::vector<Named> names();

// The fixture of that name; throws std::invalid_argument for an unknown name.
jetwriter::Database make(const std::string& name);

// Table1 as every fixture holds it: the key `id` (Long, autonumber), the text
// columns kholase (Text 255), porsesh, pasokh and pavaraghi (Memo), and one
// column of each other type. Its text is in code page 1256 too, so that the
// Jet 3 and Jet 4 fixtures hold the same entries. `compressed` marks kholase,
// porsesh and pavaraghi for Jet 4 text compression.
jetwriter::Table table1(bool compressed = true);

// A collection of `entries` entries made from `seed` with the text of the
// benchmarks' SQLite collections (benchgen::makeCollection, the same entries
// for the same seed): Table1 with id (Long, autonumber, 1 to entries),
// kholase (Text 255), porsesh, pasokh and pavaraghi (Memo), the text columns
// marked for compression, and Query1 the saved query SELECT * FROM Table1.
// Its rows are made while the file is written. Jet 4 only: the text has
// letters that code page 1256 lacks.
jetwriter::Database collection(int entries, unsigned seed);

// UTF-8 to UTF-16, for writing fixtures.
std::u16string u16(const std::string& utf8);
// UTF-16 to UTF-8.
std::string utf8(const std::u16string& text);

}  // namespace jetfixtures
