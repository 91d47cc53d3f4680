#include "classes/DataModule.h"

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {
    RegisterModule(this, TModuleKind::DataModule);
}

TDataModule::~TDataModule() {
    SetDestroying();
    if (OnDestroy) OnDestroy(this);
    DestroyComponents();
    UnregisterModule(this);
}

void TDataModule::Build() {
    InitInheritedComponent(this, ClassName().toUpper());
    if (OnCreate) {
        try {
            OnCreate(this);
        } catch (...) {
            ApplicationHandleException(this);
        }
    }
}

void TDataModule::ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) {
    // The designer's place and size of the module, and its creation order,
    // have no effect at run time.
    static const QStringList designOnly = {QStringLiteral("OldCreateOrder"), QStringLiteral("Left"),
                                           QStringLiteral("Top"), QStringLiteral("Height"),
                                           QStringLiteral("Width")};
    if (designOnly.contains(name)) return;
    TComponent::ReadProperty(reader, name, value);
}

void TDataModule::ReadEvent(TReader& reader, const QString& event, const QString& handler) {
    if (event == QLatin1String("OnCreate")) OnCreate = reader.Method<TNotifyEvent>(handler);
    else if (event == QLatin1String("OnDestroy")) OnDestroy = reader.Method<TNotifyEvent>(handler);
    else TComponent::ReadEvent(reader, event, handler);
}
