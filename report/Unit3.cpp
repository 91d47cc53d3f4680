/*
 * The report form's constructor records each of its component pointer fields in published_ under
 * the field's own name. Published() returns that table. In the tests, a field recorded the same
 * way is filled when a layout is built, so each name must match its member exactly.
 */
#include "Unit3.h"

// Starts null and is assigned only by code outside this file.
TForm3* Form3 = nullptr;

TForm3::TForm3(TComponent* Owner) : TForm(Owner) {
    published_.Field(QStringLiteral("QuickRep1"), QuickRep1);
    published_.Field(QStringLiteral("PageHeaderBand1"), PageHeaderBand1);
    published_.Field(QStringLiteral("DetailBand1"), DetailBand1);
    published_.Field(QStringLiteral("QRShape1"), QRShape1);
    published_.Field(QStringLiteral("QRImage1"), QRImage1);
    published_.Field(QStringLiteral("QRDBRichText2"), QRDBRichText2);
    published_.Field(QStringLiteral("QRDBRichText3"), QRDBRichText3);
    published_.Field(QStringLiteral("QRDBRichText1"), QRDBRichText1);
    published_.Field(QStringLiteral("QRLabel2"), QRLabel2);
    published_.Field(QStringLiteral("QRLabel3"), QRLabel3);
    published_.Field(QStringLiteral("QRLabel4"), QRLabel4);
    published_.Field(QStringLiteral("QRLabel5"), QRLabel5);
    published_.Field(QStringLiteral("QRLabel1"), QRLabel1);
}
