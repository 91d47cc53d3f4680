// Prints what libmdb reads from a Jet file, as JSON, the same shape as
// mdbreader-dump.mjs prints for mdb-reader:
//   libmdb-dump <file>
// {"tables": [user tables], "all": [every table], "queries": [saved queries],
//  "data": {table: {"rowCount": n, "columns": [[name, type code], ...], "rows": [[value, ...], ...]}}}
// Each row is split by libmdb (mdb_fetch_row, mdb_crack_row). Text and memo
// values are libmdb's text of them (with a bind size far above any value of
// the tests); numbers and dates are the stored values read at libmdb's offsets
// (its date text is wrong outside about 1900-2099, so the stored day count is
// given: {"days": d}); currency is {"cur": "<ten-thousandths>"}; binary and OLE
// values {"hex": "..."}.
// mdbtools.h includes glib inside extern "C", which C++ headers of glib refuse;
// glib first keeps them out of it.
#include <glib.h>
#include <mdbtools.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string json(const char* s, std::size_t n)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}
std::string json(const char* s) { return json(s, std::strlen(s)); }

std::string hex(const unsigned char* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "{\"hex\":\"";
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out + "\"}";
}

std::string number(double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

std::string value(MdbHandle* mdb, MdbColumn* col, const MdbField& f)
{
    auto* page = static_cast<unsigned char*>(mdb->pg_buf);
    if (col->col_type == MDB_BOOL)
        return f.is_null ? "false" : "true";  // a yes/no value is its bit of the null mask
    if (f.is_null)
        return "null";
    char buf[64];
    switch (col->col_type) {
    case MDB_BYTE: return std::to_string(page[f.start]);
    case MDB_INT: return std::to_string(std::int16_t(mdb_get_int16(page, f.start)));
    case MDB_LONGINT: return std::to_string(std::int32_t(mdb_get_int32(page, f.start)));
    case MDB_FLOAT:
        std::snprintf(buf, sizeof buf, "%.9g", double(mdb_get_single(page, f.start)));
        return buf;
    case MDB_DOUBLE: return number(mdb_get_double(page, f.start));
    case MDB_DATETIME: return "{\"days\":" + number(mdb_get_double(page, f.start)) + "}";
    case MDB_MONEY: {
        std::int64_t v;
        std::memcpy(&v, page + f.start, sizeof v);
        return "{\"cur\":\"" + std::to_string(v) + "\"}";
    }
    case MDB_BINARY: return hex(page + f.start, std::size_t(f.siz));
    case MDB_OLE: {
        // As mdb-export reads them: from the column's bound field.
        std::size_t size = 0;
        void* data = mdb_ole_read_full(mdb, col, &size);
        const std::string out = data ? hex(static_cast<unsigned char*>(data), size) : "\"<unreadable>\"";
        std::free(data);
        return out;
    }
    case MDB_TEXT:
    case MDB_MEMO: {
        char* text = mdb_col_to_string(mdb, mdb->pg_buf, f.start, col->col_type, f.siz);
        const std::string out = json(text);
        g_free(text);
        return out;
    }
    default: return "\"<type " + std::to_string(col->col_type) + ">\"";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: libmdb-dump <file>\n");
        return 2;
    }
    MdbHandle* mdb = mdb_open(argv[1], MDB_NOFLAGS);
    if (!mdb || !mdb_read_catalog(mdb, MDB_ANY)) {
        std::fprintf(stderr, "libmdb-dump: libmdb cannot open %s\n", argv[1]);
        return 1;
    }
    const std::size_t bindSize = 4u << 20;
    mdb_set_bind_size(mdb, bindSize);

    std::vector<MdbCatalogEntry*> tables;
    std::string user, all, queries;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        std::string& list = entry->object_type == MDB_QUERY ? queries : all;
        if (entry->object_type != MDB_TABLE && entry->object_type != MDB_QUERY)
            continue;
        list += (list.empty() ? "" : ",") + json(entry->object_name);
        if (entry->object_type == MDB_TABLE) {
            tables.push_back(entry);
            if (!mdb_is_system_table(entry))
                user += (user.empty() ? "" : ",") + json(entry->object_name);
        }
    }
    std::printf("{\"tables\":[%s],\"all\":[%s],\"queries\":[%s],\"data\":{", user.c_str(), all.c_str(),
                queries.c_str());

    for (std::size_t t = 0; t < tables.size(); ++t) {
        MdbTableDef* table = mdb_read_table(tables[t]);
        if (!table) {
            std::fprintf(stderr, "libmdb-dump: cannot read table %s\n", tables[t]->object_name);
            return 1;
        }
        mdb_read_columns(table);
        mdb_rewind_table(table);
        std::vector<std::vector<char>> bound;
        for (unsigned c = 0; c < table->num_cols; ++c) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            if (col->col_type == MDB_OLE) {
                bound.emplace_back(bindSize);
                mdb_bind_column(table, int(c) + 1, bound.back().data(), nullptr);
            }
        }
        std::string columns;
        for (unsigned c = 0; c < table->num_cols; ++c) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            columns += (c ? "," : "") + std::string("[") + json(col->name) + "," + std::to_string(col->col_type) + "]";
        }
        std::printf("%s%s:{\"rowCount\":%lu,\"columns\":[%s],\"rows\":[", t ? "," : "",
                    json(tables[t]->object_name).c_str(), static_cast<unsigned long>(table->num_rows), columns.c_str());
        std::vector<MdbField> fields(table->num_cols);
        bool first = true;
        while (mdb_fetch_row(table)) {
            int start = 0;
            std::size_t length = 0;
            if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &length) != 0) {
                std::fprintf(stderr, "libmdb-dump: row lost in %s\n", tables[t]->object_name);
                return 1;
            }
            mdb_crack_row(table, start & 0x1FFF, length, fields.data());
            std::string row;
            for (unsigned c = 0; c < table->num_cols; ++c) {
                auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
                row += (c ? "," : "") + value(mdb, col, fields[c]);
            }
            std::printf("%s[%s]", first ? "" : ",", row.c_str());
            first = false;
        }
        std::printf("]}");
        mdb_free_tabledef(table);
    }
    std::printf("}}");
    mdb_close(mdb);
    return 0;
}
