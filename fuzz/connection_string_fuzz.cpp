// The connection string: any text is read into its settings without a fault,
// and every setting read back by its key is found again, whatever its case.
#include "db/ADODB.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TConnectionString parsed(text);
    for (const char* key : {"Provider", "Data Source", "Persist Security Info", "Mode", "User ID", "Password"}) {
        const QString name = QString::fromLatin1(key);
        const QString value = parsed.Value(name);
        if (!parsed.Has(name) && !value.isEmpty()) {
            std::fprintf(stderr, "a value for a key that is not there\n");
            std::abort();
        }
        if (parsed.Has(name) != parsed.Has(name.toUpper()) || value != parsed.Value(name.toLower())) {
            std::fprintf(stderr, "keys depend on their case\n");
            std::abort();
        }
    }
    return 0;
}
