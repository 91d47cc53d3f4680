// The non-visual core of the class library: objects with class names,
// components with names and owners, string lists, the hooks through which
// components hand failures to the application, and the start-up procedures.
#pragma once

#include "classes/Exceptions.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <vector>

// Gives a class its name, as the layouts and the error boxes name it.
#define TIRMOVAN_CLASS(Name)                                        \
public:                                                              \
    [[maybe_unused]] static constexpr const char* StaticClassName = #Name; \
    QString ClassName() const override { return QStringLiteral(#Name); } \
                                                                     \
private:

class TObject {
public:
    virtual ~TObject() = default;
    virtual QString ClassName() const { return QStringLiteral("TObject"); }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent;
class TReader;
class QJsonValue;

enum class TOperation { opInsert, opRemove };

// What a module class publishes: its fields, filled with the components of
// its layout by name, and its handlers, bound to events by name.
class TPublished {
public:
    template <class T>
    void Field(const QString& name, T*& field) {
        fields_.insert(name.toLower(), [&field](TComponent* c) {
            field = c ? dynamic_cast<T*>(c) : nullptr;
            return c == nullptr || field != nullptr;
        });
    }
    template <class F>
    void Method(const QString& name, F handler) {
        methods_.insert(name.toLower(), std::any(std::move(handler)));
    }
    // Sets the field of that name, when there is one; false when the
    // component's class does not fit the field.
    bool SetField(const QString& name, TComponent* c) const;
    const std::any* FindMethod(const QString& name) const;

private:
    QHash<QString, std::function<bool(TComponent*)>> fields_;
    QHash<QString, std::any> methods_;
};

class TComponent : public TObject {
    TIRMOVAN_CLASS(TComponent)
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const QString& Name() const { return name_; }
    void SetName(const QString& name);
    TComponent* Owner() const { return owner_; }

    int ComponentCount() const { return int(components_.size()); }
    TComponent* Components(int index) const { return components_.at(size_t(index)); }
    // Looks an owned component up by name, without regard to case.
    TComponent* FindComponent(const QString& name) const;

    // Destroys the owned components, the last created first.
    void DestroyComponents();

    // Component state.
    bool Loading() const { return loading_; }
    bool Reading() const { return reading_; }
    bool Destroying() const { return destroying_; }
    void SetLoadingState(bool loading, bool reading) { loading_ = loading; reading_ = reading; }
    void SetReadingState(bool reading) { reading_ = reading; }

    // Told once the whole layout has been read and its references resolved.
    virtual void Loaded();

    // Stored properties and events of the layout. Unknown names fail.
    virtual void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value);
    virtual void ReadEvent(TReader& reader, const QString& event, const QString& handler);
    // The component that a nested component of the layout is placed in.
    virtual void SetParentComponent(TComponent* parent);

    // What a module class publishes; null for other components.
    virtual const TPublished* Published() const { return nullptr; }

    // Asks to be told (Notification with opRemove) when `other` is destroyed,
    // and tells `other` likewise when this one is.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);
    virtual void Notification(TComponent* AComponent, TOperation Operation);

    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

protected:
    // Marks this component and everything it owns as being destroyed.
    void SetDestroying();

private:
    QString name_;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    bool loading_ = false;
    bool reading_ = false;
    bool destroying_ = false;
};

// A list of lines. Every change is announced through OnChanging (before) and
// OnChange (after).
class TStrings : public TObject {
    TIRMOVAN_CLASS(TStrings)
public:
    int Count() const { return int(lines_.size()); }
    const QString& Strings(int index) const;
    QString operator[](int index) const { return Strings(index); }
    int Add(const QString& line);
    void Insert(int index, const QString& line);
    void Delete(int index);
    // Empties the list; an empty list is left as it is, unannounced.
    void Clear();
    // Each line followed by CR LF.
    QString Text() const;
    // Splits at CR LF, LF or CR.
    void SetText(const QString& text);
    const QStringList& Lines() const { return lines_; }

    std::function<void()> OnChanging;
    std::function<void()> OnChange;

private:
    void Changing();
    void Changed();
    QStringList lines_;
};
using TStringList = TStrings;

// The application's handling of a failure that a component caught for itself.
// Called inside a catch block; the failure is the current exception. When no
// handler is installed, the failure is raised again.
using TExceptionHandler = std::function<void(TObject* Sender)>;
void SetApplicationHandleException(TExceptionHandler handler);
void ApplicationHandleException(TObject* Sender);

// Start-up procedures that the layers register while the program starts; the
// application runs them, the earliest first, in Initialize.
void AddInitProc(void (*proc)());
void RunInitProcs();
