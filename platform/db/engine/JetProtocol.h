// What the Jet reader process writes on its standard output for the engine:
// a compact binary stream, little-endian throughout.
//
//   stream  = magic record* (Done | Failure)
//   magic   = "TJR1"
//   record  = kind:u8 length:u32 payload[length]
//
// Records, by kind:
//   File     version:u8 (0 Jet 3, 1 Jet 4) codePage:u16
//   Table    name:str rows:u32 columns:u16 (name:str type:u8 key:u8)*
//            the table's definition: `rows` is the count the file's table
//            definition holds, `key` the column's place in the primary key
//            (1-based; 0 when not part of it). Its Rows records follow.
//   Rows     cell*, row after row, each row its table's columns in order
//   TableEnd rows:u32  (the rows sent; equals the definition's count)
//   Query    name:str count:u32 (attribute:i32 flag:i32 expression:ostr
//            name1:ostr name2:ostr order:str)*
//            the rows of the system query table that describe a saved query
//   Failure  message:str (UTF-8, the reason the file cannot be read)
//   Done     (empty)
//
//   str   = length:u32 bytes[length]        ostr = present:u8 [str]
//   cell  = tag:u8 value   (Null: nothing; Integer: i64; Real: f64;
//                           Text: str (UTF-8); Blob: str)
#pragma once

#include <cstdint>

namespace dbengine::jetwire {

inline constexpr char kMagic[4] = {'T', 'J', 'R', '1'};

enum class Record : std::uint8_t { File = 'F', Table = 'T', Rows = 'R', TableEnd = 'E', Query = 'Q', Failure = 'X',
                                   Done = 'D' };

enum class Cell : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };

// A column's declared type, as the engine's table declares it.
enum class Type : std::uint8_t { Integer = 1, Real = 2, Text = 3, Blob = 4, DateTime = 5, Boolean = 6, Currency = 7 };

// Rows records are cut at about this size.
inline constexpr std::uint32_t kRowsChunk = 1u << 20;

}  // namespace dbengine::jetwire
