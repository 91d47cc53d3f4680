// The report form: never shown; it will hold the search results report.
#pragma once

#include "forms/Forms.h"

class TForm3 : public TForm {
    TIRMOVAN_CLASS(TForm3)
public:
    explicit TForm3(TComponent* Owner) : TForm(Owner) {}
};

extern TForm3* Form3;
