#include "db/engine/Errors.h"

#include "db/engine/Connection.h"
#include "db/engine/Limits.h"

namespace dbengine {

const char* const notUpdatableMessage = "Cannot update. Database or object is read-only.";
const char* const updateConflictMessage =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";
const char* const deleteConflictMessage =
    "Row cannot be located for deletion. Some values may have been changed since it was last read.";

// The failure that stops a snapshot growing past its limit.
EngineError tooLarge(const Limits& limits)
{
    return EngineError(QStringLiteral("System resource exceeded. The result needs more memory than the %1 MB "
                                      "allowed for it.")
                           .arg(limits.snapshotBytes >> 20),
                       EngineError::Kind::Limit);
}

// The words the original database uses for the failures a user can meet, with
// the engine's own text kept where it has none.
EngineError Connection::error(int rc, bool writing) const
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(db));
    const auto after = [&](const char* head) {
        const QString rest = text.mid(qsizetype(qstrlen(head)));
        return rest.startsWith(QLatin1String("main.")) ? rest.mid(5) : rest;
    };
    switch (rc & 0xFF) {
    case SQLITE_INTERRUPT:
        if (timedOut)
            return EngineError(QStringLiteral("Query timeout expired. The statement was stopped after %1 seconds.")
                                   .arg(limits.statementMilliseconds / 1000.0),
                               EngineError::Kind::Limit);
        break;
    case SQLITE_TOOBIG:
        return EngineError(QStringLiteral("System resource exceeded. A value is longer than the %1 MB allowed for "
                                          "one value.")
                               .arg(valueBytes(limits) >> 20),
                           EngineError::Kind::Limit);
    case SQLITE_NOMEM:
        return EngineError(QStringLiteral("System resource exceeded."));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return EngineError(writing ? QStringLiteral("Could not update; currently locked.")
                                   : QStringLiteral("Could not use '%1'; file already in use.").arg(path));
    case SQLITE_FULL:
        return EngineError(QStringLiteral("Not enough space on disk."));
    case SQLITE_READONLY:
        return EngineError(QStringLiteral("Cannot update. Database or object is read-only."));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return EngineError(QStringLiteral("Unrecognized database format '%1'.").arg(path));
    case SQLITE_IOERR:
        return EngineError(QStringLiteral("Disk or network error."));
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return EngineError(QStringLiteral("Cannot open the file '%1'. It is already opened exclusively by another "
                                          "user, or you need permission to view its data.")
                               .arg(path));
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_NOTNULL)
            return EngineError(QStringLiteral("The field '%1' cannot contain a Null value because the Required "
                                              "property for this field is set to True.  Enter a value in this field.")
                                   .arg(after("NOT NULL constraint failed: ")));
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            return EngineError(QStringLiteral(
                "The changes you requested to the table were not successful because they would create duplicate "
                "values in the index, primary key, or relationship. Change the data in the field or fields that "
                "contain duplicate data, remove the index, or redefine the index to permit duplicate entries and "
                "try again."));
        break;
    case SQLITE_ERROR:
        if (text.startsWith(QLatin1String("no such table: ")))
            return EngineError(QStringLiteral("Cannot find the input table or query '%1'. Make sure it exists and "
                                              "that its name is spelled correctly.")
                                   .arg(after("no such table: ")));
        if (text.startsWith(QLatin1String("no such column: ")))
            return EngineError(QStringLiteral("No value given for one or more required parameters."));
        break;
    default:
        break;
    }
    return EngineError(text);
}

}  // namespace dbengine
