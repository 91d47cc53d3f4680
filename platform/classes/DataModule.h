// A module without a window: holds non-visual components, built from its
// stored layout.
#pragma once

#include "classes/Streaming.h"

class TDataModule : public TComponent {
    TIRMOVAN_CLASS(TDataModule)
public:
    explicit TDataModule(TComponent* AOwner);
    ~TDataModule() override;

    // Reads the layout named after the class in capitals, then fires OnCreate.
    void Build();

    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override;
    void ReadEvent(TReader& reader, const QString& event, const QString& handler) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
};
