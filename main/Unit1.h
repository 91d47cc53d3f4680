// The main window: the browsing view and the result view, the search, the
// choice, the cancel and the stepping through the matches.
#pragma once

#include "dbctrls/DBCtrls.h"
#include "dbctrls/DBGrids.h"
#include "forms/Buttons.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"

// The colours of one data cell of either list: the text always in one
// orange, the background by the entry's record number (odd or even; -1 counts
// as odd), the list's current cell in light green.
struct TRowColours {
    TColor Text;
    TColor Background;
};
TRowColours RowColourRule(int RecNo, bool Current);

class TForm1 : public TForm {
    TIRMOVAN_CLASS(TForm1)
public:
    TImage* Image1 = nullptr;
    TImage* Image3 = nullptr;
    TDBText* DBaall = nullptr;
    TLabel* Label8 = nullptr;
    TImage* Image4 = nullptr;
    TImage* Image18 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label11 = nullptr;
    TLabel* Label12 = nullptr;
    TLabel* Label13 = nullptr;
    TDBText* DBText1 = nullptr;
    TDBMemo* DBMaall1 = nullptr;
    TDBMemo* DBMaall2 = nullptr;
    TDBMemo* DBMaall3 = nullptr;
    TEdit* Edit1 = nullptr;
    TGroupBox* GroupBox1 = nullptr;
    TRadioButton* RadioButton1 = nullptr;
    TRadioButton* RadioButton2 = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TBitBtn* BitBtn3 = nullptr;
    TPanel* Panel8 = nullptr;
    TBitBtn* BitBtn18 = nullptr;
    TBitBtn* BitBtn19 = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    TDBMemo* DBMemo1 = nullptr;
    TDBMemo* DBMemo2 = nullptr;
    TDBMemo* DBMemo3 = nullptr;
    TDBGrid* DBGrid2 = nullptr;

    explicit TForm1(TComponent* Owner);
    const TPublished* Published() const override { return &published_; }

    void FormCreate(TObject* Sender);
    void BitBtn1Click(TObject* Sender);
    void RadioButton1Click(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    void BitBtn2Click(TObject* Sender);
    void BitBtn3Click(TObject* Sender);
    void BitBtn18Click(TObject* Sender);
    void BitBtn19Click(TObject* Sender);
    void DBGrid1DrawColumnCell(TObject* Sender, const TRect& Rect, int DataCol, TColumn* Column,
                               TGridDrawState State);
    void DBGrid2DrawColumnCell(TObject* Sender, const TRect& Rect, int DataCol, TColumn* Column,
                               TGridDrawState State);
    void Image3Click(TObject* Sender);
    void Image4Click(TObject* Sender);
    void Image18Click(TObject* Sender);
    void Label8Click(TObject* Sender);

private:
    // Puts the search statement with the given head into the search data set
    // and shows the result view with the number of matches.
    void Search(const QString& head);
    TPublished published_;
};

extern TForm1* Form1;
