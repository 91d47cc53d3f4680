// A collection file: any bytes, written to a file and opened as the program
// opens its collection; the browsing data set's object, the search data set's
// first statement and two searches are each read whole, every value of every
// row. Failures must be the engine's errors (a limit reached among them),
// never a fault.
#include "FuzzSupport.h"
#include "db/engine/Engine.h"

#include <cstdint>

namespace {

void readWhole(dbengine::Snapshot& snapshot)
{
    for (int row = 0; row < snapshot.rowCount(); ++row)
        for (int column = 0; column < snapshot.columnCount(); ++column)
            (void)snapshot.text(row, column);
    (void)snapshot.updatable();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // What an earlier input left beside its file (a journal or a write-ahead
    // log) would belong to another file.
    for (const char* extra : {"-journal", "-wal", "-shm"})
        QFile::remove(QDir(fuzzsupport::folder()).filePath(QStringLiteral("Tirmovan.mdb") + QLatin1String(extra)));
    const QString path = fuzzsupport::writeInput(QStringLiteral("Tirmovan.mdb"), data, size);
    try {
        const auto db = dbengine::Database::open(path);
        // Smaller limits than the program's, so that a file made to return
        // endless rows or huge values costs a fraction of a second.
        db->setLimits({std::size_t(64) << 20, std::size_t(8) << 20, std::uint64_t(1) << 22});
        const auto opened = [&](auto open) {
            try {
                readWhole(*open());
            } catch (const dbengine::EngineError&) {
            }
        };
        opened([&] { return db->openTable(QStringLiteral("Query1")); });
        opened([&] { return db->openTable(QStringLiteral("Table1")); });
        opened([&] { return db->openQuery(QStringLiteral("SELECT *\r\n FROM Table1;\r\n")); });
        opened([&] { return db->openQuery(QStringLiteral("SELECT * FROM  Table1 where porsesh like '%ی%'")); });
        opened([&] { return db->openQuery(QStringLiteral("SELECT * FROM  Table1 where pasokh like '%۵۰%'")); });
    } catch (const dbengine::EngineError&) {
    }
    return 0;
}
