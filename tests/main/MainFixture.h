// The three modules built as the program builds them, over a small collection
// in a temporary current folder, with every modal box answered by a script.
#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "forms/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include "Sql.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Shows texts as text in the failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Answers every box with its default button, or with `answer` when set, and
// keeps what it showed.
class ScriptedDialogs : public TDialogService {
public:
    int Execute(const TMessageBoxRequest& request) override {
        shown.push_back(request);
        if (onShow) onShow(request);
        return answer ? *answer : ModalResultOf(request.defaultButton);
    }
    std::vector<QString> Texts() const {
        std::vector<QString> out;
        for (const auto& r : shown) out.push_back(r.text);
        return out;
    }
    std::vector<TMessageBoxRequest> shown;
    std::function<void(const TMessageBoxRequest&)> onShow;
    std::optional<int> answer;
};

// A few entries as old Windows data holds them (Arabic yeh and kaf), one in
// Persian letters, one with an apostrophe and one with "%" and "_".
constexpr const char* kCollection = R"SQL(
CREATE TABLE Table1 (id INTEGER PRIMARY KEY, kholase TEXT, porsesh TEXT, pasokh TEXT, pavaraghi TEXT);
CREATE VIEW Query1 AS SELECT id, kholase, porsesh, pasokh, pavaraghi FROM Table1;
INSERT INTO Table1 (kholase, porsesh, pasokh, pavaraghi) VALUES
 ('نماز مسافر', 'حكم نماز مسافر چيست؟', 'نماز مسافر شكسته است.', 'كتاب اول، ص ۱۲'),
 ('روزه بيمار', 'آيا بيمار بايد روزه بگيرد؟', 'اگر روزه براي او ضرر دارد، نه.', 'كتاب دوم'),
 ('خمس', 'خمس به چه چيزهايي تعلق مي‌گيرد؟', 'به هفت چيز تعلق مي‌گيرد.', ''),
 ('زکات', 'زکات چیست؟', 'زکات حق مال است.', 'کتاب سوم'),
 ('it''s', 'what is it''s meaning?', 'it''s a contraction', 'grammar'),
 ('درصد', 'سود 50% و نرخ a_b چقدر است؟', 'پنجاه درصد است', 'حساب');
)SQL";

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        if (makeCollection_) ExecSql(FilePath(), schema_);
        SetDialogService(&dialogs);
        SetRightToLeftLocale(rightToLeft_);
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Data);
        Application->CreateForm(Form3);
        Form1->Show();
        Form1->SelectFirst();
        QApplication::processEvents();
    }
    void TearDown() override {
        delete Form3;
        Form3 = nullptr;
        delete Data;
        Data = nullptr;
        delete Form1;
        Form1 = nullptr;
        SetDialogService(nullptr);
        SetRightToLeftLocale(std::nullopt);
        QDir::setCurrent(previous_);
        // A test that ended the program leaves no ended application object
        // behind, whose loops would return at once: the next use makes a new one.
        Application->ProcessMessages();
        if (Application->Terminated()) delete static_cast<TApplication*>(Application);
    }

    QString FilePath() const { return dir_.filePath(QStringLiteral("Tirmovan.mdb")); }

    // The user's actions.
    void Click(TWinControl* c) {
        QTest::mouseClick(c->Handle(), Qt::LeftButton, {}, QPoint(c->Width() / 2, c->Height() / 2));
        QApplication::processEvents();
    }
    void Key(TWinControl* c, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(c->Handle(), key, mods);
        QApplication::processEvents();
    }
    void Type(TWinControl* c, const QString& text) {
        // Key events that carry the characters, Persian ones included, as a
        // keyboard layout produces them.
        c->SetFocus();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : c->Handle();
        for (QChar ch : text) {
            // X11 reports a letter of a non-Latin layout with its code point as the key.
            const int key = ch.isLetter() ? QChar::toUpper(ch.unicode()) : ch.unicode();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &release);
        }
        QApplication::processEvents();
    }
    // Types the phrase, makes the choice and clicks the search button.
    void SearchFor(const QString& phrase, TRadioButton* choice) {
        Form1->Edit1->SetText(QString());
        Type(Form1->Edit1, phrase);
        Click(choice);
        Click(Form1->BitBtn1);
    }

    // The names of the controls of the form that are shown.
    QStringList ShownControls() const {
        QStringList names;
        for (int i = 0; i < Form1->ComponentCount(); ++i)
            if (auto* c = dynamic_cast<TControl*>(Form1->Components(i)); c && c->Showing()) names << c->Name();
        names.sort();
        return names;
    }

    ScriptedDialogs dialogs;
    QTemporaryDir dir_;
    QString previous_;
    bool makeCollection_ = true;
    // The reading setting of the user's locale: right to left (Persian) or not.
    bool rightToLeft_ = true;
    std::string schema_ = kCollection;
};

inline QStringList Sorted(QStringList l) {
    l.sort();
    return l;
}
