// A Jet collection file: any bytes, written to a file and opened as the
// program opens its collection, through the reader process; both data sets'
// objects and a search are read whole. Whatever the reader meets (a crash, a
// hang, endless or broken output), the engine must end it and give its error,
// never fault, and leave no process behind.
#include "FuzzSupport.h"
#include "db/engine/Engine.h"
#include "db/engine/Jet.h"

#include <sys/wait.h>

#include <cstdint>
#include <functional>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A hang is seen sooner than in the program, within libFuzzer's time-out.
    dbengine::jet::Budget budget = dbengine::jet::budget();
    budget.quietMilliseconds = 3000;
    dbengine::jet::setBudget(budget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzzsupport::writeInput(QStringLiteral("Tirmovan.mdb"), data, size);
    try {
        const auto db = dbengine::Database::open(path);
        db->setLimits({std::size_t(64) << 20, 250});
        for (const auto& open : {std::function<std::unique_ptr<dbengine::Snapshot>()>(
                                     [&] { return db->openTable(QStringLiteral("Query1")); }),
                                 std::function<std::unique_ptr<dbengine::Snapshot>()>([&] {
                                     return db->openQuery(QStringLiteral("SELECT * FROM  Table1 where porsesh like '%ی%'"));
                                 })}) {
            try {
                const auto snapshot = open();
                for (int row = 0; row < snapshot->rowCount(); ++row)
                    for (int column = 0; column < snapshot->columnCount(); ++column)
                        (void)snapshot->text(row, column);
            } catch (const dbengine::EngineError&) {
            }
        }
    } catch (const dbengine::EngineError&) {
    }
    // The reader was reaped, whatever became of it: no child of this process
    // has ended unseen.
    if (::waitpid(-1, nullptr, WNOHANG) > 0)
        std::abort();
    return 0;
}
