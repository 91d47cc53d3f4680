#include "db/engine/Errors.h"

#include "db/engine/Connection.h"
#include "db/engine/Limits.h"

namespace dbengine {

namespace errors {

EngineError notFound(const QString& path) { return EngineError(QStringLiteral("Could not find file '%1'.").arg(path)); }

EngineError unrecognized(const QString& path)
{
    return EngineError(QStringLiteral("Unrecognized database format '%1'.").arg(path));
}

EngineError needsRecovery(const QString& path)
{
    return EngineError(QStringLiteral("Cannot open the file '%1'. A change to it was interrupted and must be undone "
                                      "before it can be read; you need permission to write the file and its folder.")
                           .arg(path));
}

EngineError noSuchTable(const QString& name)
{
    return EngineError(QStringLiteral("Cannot find the input table or query '%1'. Make sure it exists and that its "
                                      "name is spelled correctly.")
                           .arg(name));
}

EngineError notAStatement()
{
    return EngineError(
        QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."));
}

EngineError notUpdatable() { return EngineError(QStringLiteral("Cannot update. Database or object is read-only.")); }

EngineError updateConflict()
{
    return EngineError(QStringLiteral(
        "Row cannot be located for updating. Some values may have been changed since it was last read."));
}

EngineError deleteConflict()
{
    return EngineError(QStringLiteral(
        "Row cannot be located for deletion. Some values may have been changed since it was last read."));
}

EngineError keyNotEnough()
{
    return EngineError(QStringLiteral("Insufficient key column information for updating or refreshing."));
}

EngineError noCurrentRow()
{
    return EngineError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
}

EngineError noSuchColumn()
{
    return EngineError(
        QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
}

EngineError rowNotAdded() { return EngineError(QStringLiteral("The row could not be added.")); }

EngineError outOfMemory()
{
    return EngineError(QStringLiteral("System resource exceeded. There is not enough memory for the statement."),
                       EngineError::Kind::Limit);
}

EngineError tooLarge(const Limits& limits)
{
    return EngineError(QStringLiteral("System resource exceeded. The result needs more memory than the %1 MB "
                                      "allowed for it.")
                           .arg(limits.snapshotBytes >> 20),
                       EngineError::Kind::Limit);
}

EngineError valueTooLong(const Limits& limits)
{
    return EngineError(QStringLiteral("System resource exceeded. A value is longer than the %1 MB allowed for "
                                      "one value.")
                           .arg(limits.valueBytes >> 20),
                       EngineError::Kind::Limit);
}

EngineError stalled()
{
    return EngineError(QStringLiteral("Query timeout expired. The statement went on without giving a row far "
                                      "longer than reading the file needs."),
                       EngineError::Kind::Limit);
}

EngineError sentence(const QString& text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        s = QStringLiteral("Unknown error");
    s[0] = s[0].toUpper();
    if (!s.endsWith(QLatin1Char('.')) && !s.endsWith(QLatin1Char('!')) && !s.endsWith(QLatin1Char('?')))
        s += QLatin1Char('.');
    return EngineError(s);
}

}  // namespace errors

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
            return errors::stalled();
        break;
    case SQLITE_TOOBIG:
        return errors::valueTooLong(limits);
    case SQLITE_NOMEM:
        return errors::outOfMemory();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return EngineError(writing ? QStringLiteral("Could not update; currently locked.")
                                   : QStringLiteral("Could not use '%1'; file already in use.").arg(path));
    case SQLITE_FULL:
        return EngineError(QStringLiteral("Not enough space on disk."));
    case SQLITE_READONLY:
        if (rc == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_RECOVERY)
            return errors::needsRecovery(path);
        return errors::notUpdatable();
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return errors::unrecognized(path);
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
            return errors::noSuchTable(after("no such table: "));
        if (text.startsWith(QLatin1String("no such column: ")))
            return EngineError(QStringLiteral("No value given for one or more required parameters."));
        break;
    default:
        break;
    }
    return errors::sentence(text);
}

}  // namespace dbengine
