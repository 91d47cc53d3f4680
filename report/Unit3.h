// The report form: never shown; it holds the search results report over the
// search data set, one A4 page for each match.
#pragma once

#include "forms/Forms.h"
#include "report/QuickRpt.h"

class TForm3 : public TForm {
    TIRMOVAN_CLASS(TForm3)
public:
    TQuickRep* QuickRep1 = nullptr;
    TQRBand* PageHeaderBand1 = nullptr;
    TQRBand* DetailBand1 = nullptr;
    TQRShape* QRShape1 = nullptr;
    TQRImage* QRImage1 = nullptr;
    TQRDBRichText* QRDBRichText2 = nullptr;
    TQRDBRichText* QRDBRichText3 = nullptr;
    TQRDBRichText* QRDBRichText1 = nullptr;
    TQRLabel* QRLabel2 = nullptr;
    TQRLabel* QRLabel3 = nullptr;
    TQRLabel* QRLabel4 = nullptr;
    TQRLabel* QRLabel5 = nullptr;
    TQRLabel* QRLabel1 = nullptr;

    explicit TForm3(TComponent* Owner);
    const TPublished* Published() const override { return &published_; }

private:
    TPublished published_;
};

extern TForm3* Form3;
