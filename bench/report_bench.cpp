// The report's benchmark, a ratio where lower is better, printed as
// `figure <name> <value> <goal>`:
//   report_page  building the preview of 1,000 matches through the report
//                (the print button's road: the preview window shown and kept
//                up to date, every page built into the page store: page
//                header, frame, logo, labels and the three rich-text boxes
//                laid out and cut to the lines that fit), per page
//                / laying out the same three boxes of the same entries with
//                QTextDocument alone (the question, the answer and the
//                sources, each a document in the box's font, wrapped at the
//                box's width), per entry; both measured in this run, turn
//                about, the median of each taken.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "FailOnBox.h"
#include "gen/Collection.h"
#include "report/QRPreview.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Entry {
    QString question, answer, sources;
};

// The preview of the search data set; returns the milliseconds until every
// page is in the store, the window shown.
double PreviewMs(int* pages) {
    TQuickRep* report = Form3->QuickRep1;
    Clock::time_point end;
    report->OnPreviewBuilt = [&](TQRPreviewWindow* w) {
        end = Clock::now();
        *pages = w->Store()->PageCount();
        if (!w->isVisible()) *pages = -1;
        w->close();
    };
    const auto start = Clock::now();
    report->Preview();
    report->OnPreviewBuilt = nullptr;
    return Ms(start, end);
}

// The three boxes of every entry laid out by QTextDocument: Tahoma 8, 8 and
// 4 points at the boxes' widths (190.76, 189.44 and 189.44 mm), in the same
// units as the report (hundredths of a millimetre), right to left.
double TextDocumentMs(const std::vector<Entry>& entries) {
    auto box = [](const QString& text, int points, qreal width) {
        QTextDocument doc;
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(int(points * 2540.0 / 72.0 + 0.5));
        font.setHintingPreference(QFont::PreferNoHinting);
        doc.setDefaultFont(font);
        QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc.setDefaultTextOption(option);
        doc.setDocumentMargin(0);
        doc.setPlainText(text);
        doc.setTextWidth(width);
        return doc.documentLayout()->documentSize().height();
    };
    qreal total = 0;
    const auto start = Clock::now();
    for (const Entry& e : entries)
        total += box(e.question, 8, 19076.46) + box(e.answer, 8, 18944.17) + box(e.sources, 4, 18944.17);
    const double ms = Ms(start, Clock::now());
    if (total <= 0) std::fprintf(stderr, "# nothing laid out\n");
    return ms;
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetDialogService(new FailOnBox);
    QTemporaryDir tmp;
    const int matches = 1000;
    benchgen::makeCollection(tmp.filePath(QStringLiteral("Tirmovan.mdb")), matches, 11);
    QDir::setCurrent(tmp.path());
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->CreateForm(Data);
    Application->CreateForm(Form3);
    Form1->Show();
    QApplication::processEvents();

    // Every entry matches: 1,000 matches in the search data set.
    TADOQuery* q = Data->ADOQuery1;
    q->Close();
    q->SQL->Clear();
    q->SQL->Add(QStringLiteral("SELECT * FROM  Table1 where porsesh like '%%'"));
    q->Open();
    std::vector<Entry> entries;
    for (q->First(); !q->Eof(); q->Next())
        entries.push_back({q->FieldByName(QStringLiteral("porsesh"))->AsString(),
                           q->FieldByName(QStringLiteral("pasokh"))->AsString(),
                           q->FieldByName(QStringLiteral("pavaraghi"))->AsString()});
    if (int(entries.size()) != matches) {
        std::fprintf(stderr, "# %zu matches instead of %d\n", entries.size(), matches);
        return 1;
    }

    std::vector<double> preview, document;
    for (int i = 0; i < 5; ++i) {
        int pages = 0;
        preview.push_back(PreviewMs(&pages) / matches);
        if (pages != matches) {
            std::fprintf(stderr, "# the preview held %d pages\n", pages);
            return 1;
        }
        document.push_back(TextDocumentMs(entries) / matches);
    }
    // Where the time goes: the same preview with the main window's three
    // result text boxes left behind (they follow every move of the walk and
    // lay their texts out each time), and the walk alone with them following.
    auto boxes = {Form1->DBMaall1, Form1->DBMaall2, Form1->DBMaall3};
    TDataSource* source = Form1->DBMaall1->DataSource();
    std::vector<double> walk, withoutBoxes;
    for (int i = 0; i < 3; ++i) {
        const auto a = Clock::now();
        for (q->First(); !q->Eof(); q->Next()) Application->ProcessMessages();
        walk.push_back(Ms(a, Clock::now()) / matches);
        for (TDBMemo* m : boxes) m->SetDataSource(nullptr);
        int pages = 0;
        withoutBoxes.push_back(PreviewMs(&pages) / matches);
        for (TDBMemo* m : boxes) m->SetDataSource(source);
    }
    std::printf("# report_page: preview build %.3f ms a page, QTextDocument alone %.3f ms an entry; "
                "the walk alone with the main window following %.3f ms an entry; the preview build without the "
                "main window's result text boxes following %.3f ms a page\n",
                Median(preview), Median(document), Median(walk), Median(withoutBoxes));
    std::printf("figure report_page %.2f 1.3\n", Median(preview) / Median(document));
    delete Form3;
    delete Data;
    delete Form1;
    return 0;
}
