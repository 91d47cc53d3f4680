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

// UTF-8 to UTF-16, for writing fixtures.
std::u16string u16(const std::string& utf8);
// UTF-16 to UTF-8.
std::string utf8(const std::u16string& text);

}  // namespace jetfixtures
