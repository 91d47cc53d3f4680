#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "classes/SysUtils.h"
#include "forms/Dialogs.h"
#include "shell/ShellAPI.h"

#include <QByteArray>

TForm1* Form1 = nullptr;

namespace {
// The texts of the search, with the Arabic yeh (U+064A) and keheh (U+06A9).
const QString kEnterPhrase = QStringLiteral("لطفا عبارت مورد جستجو را وارد کنيد");
const QString kNothingFound = QStringLiteral("کاربر گرامي موردي يافت نشد");
const QString kSearchPrompt = QStringLiteral("جستجو...");
// The statement heads, with two blanks before Table1.
const QString kQuestionsHead = QStringLiteral("SELECT * FROM  Table1 where porsesh like ");
const QString kAnswersHead = QStringLiteral("SELECT * FROM  Table1 where pasokh like ");
// The maker's web site, a build setting, and its message page.
const QByteArray kSiteAddress = QByteArrayLiteral(TIRMOVAN_SITE_ADDRESS);
const QByteArray kMessagePage = kSiteAddress + QByteArrayLiteral("/sendmessage.php");

// Row colours, 0xBBGGRR.
constexpr TColor kRowText = 3511022;
constexpr TColor kEvenRow = 14876413;
constexpr TColor kOddRow = 16645091;
constexpr TColor kCurrentRow = 12188070;
}  // namespace

TRowColours RowColourRule(int RecNo, bool Current) {
    TRowColours c{kRowText, RecNo % 2 == 0 ? kEvenRow : kOddRow};
    if (Current) c.Background = kCurrentRow;
    return c;
}

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
    published_.Field(QStringLiteral("Image1"), Image1);
    published_.Field(QStringLiteral("Image3"), Image3);
    published_.Field(QStringLiteral("DBaall"), DBaall);
    published_.Field(QStringLiteral("Label8"), Label8);
    published_.Field(QStringLiteral("Image4"), Image4);
    published_.Field(QStringLiteral("Image18"), Image18);
    published_.Field(QStringLiteral("Label10"), Label10);
    published_.Field(QStringLiteral("Label11"), Label11);
    published_.Field(QStringLiteral("Label12"), Label12);
    published_.Field(QStringLiteral("Label13"), Label13);
    published_.Field(QStringLiteral("DBText1"), DBText1);
    published_.Field(QStringLiteral("DBMaall1"), DBMaall1);
    published_.Field(QStringLiteral("DBMaall2"), DBMaall2);
    published_.Field(QStringLiteral("DBMaall3"), DBMaall3);
    published_.Field(QStringLiteral("Edit1"), Edit1);
    published_.Field(QStringLiteral("GroupBox1"), GroupBox1);
    published_.Field(QStringLiteral("RadioButton1"), RadioButton1);
    published_.Field(QStringLiteral("RadioButton2"), RadioButton2);
    published_.Field(QStringLiteral("BitBtn1"), BitBtn1);
    published_.Field(QStringLiteral("BitBtn2"), BitBtn2);
    published_.Field(QStringLiteral("BitBtn3"), BitBtn3);
    published_.Field(QStringLiteral("Panel8"), Panel8);
    published_.Field(QStringLiteral("BitBtn18"), BitBtn18);
    published_.Field(QStringLiteral("BitBtn19"), BitBtn19);
    published_.Field(QStringLiteral("DBGrid1"), DBGrid1);
    published_.Field(QStringLiteral("DBMemo1"), DBMemo1);
    published_.Field(QStringLiteral("DBMemo2"), DBMemo2);
    published_.Field(QStringLiteral("DBMemo3"), DBMemo3);
    published_.Field(QStringLiteral("DBGrid2"), DBGrid2);

    auto handler = [this](void (TForm1::*method)(TObject*)) {
        return TNotifyEvent([this, method](TObject* Sender) { (this->*method)(Sender); });
    };
    published_.Method(QStringLiteral("FormCreate"), handler(&TForm1::FormCreate));
    published_.Method(QStringLiteral("BitBtn1Click"), handler(&TForm1::BitBtn1Click));
    published_.Method(QStringLiteral("RadioButton1Click"), handler(&TForm1::RadioButton1Click));
    published_.Method(QStringLiteral("RadioButton2Click"), handler(&TForm1::RadioButton2Click));
    published_.Method(QStringLiteral("BitBtn2Click"), handler(&TForm1::BitBtn2Click));
    published_.Method(QStringLiteral("BitBtn3Click"), handler(&TForm1::BitBtn3Click));
    published_.Method(QStringLiteral("BitBtn18Click"), handler(&TForm1::BitBtn18Click));
    published_.Method(QStringLiteral("BitBtn19Click"), handler(&TForm1::BitBtn19Click));
    published_.Method(QStringLiteral("Image3Click"), handler(&TForm1::Image3Click));
    published_.Method(QStringLiteral("Image4Click"), handler(&TForm1::Image4Click));
    published_.Method(QStringLiteral("Image18Click"), handler(&TForm1::Image18Click));
    published_.Method(QStringLiteral("Label8Click"), handler(&TForm1::Label8Click));
    auto drawCell = [this](void (TForm1::*method)(TObject*, const TRect&, int, TColumn*, TGridDrawState)) {
        return TDrawColumnCellEvent([this, method](TObject* Sender, const TRect& Rect, int DataCol, TColumn* Column,
                                                   TGridDrawState State) {
            (this->*method)(Sender, Rect, DataCol, Column, State);
        });
    };
    published_.Method(QStringLiteral("DBGrid1DrawColumnCell"), drawCell(&TForm1::DBGrid1DrawColumnCell));
    published_.Method(QStringLiteral("DBGrid2DrawColumnCell"), drawCell(&TForm1::DBGrid2DrawColumnCell));
}

// Hides the result controls that the layout leaves shown.
void TForm1::FormCreate(TObject*) {
    DBaall->SetVisible(false);
    DBMaall1->SetVisible(false);
    DBMaall2->SetVisible(false);
    DBMaall3->SetVisible(false);
    DBGrid1->SetVisible(false);
    Panel8->SetVisible(false);
}

// The search: the phrase with "%" on both sides, quoted, in the questions or
// the answers; then, whenever the search data set holds no entry, the
// no-match box and the way back to browsing.
void TForm1::BitBtn1Click(TObject*) {
    if (Edit1->Text().isEmpty()) {
        MessageDlg(kEnterPhrase, mtInformation, {mbOK}, 0);
        return;
    }
    if (RadioButton1->Checked())
        Search(kQuestionsHead);
    else if (RadioButton2->Checked())
        Search(kAnswersHead);

    if (Data->ADOQuery1->RecordCount() == 0) {
        MessageDlg(kNothingFound, mtInformation, {mbOK}, 0);
        BitBtn3->SetVisible(false);
        Data->ADOQuery1->SQL->Clear();
        Data->ADOQuery1->SetActive(false);
        Edit1->SetText(kSearchPrompt);
        DBMemo1->SetVisible(true);
        DBMemo2->SetVisible(true);
        DBMemo3->SetVisible(true);
        DBText1->SetVisible(true);
        DBGrid2->SetVisible(true);
        DBGrid1->SetVisible(false);
        DBaall->SetVisible(false);
        Label10->SetVisible(false);
        Label12->SetVisible(false);
        Label11->SetVisible(false);
    }
}

void TForm1::Search(const QString& head) {
    Data->ADOQuery1->SQL->Clear();
    Data->ADOQuery1->SetActive(false);
    const QString statement = head + QuotedStr(QStringLiteral("%") + Edit1->Text() + QStringLiteral("%"));
    Data->ADOQuery1->SQL->Add(statement);
    Data->ADOQuery1->SetActive(true);
    DBMaall1->SetVisible(true);
    DBMaall2->SetVisible(true);
    DBMaall3->SetVisible(true);
    DBaall->SetVisible(true);
    DBGrid1->SetVisible(true);
    BitBtn3->SetVisible(true);
    Label10->SetVisible(true);
    Label12->SetVisible(true);
    Label11->SetVisible(true);
    DBMemo1->SetVisible(false);
    DBMemo2->SetVisible(false);
    DBMemo3->SetVisible(false);
    DBText1->SetVisible(false);
    DBGrid2->SetVisible(false);
    Label11->SetCaption(IntToStr(Data->ADOQuery1->RecordCount()));
    Panel8->SetVisible(true);
}

// Either choice makes the search and cancel buttons usable, for good.
void TForm1::RadioButton1Click(TObject*) {
    BitBtn1->SetEnabled(true);
    BitBtn2->SetEnabled(true);
}

void TForm1::RadioButton2Click(TObject*) {
    BitBtn1->SetEnabled(true);
    BitBtn2->SetEnabled(true);
}

// The cancel: clears the choice and brings the browsing view to the front;
// the search data set and the covered result controls stay as they are.
void TForm1::BitBtn2Click(TObject*) {
    RadioButton1->SetChecked(false);
    RadioButton2->SetChecked(false);
    BitBtn3->SetVisible(false);
    Edit1->SetText(kSearchPrompt);
    DBMemo1->SetVisible(true);
    DBMemo2->SetVisible(true);
    DBMemo3->SetVisible(true);
    DBGrid2->SetVisible(true);
    DBText1->SetVisible(true);
    Label10->SetVisible(false);
    Label12->SetVisible(false);
    Label11->SetVisible(false);
    DBaall->SetVisible(false);
}

// The print button previews the matches as the report, one page each; it
// returns when the preview window closes or the program is ending.
void TForm1::BitBtn3Click(TObject*) { Form3->QuickRep1->Preview(); }

void TForm1::BitBtn18Click(TObject*) { Data->ADOQuery1->Next(); }

void TForm1::BitBtn19Click(TObject*) { Data->ADOQuery1->Prior(); }

// Each list paints its data cells by the row colour rule, reading the record
// number of the entry shown in the row from its own data set.
void TForm1::DBGrid1DrawColumnCell(TObject*, const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) {
    const TRowColours c = RowColourRule(DBGrid1->DataSource()->DataSet()->RecNo(), State & gdSelected);
    DBGrid1->Canvas()->Font.SetColor(c.Text);
    DBGrid1->Canvas()->Brush.Color = c.Background;
    DBGrid1->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

void TForm1::DBGrid2DrawColumnCell(TObject*, const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) {
    const TRowColours c = RowColourRule(DBGrid2->DataSource()->DataSet()->RecNo(), State & gdSelected);
    DBGrid2->Canvas()->Font.SetColor(c.Text);
    DBGrid2->Canvas()->Brush.Color = c.Background;
    DBGrid2->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

// The close picture button ends the program; the main form's Close terminates.
void TForm1::Image3Click(TObject*) { Close(); }

// The minimise picture button minimises the main window only.
void TForm1::Image4Click(TObject*) { SetWindowState(wsMinimized); }

// The web links hand the address, without scheme, to the shell's open.
void TForm1::Image18Click(TObject*) {
    ShellExecuteA(Application->Handle(), "open", kMessagePage.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::Label8Click(TObject*) {
    ShellExecuteA(Application->Handle(), "open", kSiteAddress.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}
