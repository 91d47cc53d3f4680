// Values of snapshots: UTF-8 (or blob bytes) in arenas of large blocks that
// never move, with each cell remembering the type the engine gave it.
#pragma once

#include "db/engine/Engine.h"
#include "db/engine/Errors.h"

#include <QByteArray>

#include <sqlite3.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace dbengine {

struct Cell {
    const char* p = nullptr;  // the value's text (integers and reals as the engine renders them)
    std::uint32_t n = 0;
    std::uint8_t type = SQLITE_NULL;
    std::uint16_t arena = 0;  // which of its snapshot's arenas holds p: 0 its own
    union {
        sqlite3_int64 i;
        double r;
    } num = {0};
};

// The type of a cell whose value was left in the file when the rows were
// read: it is read, with the rest of its row's such values, when first needed.
constexpr std::uint8_t unreadType = 0xFF;

// Blocks of 4 MiB that never move or double while the rows are read. Blocks
// of snapshots that are gone are kept for the next ones, up to 256 MiB: memory
// written for the first time costs a page fault every 4 KiB, about as much as
// the copy itself, and a program opens snapshot after snapshot (every search).
class BlockPool {
public:
    static constexpr std::size_t blockSize = std::size_t(4) << 20;
    static constexpr std::size_t kept = 64;
    static constexpr std::size_t hugePage = std::size_t(2) << 20;

    static BlockPool& instance()
    {
        static BlockPool* pool = new BlockPool;  // never destroyed: snapshots may outlive statics
        return *pool;
    }

    char* take(std::size_t size)
    {
        if (size == blockSize) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                char* p = free_.back();
                free_.pop_back();
                return p;
            }
        }
#ifdef __linux__
        // Blocks are aligned to huge pages and asked for them: a snapshot of
        // a large collection writes tens of megabytes at once, and a fault
        // a 4 KiB page costs about as much as the copy itself.
        const std::size_t extra = size % hugePage == 0 ? hugePage : 0;
        void* m = ::mmap(nullptr, size + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            throw std::bad_alloc();
        char* p = static_cast<char*>(m);
        if (extra) {
            char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + hugePage - 1) & ~(hugePage - 1));
            if (aligned > p)
                ::munmap(p, std::size_t(aligned - p));
            if (aligned + size < p + size + extra)
                ::munmap(aligned + size, std::size_t(p + size + extra - (aligned + size)));
            p = aligned;
            ::madvise(p, size, MADV_HUGEPAGE);
        }
        return p;
#else
        return new char[size];
#endif
    }

    void give(char* p, std::size_t size)
    {
        if (size == blockSize) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (free_.size() < kept) {
                free_.push_back(p);
                return;
            }
        }
#ifdef __linux__
        ::munmap(p, size);
#else
        delete[] p;
#endif
    }

private:
    std::mutex mutex_;
    std::vector<char*> free_;
};

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena()
    {
        for (const auto& [p, size] : blocks_)
            BlockPool::instance().give(p, size);
    }

    const char* add(const void* data, std::size_t n)
    {
        if (n == 0)
            return "";
        if (n > left_) {
            // A value larger than a block gets a block of its own size.
            const std::size_t size = n > BlockPool::blockSize ? ((n + 4095) & ~std::size_t(4095)) : BlockPool::blockSize;
            blocks_.emplace_back(BlockPool::instance().take(size), size);
            cur_ = blocks_.back().first;
            left_ = size;
        }
        char* p = cur_;
        std::memcpy(p, data, n);
        cur_ += n;
        left_ -= n;
        used_ += n;
        return p;
    }
    std::size_t used() const { return used_; }

private:
    std::vector<std::pair<char*, std::size_t>> blocks_;
    char* cur_ = nullptr;
    std::size_t left_ = 0, used_ = 0;
};

// A row's values, either from a statement's current row or from copies.
// The cell of a column of the current row, but for its bytes: `data` and
// cell.n say where they are until the statement moves on.
inline Cell readColumn(sqlite3_stmt* s, int c, const void*& data)
{
    Cell cell;
    cell.type = static_cast<std::uint8_t>(sqlite3_column_type(s, c));
    data = nullptr;
    switch (cell.type) {
    case SQLITE_NULL:
        return cell;
    case SQLITE_INTEGER:
        cell.num.i = sqlite3_column_int64(s, c);
        data = sqlite3_column_text(s, c);
        break;
    case SQLITE_FLOAT:
        cell.num.r = sqlite3_column_double(s, c);
        data = sqlite3_column_text(s, c);
        break;
    case SQLITE_BLOB:
        data = sqlite3_column_blob(s, c);
        break;
    default:
        data = sqlite3_column_text(s, c);
        break;
    }
    cell.n = static_cast<std::uint32_t>(sqlite3_column_bytes(s, c));
    return cell;
}

Cell cellFromColumn(Arena& arena, sqlite3_stmt* s, int c);
Cell cellFromValue(Arena& arena, sqlite3_value* v);
// Binds a value as read, with the type it was read with.
int bindCell(sqlite3_stmt* s, int i, const Cell& cell);
// Values from the caller are text (column affinity converts) or NULL.
int bindValue(sqlite3_stmt* s, int i, const QByteArray* utf8);

// Copies of a statement's current row, kept after the statement moves on.
struct ValueRow {
    std::vector<sqlite3_value*> values;
    ValueRow() = default;
    ValueRow(const ValueRow&) = delete;
    ValueRow& operator=(const ValueRow&) = delete;
    ~ValueRow()
    {
        for (sqlite3_value* v : values)
            sqlite3_value_free(v);
    }
    void take(sqlite3_stmt* s)
    {
        const int n = sqlite3_column_count(s);
        for (int c = 0; c < n; ++c) {
            sqlite3_value* v = sqlite3_value_dup(sqlite3_column_value(s, c));
            if (!v)
                throw errors::outOfMemory();
            values.push_back(v);
        }
    }
};

}  // namespace dbengine
