// Reads the version block that Version.cpp puts into a program file.
#pragma once

#include <map>
#include <string>

// The owner name and section of the note that holds the version fields.
inline constexpr const char* kVersionNoteOwner = "Tirmovan";
inline constexpr const char* kVersionNoteSection = ".note.tirmovan.version";

// Finds the ".note.tirmovan.version" section of a 64-bit ELF file through its
// section headers and returns its "key=value" lines. A file without the note
// gives an empty map; a file that cannot be read or is not a well-formed
// 64-bit ELF file throws std::runtime_error.
std::map<std::string, std::string> ReadVersionNote(const std::string& elfPath);
