// The words the user is shown for the engine's failures: every text the
// engine gives comes from here. Texts of the original database where it has
// them; the engine's own text, in sentence form, where it has none.
#pragma once

#include "db/engine/Engine.h"

#include <QString>

namespace dbengine::errors {

EngineError notFound(const QString& path);
EngineError unrecognized(const QString& path);
// A file whose interrupted change (a hot rollback journal) must be undone
// before it can be read, where the file or its folder cannot be written.
EngineError needsRecovery(const QString& path);
EngineError noSuchTable(const QString& name);
EngineError notAStatement();
EngineError notUpdatable();
EngineError updateConflict();
EngineError deleteConflict();
EngineError keyNotEnough();
EngineError noCurrentRow();
EngineError noSuchColumn();
EngineError rowNotAdded();
// Memory ran out (the process's, or the engine's own limit): a limit.
EngineError outOfMemory();
// The failure that stops a snapshot growing past its limit.
EngineError tooLarge(const Limits& limits);
// A value longer than the limit allows.
EngineError valueTooLong(const Limits& limits);
// A statement stopped for going on without giving a row.
EngineError stalled();
// Any other text of the engine: a capital first letter and a full stop.
EngineError sentence(const QString& text);

}  // namespace dbengine::errors
