#include "db/ADODB.h"

#include "classes/SysUtils.h"
#include "db/engine/Engine.h"

#include <QDir>
#include <QJsonArray>

namespace {
// Set by the layer's start-up procedure; until it has run, the database
// objects cannot be created.
bool comReady = false;

void InitDatabaseLayer() { comReady = true; }

const char* const kProvider = "Microsoft.Jet.OLEDB.4.0";

// Makes the components creatable by name and registers the start-up
// procedure, while the program starts.
struct Registration {
    Registration() {
        AddInitProc(&InitDatabaseLayer);
        RegisterDatabaseClasses();
    }
} registration;

[[noreturn]] void RaiseEngine(const dbengine::EngineError& e) { throw EOleException(e.message()); }

// A failure of the data set's work: one that reached a limit (memory, a
// statement that gives no row) is this layer's failure about the data set,
// named; a refusal of the database is the provider's message alone.
[[noreturn]] void RaiseDataSetFailure(const dbengine::EngineError& e, TComponent* dataSet) {
    if (e.kind() == dbengine::EngineError::Kind::Limit) DatabaseError(e.message(), dataSet);
    DatabaseError(e.message());
}

}  // namespace

void RegisterDatabaseClasses() {
    RegisterClass<TADOConnection>();
    RegisterClass<TADOTable>();
    RegisterClass<TADOQuery>();
    RegisterClass<TDataSource>();
}

// ---- TConnectionString --------------------------------------------------------
TConnectionString::TConnectionString(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0) break;
        QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i] == QLatin1Char(' ')) ++i;
        QString value;
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
            const QChar quote = text[i++];
            // A doubled quote inside stands for one.
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            qsizetype semi = text.indexOf(QLatin1Char(';'), i);
            i = semi < 0 ? n : semi + 1;
        } else {
            qsizetype semi = text.indexOf(QLatin1Char(';'), i);
            value = text.mid(i, (semi < 0 ? n : semi) - i).trimmed();
            i = semi < 0 ? n : semi + 1;
        }
        if (!key.isEmpty()) pairs_.append({key, value});
    }
}

QString TConnectionString::Value(const QString& key) const {
    for (const auto& [k, v] : pairs_)
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return {};
}

bool TConnectionString::Has(const QString& key) const {
    for (const auto& p : pairs_)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// ---- TADOConnection ------------------------------------------------------------
TADOConnection::TADOConnection(TComponent* AOwner) : TComponent(AOwner) {
    if (!comReady)
        throw Exception(QStringLiteral(
            "Error creating object.  Please verify that the Microsoft Data Access Components 2.1 (or later) "
            "have been properly installed"));
}

TADOConnection::~TADOConnection() {
    SetDestroying();
    database_.reset();
}

void TADOConnection::SetConnectionString(const QString& s) {
    connectionString_ = s;
    TConnectionString parsed(s);
    if (parsed.Has(QStringLiteral("Provider"))) provider_ = parsed.Value(QStringLiteral("Provider"));
}

void TADOConnection::SetConnected(bool connected) {
    if (Loading()) {
        streamedConnected_ = connected;
        return;
    }
    if (connected == Connected()) return;
    if (!connected) {
        database_.reset();
        return;
    }
    TConnectionString cs(connectionString_);
    const QString provider = cs.Has(QStringLiteral("Provider")) ? cs.Value(QStringLiteral("Provider")) : provider_;
    if (provider.compare(QLatin1String(kProvider), Qt::CaseInsensitive) != 0)
        throw EOleException(QStringLiteral("Provider cannot be found. It may not be properly installed."));
    const QString path = QDir::current().absoluteFilePath(cs.Value(QStringLiteral("Data Source")));
    try {
        database_ = dbengine::Database::open(QDir::cleanPath(path));
    } catch (const dbengine::EngineError& e) {
        RaiseEngine(e);
    }
}

void TADOConnection::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("ConnectionString")) SetConnectionString(ReadString(reader, this, name, value));
    else if (name == QLatin1String("Provider")) SetProvider(ReadString(reader, this, name, value));
    else if (name == QLatin1String("LoginPrompt")) SetLoginPrompt(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("Connected")) SetConnected(ReadBool(reader, this, name, value));
    else if (name == QLatin1String("KeepConnection")) keepConnection_ = ReadBool(reader, this, name, value);
    else if (name == QLatin1String("Mode"))
        SetMode(ReadEnum<TConnectMode>(reader, this, name, value,
                                       {{"cmUnknown", cmUnknown}, {"cmRead", cmRead}, {"cmWrite", cmWrite},
                                        {"cmReadWrite", cmReadWrite}, {"cmShareDenyRead", cmShareDenyRead},
                                        {"cmShareDenyWrite", cmShareDenyWrite},
                                        {"cmShareExclusive", cmShareExclusive},
                                        {"cmShareDenyNone", cmShareDenyNone}}));
    else if (name == QLatin1String("Left") || name == QLatin1String("Top")) return;  // designer only
    else TComponent::ReadProperty(reader, name, value);
}

void TADOConnection::Loaded() {
    TComponent::Loaded();
    if (streamedConnected_) {
        streamedConnected_ = false;
        try {
            SetConnected(true);
        } catch (...) {
            ApplicationHandleException(this);
        }
    }
}

// ---- TCustomADODataSet -----------------------------------------------------------
TCustomADODataSet::TCustomADODataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TCustomADODataSet::~TCustomADODataSet() {
    SetDestroying();
    if (Active()) Close();
}

void TCustomADODataSet::SetConnection(TADOConnection* connection) {
    if (connection == connection_) return;
    if (Active()) Close();
    if (connection_) RemoveFreeNotification(connection_);
    connection_ = connection;
    if (connection_) FreeNotification(connection_);
}

void TCustomADODataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TDataSet::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == connection_) {
        if (Active()) Close();
        connection_ = nullptr;
    }
}

void TCustomADODataSet::OpenCursor() {
    if (!connection_) DatabaseError(QStringLiteral("Missing Connection or ConnectionString"), this);
    // Opening while the connection is closed connects it first.
    connection_->SetConnected(true);
    try {
        snapshot_ = OpenSnapshot(*connection_->Database());
    } catch (const dbengine::EngineError& e) {
        // A result that outgrows its limits is this layer's failure, about
        // this data set; any other is the provider's.
        if (e.kind() == dbengine::EngineError::Kind::Limit) RaiseDataSetFailure(e, this);
        RaiseEngine(e);
    }
}

void TCustomADODataSet::CloseCursor() { snapshot_.reset(); }

int TCustomADODataSet::SourceCount() const { return snapshot_ ? snapshot_->rowCount() : 0; }

QStringList TCustomADODataSet::SourceFieldNames() const {
    QStringList names;
    for (int i = 0; snapshot_ && i < snapshot_->columnCount(); ++i) names.append(snapshot_->columnName(i));
    return names;
}

// A long value is read from the file when first needed; a failure to read it
// is this data set's.
TFieldValue TCustomADODataSet::SourceValue(int row, int column) const {
    if (!snapshot_ || row < 0 || row >= snapshot_->rowCount()) return std::nullopt;
    try {
        return snapshot_->value(row, column);
    } catch (const dbengine::EngineError& e) {
        DatabaseError(e.message(), this);
    }
}

QString TCustomADODataSet::SourcePrefix(int row, int column, int maxChars) const {
    if (!snapshot_ || row < 0 || row >= snapshot_->rowCount()) return QString();
    try {
        return snapshot_->prefix(row, column, maxChars);
    } catch (const dbengine::EngineError& e) {
        DatabaseError(e.message(), this);
    }
}

bool TCustomADODataSet::SourceHolds(int row, int column, const QString& text) const {
    if (!snapshot_ || row < 0 || row >= snapshot_->rowCount()) return text.isEmpty();
    try {
        return snapshot_->holds(row, column, text);
    } catch (const dbengine::EngineError& e) {
        DatabaseError(e.message(), this);
    }
}

void TCustomADODataSet::SourceUpdate(int row, const std::vector<std::pair<int, TFieldValue>>& changes) {
    try {
        snapshot_->updateRow(row, changes);
    } catch (const dbengine::EngineError& e) {
        RaiseDataSetFailure(e, this);
    }
}

void TCustomADODataSet::SourceInsert(int position, const std::vector<std::pair<int, TFieldValue>>& values) {
    try {
        snapshot_->insertRow(position, values);
    } catch (const dbengine::EngineError& e) {
        RaiseDataSetFailure(e, this);
    }
}

void TCustomADODataSet::SourceDelete(int row) {
    try {
        snapshot_->deleteRow(row);
    } catch (const dbengine::EngineError& e) {
        RaiseDataSetFailure(e, this);
    }
}

bool TCustomADODataSet::SourceCanModify() const { return snapshot_ && snapshot_->updatable(); }

void TCustomADODataSet::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("Connection"))
        reader.ReadReference(this, value,
                             [this](TComponent* c) { SetConnection(dynamic_cast<TADOConnection*>(c)); });
    else if (name == QLatin1String("CursorType"))
        SetCursorType(ReadEnum<TCursorType>(reader, this, name, value,
                                            {{"ctUnspecified", ctUnspecified}, {"ctOpenForwardOnly", ctOpenForwardOnly},
                                             {"ctKeyset", ctKeyset}, {"ctDynamic", ctDynamic}, {"ctStatic", ctStatic}}));
    else TDataSet::ReadProperty(reader, name, value);
}

// ---- TADOTable --------------------------------------------------------------------
void TADOTable::SetTableName(const QString& name) {
    if (name == tableName_) return;
    if (Active()) Close();
    tableName_ = name;
}

std::unique_ptr<dbengine::Snapshot> TADOTable::OpenSnapshot(dbengine::Database& db) { return db.openTable(tableName_); }

void TADOTable::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("TableName")) SetTableName(ReadString(reader, this, name, value));
    else TCustomADODataSet::ReadProperty(reader, name, value);
}

// ---- TADOQuery --------------------------------------------------------------------
class TADOQuery::TMasterLink : public TDataLink {
public:
    explicit TMasterLink(TADOQuery* detail) : detail_(detail) {}

protected:
    // The master is about to move, change or settle: the detail settles its
    // own change first.
    void CheckBrowseMode() override {
        if (detail_->Active()) detail_->CheckBrowseMode();
    }
    void ActiveChanged() override { detail_->MasterChanged(); }
    void EditingChanged() override { detail_->MasterChanged(); }
    void DataSetChanged() override { detail_->MasterChanged(); }
    void DataSetScrolled(int) override { detail_->MasterChanged(); }

private:
    TADOQuery* detail_;
};

TADOQuery::TADOQuery(TComponent* AOwner)
    : TCustomADODataSet(AOwner), SQL(new TStringList), sql_(SQL), master_(std::make_unique<TMasterLink>(this)) {
    SQL->OnChanging = [this] {
        if (Active()) Close();
    };
    SQL->OnChange = [this] {
        if (Active()) Close();
        commandText_ = SQL->Text();
    };
}

TADOQuery::~TADOQuery() {
    SetDestroying();
    if (Active()) Close();
    master_->SetDataSource(nullptr);
}

TDataSource* TADOQuery::DataSource() const { return master_->DataSource(); }

void TADOQuery::SetDataSource(TDataSource* master) {
    // A master that leads back to this data set would follow itself without end.
    if (master) master->CheckNotLinkedTo(this, this);
    if (master_->DataSource()) RemoveFreeNotification(master_->DataSource());
    master_->SetDataSource(master);
    if (master) FreeNotification(master);
}

bool TADOQuery::MasterSuppressed() const {
    TDataSet* master = master_->DataSet();
    if (!master_->Active() || !master) return false;
    return master->State() == dsInsert || master->VisibleCount() == 0;
}

std::unique_ptr<dbengine::Snapshot> TADOQuery::OpenSnapshot(dbengine::Database& db) {
    return db.openQuery(commandText_);
}

void TADOQuery::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("SQL")) {
        const QStringList lines = ReadStrings(reader, this, name, value);
        SQL->Clear();
        for (const QString& l : lines) SQL->Add(l);
    } else if (name == QLatin1String("DataSource")) {
        reader.ReadReference(this, value, [this](TComponent* c) { SetDataSource(dynamic_cast<TDataSource*>(c)); });
    } else if (name == QLatin1String("Parameters")) {
        // The statement carries no parameters: nothing in its text marks one.
        if (!value.isArray() || !value.toArray().isEmpty()) reader.InvalidValue(this, name);
    } else {
        TCustomADODataSet::ReadProperty(reader, name, value);
    }
}
