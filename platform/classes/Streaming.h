// Building modules from their stored layouts: the registry of component
// classes, the lists of modules, the reader and the references between
// modules that wait until the module they name has been read.
#pragma once

#include "classes/Classes.h"

#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <initializer_list>
#include <utility>

// ---- Component classes, created by name ----------------------------------
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterClass(const QString& className, TComponentFactory factory);
template <class T>
void RegisterClass() {
    RegisterClass(QString::fromLatin1(T::StaticClassName), [](TComponent* owner) { return new T(owner); });
}
// Creates a component of the named class; EClassNotFound when none is registered.
TComponent* CreateComponent(const QString& className, TComponent* owner);

// ---- Modules ---------------------------------------------------------------
enum class TModuleKind { Form, DataModule };
void RegisterModule(TComponent* module, TModuleKind kind);
void UnregisterModule(TComponent* module);
QList<TComponent*> Modules(TModuleKind kind);
// Looks a module up by name, without regard to case: the forms first, then
// the data modules. A module whose layout is still being read is not found.
TComponent* FindGlobalComponent(const QString& name);

// ---- Stored layouts --------------------------------------------------------
// The folder (a Qt resource path or a file folder) where the layouts are found
// as <CLASSNAME>.json; ":/layouts" unless set otherwise.
void SetLayoutRoot(const QString& root);
QString LayoutRoot();
// The layout text of a class name in capitals; EResNotFound "Resource %s not
// found" when there is none.
QByteArray FindLayout(const QString& resourceName);

// Reads the layout of `instance` (found under its class name in capitals):
// creates its components, sets their properties and binds their events,
// resolves the references that wait for modules now read, then tells every
// object of this build that loading is complete.
void InitInheritedComponent(TComponent* instance, const QString& resourceName);

// Resolves the references of every module that wait for a module which has
// been read by now.
void GlobalFixupReferences();
// Drops the waiting references that `holder` made.
void RemoveFixupReferences(TComponent* holder);
int PendingFixupCount();

// ---- The reader --------------------------------------------------------------
class TReader {
public:
    explicit TReader(TComponent* root) : root_(root) {}
    TComponent* Root() const { return root_; }

    // A reference to a component, "Name" within this module or "Module.Name"
    // in another one: `set` is called once it can be resolved.
    void ReadReference(TComponent* holder, const QJsonValue& value, std::function<void(TComponent*)> set);
    // The handler of the root's published methods; EReadError when absent or
    // of another type.
    template <class F>
    F Method(const QString& handler) const {
        const std::any* m = root_->Published() ? root_->Published()->FindMethod(handler) : nullptr;
        if (!m) MethodNotFound(handler);
        if (const F* f = std::any_cast<F>(m)) return *f;
        MethodNotFound(handler);
    }

    // Fails with "Invalid property value" naming the component and property.
    [[noreturn]] void InvalidValue(TComponent* c, const QString& property) const;

    // Used by InitInheritedComponent.
    void ReadRoot(const QJsonObject& layout);
    const std::vector<TComponent*>& ReadOrder() const { return readOrder_; }
    void ResolveLocalReferences();

private:
    [[noreturn]] void MethodNotFound(const QString& handler) const;
    void ReadBody(TComponent* c, const QJsonObject& o);
    TComponent* root_;
    std::vector<TComponent*> readOrder_;
    struct Local {
        TComponent* holder;
        QString name;
        std::function<void(TComponent*)> set;
    };
    std::vector<Local> locals_;
};

// Helpers for reading property values.
int ReadInt(TReader& r, TComponent* c, const QString& name, const QJsonValue& v);
bool ReadBool(TReader& r, TComponent* c, const QString& name, const QJsonValue& v);
QString ReadString(TReader& r, TComponent* c, const QString& name, const QJsonValue& v);
QStringList ReadStrings(TReader& r, TComponent* c, const QString& name, const QJsonValue& v);
// A value that names a member of an enumeration, one of `names`.
template <class E>
E ReadEnum(TReader& r, TComponent* c, const QString& name, const QJsonValue& v,
           std::initializer_list<std::pair<const char*, E>> names) {
    const QString s = ReadString(r, c, name, v);
    for (const auto& [text, value] : names)
        if (s == QLatin1String(text)) return value;
    r.InvalidValue(c, name);
}
