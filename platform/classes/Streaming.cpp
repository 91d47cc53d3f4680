#include "classes/Streaming.h"

#include "classes/SysUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

// ---- Registry of classes ------------------------------------------------------
namespace {
QHash<QString, TComponentFactory>& registry() {
    static QHash<QString, TComponentFactory> r;
    return r;
}

struct ModuleEntry {
    TComponent* module;
    TModuleKind kind;
};
std::vector<ModuleEntry>& modules() {
    static std::vector<ModuleEntry> m;
    return m;
}

struct Fixup {
    TComponent* holder;
    QString module;
    QString component;
    std::function<void(TComponent*)> set;
};
std::vector<Fixup>& fixups() {
    static std::vector<Fixup> f;
    return f;
}

QString& layoutRoot() {
    static QString root = QStringLiteral(":/layouts");
    return root;
}
}  // namespace

void RegisterClass(const QString& className, TComponentFactory factory) {
    registry().insert(className.toLower(), std::move(factory));
}

TComponent* CreateComponent(const QString& className, TComponent* owner) {
    auto it = registry().constFind(className.toLower());
    if (it == registry().constEnd())
        throw EClassNotFound(FormatS(QStringLiteral("Class %s not found"), {className}));
    return (*it)(owner);
}

// ---- Modules -------------------------------------------------------------------
void RegisterModule(TComponent* module, TModuleKind kind) { modules().push_back({module, kind}); }

void UnregisterModule(TComponent* module) {
    auto& m = modules();
    m.erase(std::remove_if(m.begin(), m.end(), [&](const ModuleEntry& e) { return e.module == module; }), m.end());
}

QList<TComponent*> Modules(TModuleKind kind) {
    QList<TComponent*> out;
    for (const auto& e : modules())
        if (e.kind == kind) out.append(e.module);
    return out;
}

TComponent* FindGlobalComponent(const QString& name) {
    for (TModuleKind kind : {TModuleKind::Form, TModuleKind::DataModule})
        for (const auto& e : modules())
            if (e.kind == kind && !e.module->Reading() && !e.module->Destroying() &&
                e.module->Name().compare(name, Qt::CaseInsensitive) == 0)
                return e.module;
    return nullptr;
}

// ---- References between modules ------------------------------------------------
void GlobalFixupReferences() {
    // A resolved reference may build nothing new, but a setter may add or
    // drop references: walk a copy.
    auto pending = std::move(fixups());
    fixups().clear();
    std::vector<Fixup> keep;
    std::vector<std::pair<std::function<void(TComponent*)>, TComponent*>> resolved;
    for (auto& f : pending) {
        TComponent* module = FindGlobalComponent(f.module);
        TComponent* target = module ? module->FindComponent(f.component) : nullptr;
        if (target)
            resolved.emplace_back(std::move(f.set), target);
        else
            keep.push_back(std::move(f));
    }
    for (auto& f : fixups()) keep.push_back(std::move(f));
    fixups() = std::move(keep);
    for (auto& [set, target] : resolved) set(target);
}

void RemoveFixupReferences(TComponent* holder) {
    auto& f = fixups();
    f.erase(std::remove_if(f.begin(), f.end(), [&](const Fixup& x) { return x.holder == holder; }), f.end());
}

int PendingFixupCount() { return int(fixups().size()); }

// ---- Layouts ---------------------------------------------------------------------
void SetLayoutRoot(const QString& root) { layoutRoot() = root; }
QString LayoutRoot() { return layoutRoot(); }

QByteArray FindLayout(const QString& resourceName) {
    QFile f(layoutRoot() + QLatin1Char('/') + resourceName + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly))
        throw EResNotFound(FormatS(QStringLiteral("Resource %s not found"), {resourceName}));
    return f.readAll();
}

void InitInheritedComponent(TComponent* instance, const QString& resourceName) {
    QByteArray text = FindLayout(resourceName);
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (doc.isNull() || !doc.isObject())
        throw EReadError(FormatS(QStringLiteral("Error reading %s: %s"), {resourceName, err.errorString()}));

    TReader reader(instance);
    instance->SetLoadingState(true, true);
    reader.ReadRoot(doc.object());

    // The whole layout is read: references within it, then those that wait
    // for this module or another one read by now.
    instance->SetReadingState(false);
    for (TComponent* c : reader.ReadOrder()) c->SetReadingState(false);
    reader.ResolveLocalReferences();
    GlobalFixupReferences();

    // Loading is complete: the module first, then its components in the order
    // in which their reading ended.
    instance->Loaded();
    for (TComponent* c : reader.ReadOrder())
        if (!c->Destroying()) c->Loaded();
}

// ---- TReader ---------------------------------------------------------------------
void TReader::ReadReference(TComponent* holder, const QJsonValue& value, std::function<void(TComponent*)> set) {
    QString ref = value.toString();
    if (ref.isEmpty()) {
        set(nullptr);
        return;
    }
    int dot = int(ref.indexOf(QLatin1Char('.')));
    if (dot < 0) {
        locals_.push_back({holder, ref, std::move(set)});
        return;
    }
    fixups().push_back({holder, ref.left(dot), ref.mid(dot + 1), std::move(set)});
}

void TReader::ResolveLocalReferences() {
    auto locals = std::move(locals_);
    locals_.clear();
    for (auto& l : locals) {
        TComponent* target = root_->FindComponent(l.name);
        if (!target && root_->Name().compare(l.name, Qt::CaseInsensitive) == 0) target = root_;
        if (!target)
            throw EReadError(FormatS(QStringLiteral("Error reading %s: Invalid property value '%s'"),
                                     {l.holder->Name(), l.name}));
        l.set(target);
    }
}

void TReader::MethodNotFound(const QString& handler) const {
    throw EReadError(FormatS(QStringLiteral("Invalid property value: method %s not found"), {handler}));
}

void TReader::InvalidValue(TComponent* c, const QString& property) const {
    throw EReadError(FormatS(QStringLiteral("Error reading %s.%s: Invalid property value"), {c->Name(), property}));
}

void TReader::ReadRoot(const QJsonObject& layout) {
    root_->SetName(layout.value(QStringLiteral("name")).toString());
    ReadBody(root_, layout);
}

void TReader::ReadBody(TComponent* c, const QJsonObject& o) {
    const QJsonObject props = o.value(QStringLiteral("properties")).toObject();
    for (auto it = props.begin(); it != props.end(); ++it) c->ReadProperty(*this, it.key(), it.value());
    const QJsonObject events = o.value(QStringLiteral("events")).toObject();
    for (auto it = events.begin(); it != events.end(); ++it) c->ReadEvent(*this, it.key(), it.value().toString());

    const QJsonArray children = o.value(QStringLiteral("components")).toArray();
    for (const QJsonValue& v : children) {
        QJsonObject child = v.toObject();
        TComponent* comp = CreateComponent(child.value(QStringLiteral("class")).toString(), root_);
        comp->SetLoadingState(true, true);
        comp->SetName(child.value(QStringLiteral("name")).toString());
        if (c != root_) comp->SetParentComponent(c);
        else comp->SetParentComponent(root_);
        ReadBody(comp, child);
        readOrder_.push_back(comp);
    }
}

// ---- Reading values -----------------------------------------------------------------
int ReadInt(TReader& r, TComponent* c, const QString& name, const QJsonValue& v) {
    if (!v.isDouble()) r.InvalidValue(c, name);
    return v.toInt();
}

bool ReadBool(TReader& r, TComponent* c, const QString& name, const QJsonValue& v) {
    if (!v.isBool()) r.InvalidValue(c, name);
    return v.toBool();
}

QString ReadString(TReader& r, TComponent* c, const QString& name, const QJsonValue& v) {
    if (!v.isString()) r.InvalidValue(c, name);
    return v.toString();
}

QStringList ReadStrings(TReader& r, TComponent* c, const QString& name, const QJsonValue& v) {
    if (!v.isArray()) r.InvalidValue(c, name);
    QStringList out;
    for (const QJsonValue& line : v.toArray()) {
        if (!line.isString()) r.InvalidValue(c, name);
        out.append(line.toString());
    }
    return out;
}
