// Jet files through the engine: told by their first bytes, read whole by the
// reader process, holding the same values as the same entries in an SQLite
// collection, never written, and a damaged file gives the right rows or a
// clear message, never fewer rows, a crash or a hang.
#include "db/engine/Engine.h"
#include "db/engine/Jet.h"

#include "JetTwin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <random>

using dbengine::Database;
using dbengine::EngineError;
using dbengine::Snapshot;
namespace jet = dbengine::jet;

// Shows texts as text in the failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kReadOnly = QStringLiteral("Cannot update. Database or object is read-only.");

QByteArray Head(const char* text, char version) {
    QByteArray head(0x80, '\0');
    head[1] = 1;
    std::memcpy(head.data() + 4, text, std::strlen(text));
    head[0x14] = version;
    return head;
}

class JetEngine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString WriteFixture(const std::string& name, const QString& file) const {
        jetwriter::writeFile(jetfixtures::make(name), Path(file).toStdString());
        return Path(file);
    }
    static void WriteBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray ReadBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The message the file gives when opened, or "" when it opens.
    static QString OpenFailure(const QString& path) {
        try {
            Database::open(path);
        } catch (const EngineError& e) {
            return e.message();
        }
        return QString();
    }
    // Every value of a table, row by row, with NULL told from empty.
    static QStringList Contents(Snapshot& s) {
        QStringList rows;
        QStringList names;
        for (int c = 0; c < s.columnCount(); ++c) names << s.columnName(c);
        rows << names.join(QLatin1Char('|'));
        for (int r = 0; r < s.rowCount(); ++r) {
            QStringList values;
            for (int c = 0; c < s.columnCount(); ++c)
                values << (s.isNull(r, c) ? QStringLiteral("<NULL>") : s.text(r, c));
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
    // No child process of this one is left, running or ended.
    static bool NoChildLeft() {
        errno = 0;
        return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
    }

    QTemporaryDir dir_;
};

}  // namespace

TEST(JetFormat, TheFirstBytesTellTheFormat) {
    struct Case {
        const char* what;
        QByteArray head;
        jet::Format format;
    } cases[] = {
        {"Jet 3", Head("Standard Jet DB", 0), jet::Format::Jet3},
        {"Jet 4", Head("Standard Jet DB", 1), jet::Format::Jet4},
        {"Access 2007 (ACE)", Head("Standard ACE DB", 2), jet::Format::Other},
        {"a Jet header of an unknown version", Head("Standard Jet DB", 2), jet::Format::Other},
        {"SQLite", QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0'), jet::Format::Other},
        {"all zero", QByteArray(4096, '\0'), jet::Format::Other},
        {"empty", QByteArray(), jet::Format::Other},
        {"cut before the version", Head("Standard Jet DB", 1).left(0x14), jet::Format::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jet::format(c.head.constData(), std::size_t(c.head.size())), c.format) << c.what;
}

TEST_F(JetEngine, AceEmptyAndAllZeroFilesAreNoDatabase) {
    const struct {
        const char* file;
        QByteArray bytes;
    } cases[] = {
        {"ace.mdb", Head("Standard ACE DB", 2) + QByteArray(4096 * 4, '\0')},
        {"empty.mdb", QByteArray()},
        {"zero.mdb", QByteArray(4096 * 4, '\0')},
        {"text.mdb", QByteArray("Standard Jet DB, said a text file\n")},
    };
    for (const auto& c : cases) {
        const QString path = Path(QString::fromLatin1(c.file));
        WriteBytes(path, c.bytes);
        EXPECT_EQ(OpenFailure(path), QStringLiteral("Unrecognized database format '%1'.").arg(path)) << c.file;
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.file;
    }
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(JetEngine, EachFixtureHoldsTheSameValuesAsTheSameEntriesInSqlite) {
    for (const jetfixtures::Named& fixture : jetfixtures::names()) {
        SCOPED_TRACE(fixture.name);
        const jetwriter::Database written = jetfixtures::make(fixture.name);
        const QString jetPath = Path(QString::fromStdString(fixture.name + ".mdb"));
        const QString twinPath = Path(QString::fromStdString(fixture.name + ".sqlite"));
        jetwriter::writeFile(written, jetPath.toStdString());
        jettwin::Write(written, twinPath);
        auto jetDb = Database::open(jetPath);
        auto twin = Database::open(twinPath);
        for (const jetwriter::Table& table : written.tables) {
            const QString name = QString::fromStdString(jetfixtures::utf8(table.name));
            SCOPED_TRACE(name.toStdString());
            auto fromJet = jetDb->openTable(name);
            auto fromTwin = twin->openTable(name);
            const QStringList a = Contents(*fromJet), b = Contents(*fromTwin);
            ASSERT_EQ(a.size(), b.size());
            for (qsizetype r = 0; r < a.size(); ++r) EXPECT_EQ(a[r].toStdString(), b[r].toStdString()) << "row " << r;
            // And through the search statement, with the folding LIKE.
            if (name == QLatin1String("Table1")) {
                for (const char* phrase : {"%نماز%", "%ي%", "%۱۲۸۰%", "%qasr%"}) {
                    const QString sql = QStringLiteral("SELECT * FROM  Table1 where porsesh like '%1'")
                                            .arg(QString::fromUtf8(phrase));
                    EXPECT_EQ(Contents(*jetDb->openQuery(sql)), Contents(*twin->openQuery(sql))) << phrase;
                }
            }
        }
    }
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(JetEngine, EveryStoreIsRefusedAndTheFileStaysByteForByte) {
    const QString path = WriteFixture("query1-table", QStringLiteral("Tirmovan.mdb"));
    const QByteArray before = ReadBytes(path);
    {
        auto db = Database::open(path);
        EXPECT_TRUE(db->readOnly());
        for (const char* table : {"Table1", "Query1"}) {
            auto s = db->openTable(QString::fromLatin1(table));
            ASSERT_TRUE(s->updatable()) << "edits start as on any file, " << table;
            const int title = s->columnIndex(QStringLiteral("kholase"));
            const QString old = s->text(0, title);
            const std::function<void()> stores[] = {
                [&] { s->updateRow(0, {{title, QStringLiteral("changed")}}); },
                [&] { s->insertRow(0, {{title, QStringLiteral("new")}}); },
                [&] { s->deleteRow(0); },
            };
            for (const auto& store : stores) {
                try {
                    store();
                    ADD_FAILURE() << "a store went through on " << table;
                } catch (const EngineError& e) {
                    EXPECT_EQ(e.message(), kReadOnly);
                }
            }
            EXPECT_EQ(s->text(0, title), old);
        }
        // Statements that write are refused too.
        try {
            db->openQuery(QStringLiteral("DELETE FROM Table1"));
            ADD_FAILURE() << "a DELETE went through";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.message(), kReadOnly);
        }
        EXPECT_EQ(db->openTable(QStringLiteral("Table1"))->rowCount(), 10);
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Tirmovan.mdb")});
}

TEST_F(JetEngine, TextThatIsNoUnicodeIsAClearFailureNotQuestionMarks) {
    jetwriter::Database written = jetfixtures::make("query1-table");
    std::get<std::u16string>(written.tables[0].rows[1][1]) += u'\xD800';  // half a surrogate pair
    const QString path = Path(QStringLiteral("half-pair.mdb"));
    jetwriter::writeFile(written, path.toStdString());
    const QString message = OpenFailure(path);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Unrecognized database format '%1'. ").arg(path))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("'kholase' in row 2 of table 'Table1'"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("cannot be converted to Unicode"))) << message.toStdString();
}

// The pages of the file that hold rows of a table: data pages that are no
// long-value pages (those say "LVAL" in their header).
static std::vector<int> DataPages(const QByteArray& file, int pageSize) {
    std::vector<int> pages;
    for (int p = 1; p * pageSize < file.size(); ++p)
        if (file[p * pageSize] == 0x01 && file[p * pageSize + 1] == 0x01 &&
            !file.mid(p * pageSize, 16).contains("LVAL"))
            pages.push_back(p);
    return pages;
}

TEST_F(JetEngine, ALostDataPageIsAFailureNotFewerRows) {
    for (const auto& [fixture, pageSize] : {std::pair<std::string, int>{"query1-table", 4096},
                                            std::pair<std::string, int>{"query1-table-jet3", 2048}}) {
        SCOPED_TRACE(fixture);
        const QString good = WriteFixture(fixture, QString::fromStdString(fixture + ".mdb"));
        const QByteArray original = ReadBytes(good);
        const std::vector<int> pages = DataPages(original, pageSize);
        ASSERT_FALSE(pages.empty());
        // Each data page in turn becomes a page of another owner: its rows
        // are gone from their table. A page of a table the program reads
        // makes the file fail with what is missing; no table loses a row.
        int missing = 0;
        const QString path = Path(QStringLiteral("lost.mdb"));
        for (int page : pages) {
            QByteArray bytes = original;
            bytes.replace(page * pageSize + 4, 4, QByteArray(4, '\x7f'));
            WriteBytes(path, bytes);
            const QString message = OpenFailure(path);
            if (message.isEmpty()) {
                auto db = Database::open(path);
                EXPECT_EQ(db->openTable(QStringLiteral("Table1"))->rowCount(), 10) << "page " << page;
                EXPECT_EQ(db->openTable(QStringLiteral("Query1"))->rowCount(), 10) << "page " << page;
                continue;
            }
            EXPECT_TRUE(message.startsWith(QStringLiteral("Unrecognized database format '%1'. ").arg(path)))
                << message.toStdString();
            if (message.contains(QStringLiteral("rows, but only"))) ++missing;
        }
        EXPECT_GE(missing, 2) << "the pages of Table1 and Query1";
    }
    EXPECT_TRUE(NoChildLeft());
}

// 200 seeded corruptions of a collection: whole pages zeroed, copied over
// others or cut off, page headers and row tables overwritten, bytes changed
// anywhere after the header. Each opens with every row of each table, or
// fails with a message that names the file; none crashes or hangs this
// process or leaves a process or a file behind.
TEST_F(JetEngine, TwoHundredCorruptionsGiveAllTheRowsOrAClearMessage) {
    jet::Budget budget = jet::budget();
    const jet::Budget saved = budget;
    budget.quietMilliseconds = 5000;
    jet::setBudget(budget);
    for (const auto& [fixture, pageSize] : {std::pair<std::string, int>{"query1-table", 4096},
                                            std::pair<std::string, int>{"query1-table-jet3", 2048}}) {
        const QString good = WriteFixture(fixture, QStringLiteral("good.mdb"));
        const QByteArray original = ReadBytes(good);
        const int pages = int(original.size() / pageSize);
        int opened = 0, refused = 0;
        for (int seed = 0; seed < 100; ++seed) {
            std::mt19937 random(unsigned(seed) * 7919u + unsigned(pageSize));
            auto pick = [&](int n) { return int(random() % unsigned(std::max(n, 1))); };
            QByteArray bytes = original;
            const int page = 1 + pick(pages - 1);
            QString what;
            switch (seed % 5) {
            case 0:
                bytes.replace(page * pageSize, pageSize, QByteArray(pageSize, '\0'));
                what = QStringLiteral("page %1 zeroed").arg(page);
                break;
            case 1: {
                const int other = 1 + pick(pages - 1);
                bytes.replace(page * pageSize, pageSize, original.mid(other * pageSize, pageSize));
                what = QStringLiteral("page %1 over page %2").arg(other).arg(page);
                break;
            }
            case 2:
                bytes.truncate(page * pageSize + pick(pageSize));
                what = QStringLiteral("cut at %1").arg(bytes.size());
                break;
            case 3:
                for (int i = 0; i < 8; ++i) bytes[page * pageSize + pick(64)] = char(random());
                what = QStringLiteral("header of page %1").arg(page);
                break;
            default:
                for (int i = 0; i < 32; ++i) bytes[0x80 + pick(int(bytes.size()) - 0x80)] = char(random());
                what = QStringLiteral("32 bytes anywhere");
                break;
            }
            SCOPED_TRACE(fixture + ", seed " + std::to_string(seed) + ": " + what.toStdString());
            const QString path = Path(QStringLiteral("bad.mdb"));
            WriteBytes(path, bytes);
            try {
                auto db = Database::open(path);
                auto good = Database::open(Path(QStringLiteral("good.mdb")));
                for (const char* table : {"Table1", "Query1"}) {
                    // Every row the file says it holds: never fewer.
                    EXPECT_EQ(db->openTable(QString::fromLatin1(table))->rowCount(),
                              good->openTable(QString::fromLatin1(table))->rowCount())
                        << table;
                }
                ++opened;
            } catch (const EngineError& e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unrecognized database format '%1'.").arg(path)))
                    << e.message().toStdString();
                ++refused;
            }
            ASSERT_TRUE(NoChildLeft());
        }
        std::printf("%s: %d opened with every row, %d refused with a message\n", fixture.c_str(), opened, refused);
    }
    jet::setBudget(saved);
    QStringList left = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("bad.mdb"), QStringLiteral("good.mdb")}));
}

TEST_F(JetEngine, TheConverterWritesANewSqliteCollectionAndNeverOverwrites) {
    const QString source = WriteFixture("query1-table", QStringLiteral("Tirmovan.mdb"));
    const QByteArray before = ReadBytes(source);
    const QString converter = QStringLiteral(TIRMOVAN_JET2SQLITE);
    const QString target = Path(QStringLiteral("new.sqlite"));
    auto run = [&](const QString& from, const QString& to) {
        QProcess process;
        process.start(converter, {from, to});
        process.waitForFinished(60000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    ASSERT_EQ(run(source, target), 0);
    auto jetDb = Database::open(source);
    auto converted = Database::open(target);
    EXPECT_FALSE(converted->readOnly());
    for (const char* table : {"Table1", "Query1"})
        EXPECT_EQ(Contents(*converted->openTable(QString::fromLatin1(table))),
                  Contents(*jetDb->openTable(QString::fromLatin1(table))))
            << table;
    // Its key is the file's autonumber column, and it can be changed.
    auto table1 = converted->openTable(QStringLiteral("Table1"));
    EXPECT_TRUE(table1->updatable());
    const QByteArray written = ReadBytes(target);
    EXPECT_EQ(run(source, target), 1) << "an existing file is not written over";
    EXPECT_EQ(ReadBytes(target), written);
    EXPECT_EQ(run(target, Path(QStringLiteral("other.sqlite"))), 1) << "an SQLite file is no Jet file";
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("other.sqlite"))));
    EXPECT_EQ(ReadBytes(source), before);
}
