// A typed phrase, end to end below the window: the input is put into a phrase
// box (an edit box on the offscreen platform) as a paste would, the search
// statement is built from the box's text as the search command builds it (the
// head, then "%" + phrase + "%" quoted) and run on a small collection; it must
// always run, and find exactly the entries whose question the plain reference
// LIKE matches.
#include "FuzzSupport.h"
#include "LikeReference.h"
#include "classes/SysUtils.h"
#include "db/engine/Engine.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const questions[] = {
    "احکام نماز مسافر چیست؟", "مسئله‌ای درباره‌ی خانۀ ما", "مسي\u0654له", "زكات فطريه ۵۰ درصد", "it's 50% off_now",
    "كِتابِ خُدا", "ΛΟΓΟΣ and λογος", "", "'", "%", "a\u200Fb\u061Cc", "سال ١٣٥٠"};

std::unique_ptr<dbengine::Database> db;
TEdit* phraseBox = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString path = QDir(fuzzsupport::folder()).filePath(QStringLiteral("Tirmovan.mdb"));
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &raw) != SQLITE_OK
        || sqlite3_exec(raw, "CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT,"
                             " pavaraghi TEXT)", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO Table1 (porsesh) VALUES (?)", -1, &insert, nullptr);
    for (const char* question : questions) {
        sqlite3_bind_text(insert, 1, question, -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(raw);
    db = dbengine::Database::open(path);

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    (void)Application->Title();  // the application object and its QApplication
    static TForm form(nullptr);
    phraseBox = new TEdit(&form);
    phraseBox->SetParent(&form);
    form.HandleNeeded();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    phraseBox->SetText(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString phrase = phraseBox->Text();
    const QString pattern = QStringLiteral("%") + phrase + QStringLiteral("%");
    const QString statement = QStringLiteral("SELECT * FROM  Table1 where porsesh like ") + QuotedStr(pattern);

    int expected = 0;
    for (const char* question : questions)
        expected += likereference::like(pattern.toStdString(), question);
    try {
        const auto found = db->openQuery(statement);
        if (found->rowCount() != expected) {
            std::fprintf(stderr, "found %d entries, the reference %d\n", found->rowCount(), expected);
            std::abort();
        }
    } catch (const dbengine::EngineError& e) {
        if (pattern.toUtf8().size() > 50000 && e.message() == QLatin1String("LIKE or GLOB pattern too complex"))
            return 0;  // the engine's limit on patterns
        std::fprintf(stderr, "the search failed: %s\n", qPrintable(e.message()));
        std::abort();
    }
    return 0;
}
