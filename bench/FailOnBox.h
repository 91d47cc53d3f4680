// Every box a benchmark meets fails it, with its text: nobody answers a box
// in a benchmark.
#pragma once

#include "forms/Dialogs.h"
#include "gen/Figures.h"

class FailOnBox : public TDialogService {
public:
    int Execute(const TMessageBoxRequest& request) override {
        benchgen::failOnBox(QString(request.text).replace(QLatin1String("\r\n"), QLatin1String(" ")).toStdString());
    }
};
