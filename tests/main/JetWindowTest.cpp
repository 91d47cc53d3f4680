// The window on a Jet collection as a user sees it: the same entries, counts,
// steps and report pages as on the same entries in an SQLite collection, for
// Jet 4 and Jet 3; an edit refused once a key press, the file unchanged.
#include "MainFixture.h"

#include "JetTwin.h"
#include "PageImage.h"
#include "report/QRPreview.h"
#include "report/QuickRpt.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

const QString kReadOnly = QStringLiteral("Cannot update. Database or object is read-only.");

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class JetWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        makeCollection_ = false;
        home_ = QDir::currentPath();
        ASSERT_TRUE(dir_.isValid());
        jetwriter::writeFile(jetfixtures::make(fixture_), FilePath().toStdString());
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        QDir::setCurrent(home_);
    }
    // The program started again on another collection file.
    void RestartOn(const std::function<void(const QString&)>& write) {
        MainWindowTest::TearDown();
        dialogs.shown.clear();
        QFile::remove(FilePath());
        write(FilePath());
        MainWindowTest::SetUp();
    }

    // What the user sees of the collection: every entry of the browsing list
    // with its texts, the first entry's boxes, and for each search its count,
    // each match as stepping shows it, the report's pages, and the boxes.
    QStringList Seen() {
        QStringList seen;
        seen << QStringLiteral("boxes at start: ") + Boxes();
        TDataSet* browsing = Data->ADOaall;
        seen << QStringLiteral("browsing: %1").arg(browsing->Active() ? browsing->RecordCount() : -1);
        seen << Form1->DBText1->GetLabelText() + QLatin1Char('|') + Form1->DBMemo1->Text() + QLatin1Char('|') +
                    Form1->DBMemo2->Text() + QLatin1Char('|') + Form1->DBMemo3->Text();
        for (browsing->First(); !browsing->Eof(); browsing->Next()) {
            QStringList texts;
            for (const char* column : {"kholase", "porsesh", "pasokh", "pavaraghi"})
                texts << browsing->FieldByName(QString::fromLatin1(column))->AsString();
            seen << texts.join(QLatin1Char('|'));
        }
        browsing->First();
        const struct {
            const char* phrase;
            TRadioButton* choice;
        } searches[] = {{"نماز", Form1->RadioButton1}, {"است", Form1->RadioButton2},
                        {"ي", Form1->RadioButton1},    {"qasr", Form1->RadioButton1},
                        {"%", Form1->RadioButton2},    {"هيچ‌جا", Form1->RadioButton2}};
        for (const auto& s : searches) {
            dialogs.shown.clear();
            SearchFor(QString::fromUtf8(s.phrase), s.choice);
            seen << QStringLiteral("search %1: count %2, boxes %3")
                        .arg(QString::fromUtf8(s.phrase), Form1->Label11->Caption())
                        .arg(Boxes());
            TDataSet* found = Data->ADOQuery1;
            if (!found->Active()) continue;
            // Stepping with the next button through every match.
            for (int i = 0; i < found->RecordCount(); ++i) {
                seen << Form1->DBaall->GetLabelText() + QLatin1Char('|') + Form1->DBMaall1->Text() +
                            QLatin1Char('|') + Form1->DBMaall2->Text() + QLatin1Char('|') + Form1->DBMaall3->Text();
                Click(Form1->BitBtn18);
            }
            seen << ReportPages();
        }
        return seen;
    }

    QString Boxes() const {
        const std::vector<QString> texts = dialogs.Texts();
        return QStringList(texts.begin(), texts.end()).join(QLatin1String(" / "));
    }

    // The report's pages, each as a digest of its drawing.
    QStringList ReportPages() {
        QStringList pages;
        TQuickRep* report = Form3->QuickRep1;
        report->OnPreviewBuilt = [&](TQRPreviewWindow* w) {
            for (int i = 0; i < w->Store()->PageCount(); ++i) {
                const QImage image = RenderPageImage(*w->Store(), i);
                pages << QStringLiteral("page %1: %2").arg(i + 1).arg(QString::fromLatin1(
                             QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(image.constBits()),
                                                                 image.sizeInBytes()),
                                                      QCryptographicHash::Sha1)
                                 .toHex()));
            }
            w->close();
        };
        Click(Form1->BitBtn3);
        report->OnPreviewBuilt = nullptr;
        return pages;
    }

    std::string fixture_ = "query1-table";
    QString home_;
};

class Jet3WindowTest : public JetWindowTest {
protected:
    void SetUp() override {
        fixture_ = "query1-table-jet3";
        JetWindowTest::SetUp();
    }
};

void ExpectTheSameAsInSqlite(JetWindowTest& test, const std::string& fixture,
                             const std::function<QStringList()>& seen,
                             const std::function<void(const std::function<void(const QString&)>&)>& restart) {
    const QStringList onJet = seen();
    restart([&](const QString& path) { jettwin::Write(jetfixtures::make(fixture), path); });
    const QStringList onSqlite = seen();
    ASSERT_GT(onJet.size(), 20);
    EXPECT_EQ(onJet.size(), onSqlite.size());
    for (qsizetype i = 0; i < std::min(onJet.size(), onSqlite.size()); ++i)
        EXPECT_EQ(onJet[i].toStdString(), onSqlite[i].toStdString()) << "line " << i;
    (void)test;
}

}  // namespace

TEST_F(JetWindowTest, AJet4CollectionShowsWhatTheSameEntriesInSqliteShow) {
    ExpectTheSameAsInSqlite(*this, fixture_, [this] { return Seen(); },
                            [this](const auto& write) { RestartOn(write); });
}

TEST_F(Jet3WindowTest, AJet3CollectionShowsWhatTheSameEntriesInSqliteShow) {
    ExpectTheSameAsInSqlite(*this, fixture_, [this] { return Seen(); },
                            [this](const auto& write) { RestartOn(write); });
}

TEST_F(JetWindowTest, AnEditIsRefusedOnceAKeyPressAndTheFileStaysByteForByte) {
    const QByteArray before = FileBytes(FilePath());
    QApplication::setActiveWindow(Form1->Handle());
    TDBGrid* list = Form1->DBGrid2;
    const TRect cell = list->CellRect(0, 1);
    QTest::mouseClick(list->Handle(), Qt::LeftButton, {},
                      QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    QApplication::processEvents();
    const QString title = Data->ADOaall->FieldByName(QStringLiteral("kholase"))->AsString();
    Type(list, QStringLiteral("x"));
    ASSERT_EQ(Data->ADOaall->State(), dsEdit) << "the edit starts as on any collection";
    for (int press = 1; press <= 2; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QApplication::processEvents();
        EXPECT_EQ(dialogs.Texts(), std::vector<QString>(std::size_t(press), kReadOnly)) << "press " << press;
        EXPECT_EQ(Data->ADOaall->State(), dsEdit) << "the change stays pending";
        EXPECT_EQ(Data->ADOaall->RecNo(), 2) << "the list did not move";
    }
    // Esc drops the change; deleting asks, then is refused.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Data->ADOaall->State(), dsBrowse);
    EXPECT_EQ(Data->ADOaall->FieldByName(QStringLiteral("kholase"))->AsString(), title);
    dialogs.shown.clear();
    dialogs.answer = mrOk;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    QApplication::processEvents();
    dialogs.answer.reset();
    EXPECT_EQ(dialogs.Texts(), (std::vector<QString>{QStringLiteral("Delete record?"), kReadOnly}));
    EXPECT_EQ(Data->ADOaall->RecordCount(), 10);
    TearDown();
    EXPECT_EQ(FileBytes(FilePath()), before);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Tirmovan.mdb")});
    SetUp();
}
