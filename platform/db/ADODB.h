// The database components: the connection to the database file, and the
// table and query data sets over it. Their stored records are static
// snapshots read at open (long values when first needed) and stored back row
// by row under optimistic locking (see engine/Engine.h).
#pragma once

#include "db/DB.h"

#include <memory>

namespace dbengine {
class Database;
class Snapshot;
}  // namespace dbengine

// A failure of the database provider: its message is the provider's text.
TIRMOVAN_EXCEPTION(EOleException, Exception);

enum TConnectMode { cmUnknown, cmRead, cmWrite, cmReadWrite, cmShareDenyRead, cmShareDenyWrite,
                    cmShareExclusive, cmShareDenyNone };
enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TCursorLocation { clUseServer, clUseClient };
enum TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };

// The settings of a connection string: Key=Value pairs separated by ";",
// keys without regard to case, values possibly in double or single quotes.
class TConnectionString {
public:
    explicit TConnectionString(const QString& text);
    // The value of a key; empty when absent.
    QString Value(const QString& key) const;
    bool Has(const QString& key) const;

private:
    QList<std::pair<QString, QString>> pairs_;
};

class TADOConnection : public TComponent {
    TIRMOVAN_CLASS(TADOConnection)
public:
    explicit TADOConnection(TComponent* AOwner);
    ~TADOConnection() override;

    const QString& ConnectionString() const { return connectionString_; }
    void SetConnectionString(const QString& s);
    const QString& Provider() const { return provider_; }
    void SetProvider(const QString& p) { provider_ = p; }
    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool v) { loginPrompt_ = v; }
    TConnectMode Mode() const { return mode_; }
    void SetMode(TConnectMode m) { mode_ = m; }
    bool KeepConnection() const { return keepConnection_; }
    TCursorLocation CursorLocation() const { return cursorLocation_; }

    bool Connected() const { return database_ != nullptr; }
    // Connecting opens the file named by "Data Source", relative to the
    // current folder, through the provider that the string names. Failures
    // raise EOleException with the provider's message.
    void SetConnected(bool connected);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    dbengine::Database* Database() const { return database_.get(); }

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void Loaded() override;

private:
    QString connectionString_;
    QString provider_ = QStringLiteral("MSDASQL.1");
    bool loginPrompt_ = true;
    TConnectMode mode_ = cmUnknown;
    bool keepConnection_ = true;
    TCursorLocation cursorLocation_ = clUseClient;
    bool streamedConnected_ = false;
    std::unique_ptr<dbengine::Database> database_;
};

class TCustomADODataSet : public TDataSet {
    TIRMOVAN_CLASS(TCustomADODataSet)
public:
    explicit TCustomADODataSet(TComponent* AOwner);
    ~TCustomADODataSet() override;

    TADOConnection* Connection() const { return connection_; }
    void SetConnection(TADOConnection* connection);
    TCursorType CursorType() const { return cursorType_; }
    void SetCursorType(TCursorType t) { cursorType_ = t; }
    TADOLockType LockType() const { return lockType_; }
    TCursorLocation CursorLocation() const { return cursorLocation_; }

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
    // Opens the snapshot that this data set stands over.
    virtual std::unique_ptr<dbengine::Snapshot> OpenSnapshot(dbengine::Database& db) = 0;

    void OpenCursor() override;
    void CloseCursor() override;
    int SourceCount() const override;
    QStringList SourceFieldNames() const override;
    TFieldValue SourceValue(int row, int column) const override;
    QString SourcePrefix(int row, int column, int maxChars) const override;
    bool SourceHolds(int row, int column, const QString& text) const override;
    void SourceUpdate(int row, const std::vector<std::pair<int, TFieldValue>>& changes) override;
    void SourceInsert(int position, const std::vector<std::pair<int, TFieldValue>>& values) override;
    void SourceDelete(int row) override;
    bool SourceCanModify() const override;

private:
    TADOConnection* connection_ = nullptr;
    TCursorType cursorType_ = ctKeyset;
    TADOLockType lockType_ = ltOptimistic;
    TCursorLocation cursorLocation_ = clUseClient;
    std::unique_ptr<dbengine::Snapshot> snapshot_;
};

// Every row and every column of a table or view, opened by its name.
class TADOTable : public TCustomADODataSet {
    TIRMOVAN_CLASS(TADOTable)
public:
    explicit TADOTable(TComponent* AOwner) : TCustomADODataSet(AOwner) {}
    const QString& TableName() const { return tableName_; }
    void SetTableName(const QString& name);
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

protected:
    std::unique_ptr<dbengine::Snapshot> OpenSnapshot(dbengine::Database& db) override;

private:
    QString tableName_;
};

// The result of a statement. The statement is the text of the SQL list; any
// change of the list closes the data set first. A master data source, when
// set, settles this data set's change before the master moves or changes,
// and keeps it from presenting records while the master has none or is
// inserting one.
class TADOQuery : public TCustomADODataSet {
    TIRMOVAN_CLASS(TADOQuery)
public:
    explicit TADOQuery(TComponent* AOwner);
    ~TADOQuery() override;

    TStringList* const SQL;
    // The statement as the engine receives it: each line followed by CR LF.
    const QString& CommandText() const { return commandText_; }

    TDataSource* DataSource() const;
    // Refuses a master that leads back to this data set.
    void SetDataSource(TDataSource* master);
    TDataSource* MasterSource() const override { return DataSource(); }

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;

protected:
    std::unique_ptr<dbengine::Snapshot> OpenSnapshot(dbengine::Database& db) override;
    bool MasterSuppressed() const override;

private:
    class TMasterLink;
    std::unique_ptr<TStringList> sql_;
    std::unique_ptr<TMasterLink> master_;
    QString commandText_;
};

// Registers the database components (TADOConnection, TADOTable, TADOQuery,
// TDataSource) for the layouts; done while the program starts.
void RegisterDatabaseClasses();
