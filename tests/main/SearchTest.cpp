#include "MainFixture.h"

#include <QClipboard>
#include <QLineEdit>

#include <cstring>

namespace {
const QString kEnterPhrase = QStringLiteral("لطفا عبارت مورد جستجو را وارد کنيد");
const QString kNothingFound = QStringLiteral("کاربر گرامي موردي يافت نشد");
const QString kSearchPrompt = QStringLiteral("جستجو...");
const QString kClosed = QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset.");

const QStringList kShared = {"Image1", "Image3", "Image4", "Image18", "Label8", "Label13", "Edit1", "GroupBox1",
                             "RadioButton1", "RadioButton2", "BitBtn1", "BitBtn2"};
const QStringList kBrowsing = {"DBText1", "DBMemo1", "DBMemo2", "DBMemo3", "DBGrid2"};
const QStringList kResult = {"DBaall", "Label10", "Label11", "Label12", "BitBtn3", "DBMaall1", "DBMaall2",
                             "DBMaall3", "DBGrid1", "Panel8", "BitBtn18", "BitBtn19"};
const QStringList kCoveredAfterNoMatch = {"DBMaall1", "DBMaall2", "DBMaall3", "Panel8", "BitBtn18", "BitBtn19"};

QStringList Union(std::initializer_list<QStringList> lists) {
    QStringList all;
    for (const auto& l : lists) all += l;
    all.sort();
    return all;
}
}  // namespace

TEST_F(MainWindowTest, TheSearchStatementIsTheHeadAndTheQuotedPatternByteForByte) {
    struct Case {
        QString phrase;
        QString pattern;
    };
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("'%abc%'")},
        {QStringLiteral("it's"), QStringLiteral("'%it''s%'")},
        {QStringLiteral("50%"), QStringLiteral("'%50%%'")},
        {QStringLiteral(" "), QStringLiteral("'% %'")},
        {QStringLiteral("نماز مسافر"), QStringLiteral("'%نماز مسافر%'")},
    };
    // The statement as the search ran it: a search without match empties the
    // list once its box has been shown.
    QString ran;
    dialogs.onShow = [&](const TMessageBoxRequest&) { ran = Data->ADOQuery1->CommandText(); };
    auto statement = [&] { return Data->ADOQuery1->SQL->Count() ? Data->ADOQuery1->CommandText() : ran; };
    for (const Case& c : cases) {
        SearchFor(c.phrase, Form1->RadioButton1);
        EXPECT_EQ(statement(),
                  QStringLiteral("SELECT * FROM  Table1 where porsesh like ") + c.pattern + QStringLiteral("\r\n"));
        SearchFor(c.phrase, Form1->RadioButton2);
        EXPECT_EQ(statement(),
                  QStringLiteral("SELECT * FROM  Table1 where pasokh like ") + c.pattern + QStringLiteral("\r\n"));
    }
}

TEST_F(MainWindowTest, TheTextsHoldArabicYehAndKeheh) {
    // The texts as the window shows them: both boxes and the phrase box.
    Click(Form1->RadioButton1);
    Click(Form1->BitBtn1);
    SearchFor(QStringLiteral("هيچ چيز"), Form1->RadioButton1);
    ASSERT_EQ(dialogs.Texts(), (std::vector<QString>{kEnterPhrase, kNothingFound}));
    for (const QString& text : dialogs.Texts()) {
        EXPECT_FALSE(text.contains(QChar(0x06CC))) << "no Persian yeh";
        EXPECT_FALSE(text.contains(QChar(0x0643))) << "no Arabic kaf";
        EXPECT_TRUE(text.contains(QChar(0x064A)));
        EXPECT_TRUE(text.contains(QChar(0x06A9)));
    }
    EXPECT_EQ(Form1->Edit1->Text(), kSearchPrompt);
    EXPECT_EQ(Form1->Edit1->Text().size(), 8);
    EXPECT_TRUE(Form1->Edit1->Text().endsWith(QStringLiteral("...")));
}

TEST_F(MainWindowTest, ASearchWithMatchesShowsTheResultViewWithTheirNumber) {
    SearchFor(QStringLiteral("نماز"), Form1->RadioButton1);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(ShownControls(), Union({kShared, kResult}));
    EXPECT_EQ(Form1->Label11->Caption(), QStringLiteral("1"));
    EXPECT_EQ(Form1->Edit1->Text(), QStringLiteral("نماز"));
    EXPECT_EQ(Data->ADOQuery1->RecNo(), 1);
    EXPECT_EQ(Form1->DBaall->GetLabelText(), QStringLiteral("نماز مسافر"));
    EXPECT_EQ(Form1->DBMaall2->Text(), QStringLiteral("نماز مسافر شكسته است."));

    // A second search while the result view is up replaces the matches and the count.
    SearchFor(QStringLiteral("است"), Form1->RadioButton2);
    EXPECT_EQ(Form1->Label11->Caption(), QStringLiteral("3"));
    EXPECT_EQ(Data->ADOQuery1->RecordCount(), 3);
}

TEST_F(MainWindowTest, ASearchWithoutMatchOverTheResultViewGoesBackToBrowsing) {
    SearchFor(QStringLiteral("نماز"), Form1->RadioButton1);
    QStringList shownWhileBoxUp;
    QString countWhileBoxUp;
    dialogs.onShow = [&](const TMessageBoxRequest&) {
        shownWhileBoxUp = ShownControls();
        countWhileBoxUp = Form1->Label11->Caption();
    };
    SearchFor(QStringLiteral("هيچ چيز"), Form1->RadioButton1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const TMessageBoxRequest& box = dialogs.shown[0];
    EXPECT_EQ(box.text, kNothingFound);
    EXPECT_EQ(box.caption, QStringLiteral("Information"));
    EXPECT_EQ(box.icon, TMessageBoxIcon::Information);
    EXPECT_EQ(box.buttons, std::vector<TMsgDlgBtn>{mbOK});
    EXPECT_EQ(box.defaultButton, mbOK);
    EXPECT_EQ(box.cancelButton, mbOK);
    EXPECT_FALSE(box.rightToLeft);
    EXPECT_EQ(shownWhileBoxUp, Union({kShared, kResult})) << "the result view, with the count 0";
    EXPECT_EQ(countWhileBoxUp, QStringLiteral("0"));

    EXPECT_EQ(ShownControls(), Union({kShared, kBrowsing, kCoveredAfterNoMatch}));
    EXPECT_EQ(Form1->Edit1->Text(), kSearchPrompt);
    EXPECT_FALSE(Data->ADOQuery1->Active());
    EXPECT_EQ(Data->ADOQuery1->SQL->Count(), 0);
    EXPECT_TRUE(Form1->RadioButton1->Checked()) << "the choice stays";
    EXPECT_EQ(Form1->Label11->Caption(), QStringLiteral("0"));

    // Clicking the search button again searches for the text in the phrase box.
    dialogs.shown.clear();
    Click(Form1->BitBtn1);
    EXPECT_EQ(Data->ADOQuery1->SQL->Count(), 0);
    EXPECT_EQ(dialogs.Texts(), std::vector<QString>{kNothingFound});
}

TEST_F(MainWindowTest, AnEmptyPhraseIsReportedAndChangesNothing) {
    Click(Form1->RadioButton2);
    const QString before = Data->ADOQuery1->CommandText();
    Click(Form1->BitBtn1);
    ASSERT_EQ(dialogs.Texts(), std::vector<QString>{kEnterPhrase});
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Information"));
    EXPECT_EQ(Data->ADOQuery1->CommandText(), before);
    EXPECT_TRUE(Data->ADOQuery1->Active());
    EXPECT_EQ(ShownControls(), Union({kShared, kBrowsing}));
}

TEST_F(MainWindowTest, PatternCharactersActAndPersianLettersMatchTheArabicOnes) {
    struct Case {
        QString phrase;
        TRadioButton* RadioButtonFor;
        QString count;
    };
    const Case cases[] = {
        {QStringLiteral("it's"), Form1->RadioButton1, QStringLiteral("1")},
        {QStringLiteral("50%"), Form1->RadioButton1, QStringLiteral("1")},
        {QStringLiteral(" "), Form1->RadioButton1, QStringLiteral("6")},
        {QStringLiteral("نم_ز"), Form1->RadioButton1, QStringLiteral("1")},
        {QStringLiteral("a_b"), Form1->RadioButton1, QStringLiteral("1")},
        // Persian yeh and keheh typed on a standard keyboard find the Arabic yeh and kaf.
        {QStringLiteral("چیست"), Form1->RadioButton1, QStringLiteral("2")},
        {QStringLiteral("شکسته"), Form1->RadioButton2, QStringLiteral("1")},
        {QStringLiteral("می‌گیرد"), Form1->RadioButton1, QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SearchFor(c.phrase, c.RadioButtonFor);
        EXPECT_TRUE(dialogs.shown.empty()) << c.phrase.toStdString();
        EXPECT_EQ(Form1->Label11->Caption(), c.count) << c.phrase.toStdString();
    }
    SearchFor(QStringLiteral("it's"), Form1->RadioButton1);
    EXPECT_EQ(Form1->DBaall->GetLabelText(), QStringLiteral("it's"));
}

TEST_F(MainWindowTest, ALetterFindsItsPrecomposedAndDecomposedSpellingsAndDigitsTheirOtherScripts) {
    // Two more entries: one stored with the letter yeh with hamza (U+0626) and
    // Persian digits, one with yeh followed by hamza above (U+0654) and ASCII digits.
    ExecSql(FilePath(), "INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES"
                        " ('مسئله', 'این مسئله چيست؟', 'سال ۱۳۵۰', ''),"
                        " ('مسئله', 'مسي' || char(1620) || 'له دوم', 'سال 1350', '');");
    struct Case {
        QString phrase;
        TRadioButton* RadioButtonFor;
        QString count;
    };
    const Case cases[] = {
        {QString::fromUtf8("مسئله"), Form1->RadioButton1, QStringLiteral("2")},
        {QString::fromUtf8("مسي\u0654له"), Form1->RadioButton1, QStringLiteral("2")},
        {QString::fromUtf8("مسیله"), Form1->RadioButton1, QStringLiteral("2")},
        {QString::fromUtf8("۵۰"), Form1->RadioButton2, QStringLiteral("2")},
        {QStringLiteral("50"), Form1->RadioButton2, QStringLiteral("2")},
    };
    for (const Case& c : cases) {
        SearchFor(c.phrase, c.RadioButtonFor);
        EXPECT_TRUE(dialogs.shown.empty()) << c.phrase.toStdString();
        EXPECT_EQ(Form1->Label11->Caption(), c.count) << c.phrase.toStdString();
    }

    // A phrase pasted with a NUL in it is searched without it.
    Form1->Edit1->SetText(QString());
    QApplication::clipboard()->setText(QString::fromUtf8("مس\0ئله", int(std::strlen("مس") + 1 + std::strlen("ئله"))));
    Form1->Edit1->LineEdit()->paste();
    Click(Form1->RadioButton1);
    Click(Form1->BitBtn1);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Form1->Label11->Caption(), QStringLiteral("2"));
}

TEST_F(MainWindowTest, WithoutAChoiceTheOutcomeFollowsTheSearchDataSet) {
    // Open with entries (the design-time statement): nothing happens.
    Click(Form1->RadioButton1);
    Click(Form1->BitBtn2);
    ASSERT_FALSE(Form1->RadioButton1->Checked());
    const QString before = Data->ADOQuery1->CommandText();
    Click(Form1->BitBtn1);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Data->ADOQuery1->CommandText(), before);
    EXPECT_EQ(Form1->Edit1->Text(), kSearchPrompt);

    // Closed, after a search without match: the error, and nothing changes.
    SearchFor(QStringLiteral("هيچ چيز"), Form1->RadioButton1);
    Click(Form1->BitBtn2);
    dialogs.shown.clear();
    const QStringList shown = ShownControls();
    Click(Form1->BitBtn1);
    ASSERT_EQ(dialogs.Texts(), std::vector<QString>{kClosed});
    EXPECT_EQ(dialogs.shown[0].kind, TMessageBoxKind::ApplicationError);
    EXPECT_EQ(dialogs.shown[0].icon, TMessageBoxIcon::Stop);
    EXPECT_EQ(ShownControls(), shown);
}

class EmptyCollectionTest : public MainWindowTest {
protected:
    void SetUp() override {
        schema_ =
            "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);"
            "CREATE VIEW Query1 AS SELECT * FROM Table1;";
        MainWindowTest::SetUp();
    }
};

TEST_F(EmptyCollectionTest, WithoutAChoiceAnOpenEmptySearchDataSetIsClosedWithTheNoMatchBox) {
    Click(Form1->RadioButton2);
    Click(Form1->BitBtn2);
    Click(Form1->BitBtn1);
    EXPECT_EQ(dialogs.Texts(), std::vector<QString>{kNothingFound});
    EXPECT_FALSE(Data->ADOQuery1->Active());
    EXPECT_EQ(Data->ADOQuery1->SQL->Count(), 0);
    EXPECT_EQ(ShownControls(), Union({kShared, kBrowsing})) << "no search ran: the result controls stay hidden";
}

class NoCollectionTest : public MainWindowTest {
protected:
    void SetUp() override {
        makeCollection_ = false;
        MainWindowTest::SetUp();
    }
};

TEST_F(NoCollectionTest, StartsAfterThreeBoxesAndASearchFailsOnceKeepingTheView) {
    const QString missing = QStringLiteral("Could not find file '") + FilePath() + QStringLiteral("'.");
    EXPECT_EQ(dialogs.Texts(), (std::vector<QString>{missing, missing, missing}));
    EXPECT_EQ(ShownControls(), Union({kShared, kBrowsing}));
    dialogs.shown.clear();
    SearchFor(QStringLiteral("نماز"), Form1->RadioButton1);
    EXPECT_EQ(dialogs.Texts(), std::vector<QString>{missing});
    EXPECT_EQ(ShownControls(), Union({kShared, kBrowsing}));
    EXPECT_EQ(Data->ADOQuery1->SQL->Count(), 1) << "the list holds the new statement";
    EXPECT_FALSE(QFile::exists(FilePath()));
}

TEST_F(MainWindowTest, AFailedOpeningShowsTheErrorOnceAndKeepsTheView) {
    SearchFor(QStringLiteral("نماز"), Form1->RadioButton1);
    ExecSql(FilePath(), "DROP VIEW Query1; DROP TABLE Table1;");
    const QStringList shown = ShownControls();
    SearchFor(QStringLiteral("روزه"), Form1->RadioButton1);
    EXPECT_EQ(dialogs.Texts(), std::vector<QString>{QStringLiteral(
                                   "Cannot find the input table or query 'Table1'. Make sure it exists and that its "
                                   "name is spelled correctly.")});
    EXPECT_EQ(ShownControls(), shown);
    EXPECT_EQ(Form1->Label11->Caption(), QStringLiteral("1")) << "the count label keeps the earlier count";
    EXPECT_FALSE(Data->ADOQuery1->Active());
    EXPECT_TRUE(Form1->DBMaall1->Text().isEmpty()) << "the result view shows empty controls";
}

TEST_F(MainWindowTest, EnterInThePhraseBoxRunsTheCancelOnlyAfterAChoice) {
    Type(Form1->Edit1, QStringLiteral("abc"));
    Key(Form1->Edit1, Qt::Key_Return);
    EXPECT_EQ(Form1->Edit1->Text(), QStringLiteral("abc")) << "before any choice Enter does nothing";
    EXPECT_TRUE(dialogs.shown.empty());

    Click(Form1->RadioButton1);
    Form1->Edit1->SetFocus();
    Key(Form1->Edit1, Qt::Key_Return);
    EXPECT_EQ(Form1->Edit1->Text(), kSearchPrompt);
    EXPECT_FALSE(Form1->RadioButton1->Checked());
    EXPECT_TRUE(Form1->BitBtn1->Enabled());
    EXPECT_TRUE(Form1->BitBtn2->Enabled());
    EXPECT_TRUE(dialogs.shown.empty()) << "Enter never starts the search";

    // Enter with Ctrl held does not press the default button.
    Click(Form1->RadioButton2);
    Form1->Edit1->SetText(QStringLiteral("x"));
    Form1->Edit1->SetFocus();
    Key(Form1->Edit1, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(Form1->RadioButton2->Checked());
}

TEST_F(MainWindowTest, ACancelAfterMatchesLeavesTheSearchDataSetAndASecondCancelChangesNothing) {
    SearchFor(QStringLiteral("است"), Form1->RadioButton2);
    Click(Form1->BitBtn18);
    Click(Form1->BitBtn2);
    const QStringList covered = {"DBMaall1", "DBMaall2", "DBMaall3", "DBGrid1", "Panel8", "BitBtn18", "BitBtn19"};
    EXPECT_EQ(ShownControls(), Union({kShared, kBrowsing, covered}));
    EXPECT_TRUE(Data->ADOQuery1->Active());
    EXPECT_EQ(Data->ADOQuery1->RecNo(), 2);
    EXPECT_EQ(Form1->Label11->Caption(), QStringLiteral("3"));
    EXPECT_EQ(Data->ADOaall->RecNo(), 1);

    Click(Form1->BitBtn2);
    EXPECT_EQ(ShownControls(), Union({kShared, kBrowsing, covered}));
    EXPECT_EQ(Form1->Edit1->Text(), kSearchPrompt);
    EXPECT_EQ(Data->ADOQuery1->RecNo(), 2);
}

TEST_F(MainWindowTest, NextAndPreviousStepStopAtTheEndsAndStoreAPendingChangeFirst) {
    SearchFor(QStringLiteral("است"), Form1->RadioButton2);
    ASSERT_EQ(Data->ADOQuery1->RecordCount(), 3);
    Click(Form1->BitBtn19);
    EXPECT_EQ(Data->ADOQuery1->RecNo(), 1) << "previous on the first match stays";

    Data->ADOQuery1->Edit();
    Data->ADOQuery1->FieldByName(QStringLiteral("pasokh"))->SetAsString(QStringLiteral("پاسخ ويرايش شده است"));
    const QString id = Data->ADOQuery1->FieldByName(QStringLiteral("id"))->AsString();
    Click(Form1->BitBtn18);
    EXPECT_EQ(Data->ADOQuery1->State(), dsBrowse);
    EXPECT_EQ(Data->ADOQuery1->RecNo(), 2);
    EXPECT_EQ(QueryText(FilePath(), "SELECT pasokh FROM Table1 WHERE id = " + id.toStdString()),
              QStringLiteral("پاسخ ويرايش شده است"));
    EXPECT_EQ(Form1->DBaall->GetLabelText(), Data->ADOQuery1->FieldByName(QStringLiteral("kholase"))->AsString());

    Click(Form1->BitBtn18);
    Click(Form1->BitBtn18);
    Click(Form1->BitBtn18);
    EXPECT_EQ(Data->ADOQuery1->RecNo(), 3) << "next on the last match stays";
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Data->ADOaall->RecNo(), 1) << "only the search data set moves";
}

TEST_F(MainWindowTest, TheCoveredNextButtonReachedWithTabFailsOnTheClosedDataSet) {
    SearchFor(QStringLiteral("هيچ چيز"), Form1->RadioButton1);
    dialogs.shown.clear();
    Form1->Edit1->SetFocus();
    for (int i = 0; i < 10 && Form1->ActiveControl() != Form1->BitBtn18; ++i) Key(Form1->ActiveControl(), Qt::Key_Tab);
    ASSERT_EQ(Form1->ActiveControl(), Form1->BitBtn18);
    Key(Form1->BitBtn18, Qt::Key_Space);
    EXPECT_EQ(dialogs.Texts(), std::vector<QString>{kClosed});
}

TEST_F(MainWindowTest, WhileTheBrowsingDataSetInsertsASearchShowsTheCountButNoEntry) {
    Data->ADOaall->Insert();
    SearchFor(QStringLiteral("است"), Form1->RadioButton2);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Form1->Label11->Caption(), QStringLiteral("3"));
    EXPECT_EQ(Data->ADOQuery1->RecNo(), -1);
    EXPECT_TRUE(Form1->DBaall->GetLabelText().isEmpty());
    EXPECT_TRUE(Form1->DBMaall1->Text().isEmpty());
    EXPECT_TRUE(Form1->DBMaall2->Text().isEmpty());
}

TEST_F(MainWindowTest, ChoicesEnableTheButtonsOnceAndForAll) {
    int clicks = 0;
    Form1->RadioButton1->OnClick = [&](TObject* s) {
        ++clicks;
        Form1->RadioButton1Click(s);
    };
    Click(Form1->RadioButton1);
    Click(Form1->RadioButton1);
    EXPECT_EQ(clicks, 1) << "clicking the choice that is on fires nothing";
    EXPECT_TRUE(Form1->BitBtn1->Enabled());
    EXPECT_TRUE(Form1->BitBtn2->Enabled());
    Click(Form1->RadioButton2);
    EXPECT_FALSE(Form1->RadioButton1->Checked());
    EXPECT_EQ(clicks, 1) << "turning off fires nothing";
    Click(Form1->BitBtn2);
    EXPECT_FALSE(Form1->RadioButton2->Checked());
    EXPECT_TRUE(Form1->BitBtn1->Enabled());
    EXPECT_TRUE(Form1->BitBtn2->Enabled());
}
