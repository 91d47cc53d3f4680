// Rebuilding a Jet saved query from its MSysQueries rows.
//
// The rows of one query, by their Attribute:
//    0  the start of the query
//    1  its kind, in Flag: 1 select, 2 make-table, 3 append, 4 update,
//       5 delete, 6 crosstab, 7 data definition, 8 pass-through, 9 union
//       (where no such row is there, a Flag other than 0 of the start row
//       is taken as the kind: some writers put it there)
//    2  a parameter: Name1 its name, Flag its type
//    3  the options, in Flag: 0x01 all columns (*), 0x02 DISTINCT,
//       0x04 WITH OWNERACCESS OPTION, 0x08 DISTINCTROW, 0x10 TOP (Name1 the
//       number), 0x20 TOP … PERCENT
//    4  another database the tables come from
//    5  an input table: Name1 its name, Name2 its alias
//    6  an output column: Expression, Name1 its alias
//    7  a join: Name1 and Name2 the two tables (by alias where they have one),
//       Expression the ON condition, Flag 1 inner, 2 left, 3 right
//    8  WHERE: Expression      9  GROUP BY: Expression (one row a term)
//   10  HAVING: Expression    11  ORDER BY: Expression, Name1 "D" descending
//  255  the end of the query                        (nothing to read)
//
// Expressions are Jet's syntax; they go through a tokenizer and a recursive
// descent parser that writes SQLite text as it recognises each construct, so
// that only what the grammar below knows reaches the statement: names become
// quoted identifiers, literals quoted strings, numbers and dates, and every
// operator is written by this file, fully parenthesised.
#include "JetQuery.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>

namespace dbengine {

namespace {

// Bounds far beyond any query Jet itself can store (its statements are at
// most 64,000 characters long), so that a hostile file costs little.
constexpr int maxRows = 4096;
constexpr qsizetype maxFieldChars = 65536;
constexpr int maxDepth = 128;
constexpr qsizetype maxStatementChars = 1 << 20;
// Levels of operators in one expression (SQLite stops at 1,000 of its own),
// and of parentheses in the statement (SQLite's parser stops at about 90).
constexpr int maxHeight = 300;
constexpr int maxParentheses = 40;

// Why a query cannot be translated: the part of the sentence after the colon.
struct Refusal {
    QString reason;
};

[[noreturn]] void refuse(const QString& reason) { throw Refusal{reason}; }

// A piece of outside text quoted in a message: short, on one line.
QString shown(const QString& text)
{
    QString s = text.simplified();
    if (s.size() > 60)
        s = s.left(57) + QStringLiteral("...");
    return s;
}

// Names go in grave accents: SQLite reads a double-quoted name that no table
// has as a text (unless the connection turns that off), so that a query
// naming a column that is not there would read a constant instead of failing;
// a name in grave accents is always a name.
QString quoteName(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + s + QLatin1Char('`');
}

QString quoteText(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// ---------------------------------------------------------------------------
// Tokens

enum class Tok {
    Word,      // a bare name or keyword
    Bracket,   // [a name]
    String,    // "text" or 'text', unquoted
    Number,    // digits, a point, an exponent: already in SQLite's form
    Date,      // #…#, the text between the signs
    Symbol,    // an operator or punctuation: = <> < > <= >= + - * / \ ^ & ( ) , . !
    End,
};

struct Token {
    Tok kind = Tok::End;
    QString text;
};

bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }

bool isNamePart(QChar c)
{
    // Marks and the joiners belong to Persian words.
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') || c.unicode() == 0x200C
           || c.unicode() == 0x200D;
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

std::vector<Token> tokenize(const QString& text)
{
    std::vector<Token> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            ++i;
            continue;
        }
        Token t;
        if (c == QLatin1Char('[')) {
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                refuse(QStringLiteral("the name '%1' has no closing bracket").arg(shown(text.mid(i))));
            t.kind = Tok::Bracket;
            t.text = text.mid(i + 1, close - i - 1);
            if (t.text.isEmpty())
                refuse(QStringLiteral("the expression '%1' holds an empty name []").arg(shown(text)));
            i = close + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A quote inside is written twice.
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    refuse(QStringLiteral("the text %1 has no closing quote").arg(shown(text.mid(i))));
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        t.text += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                t.text += text[j++];
            }
            t.kind = Tok::String;
            i = j + 1;
        } else if (c == QLatin1Char('#')) {
            const qsizetype close = text.indexOf(QLatin1Char('#'), i + 1);
            if (close < 0)
                refuse(QStringLiteral("the date %1 has no closing #").arg(shown(text.mid(i))));
            t.kind = Tok::Date;
            t.text = text.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (isAsciiDigit(c) || (c == QLatin1Char('.') && i + 1 < n && isAsciiDigit(text[i + 1]))) {
            QString digits;
            qsizetype j = i;
            while (j < n && isAsciiDigit(text[j]))
                digits += text[j++];
            if (j < n && text[j] == QLatin1Char('.')) {
                digits += QLatin1Char('.');
                ++j;
                while (j < n && isAsciiDigit(text[j]))
                    digits += text[j++];
            }
            if (j < n && (text[j] == QLatin1Char('e') || text[j] == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                QString exponent = QStringLiteral("e");
                if (k < n && (text[k] == QLatin1Char('+') || text[k] == QLatin1Char('-')))
                    exponent += text[k++];
                if (k < n && isAsciiDigit(text[k])) {
                    while (k < n && isAsciiDigit(text[k]))
                        exponent += text[k++];
                    digits += exponent;
                    j = k;
                }
            }
            if (j < n && (isNamePart(text[j]) || text[j] == QLatin1Char('.')))
                refuse(QStringLiteral("the number '%1' is not one").arg(shown(text.mid(i, j - i + 1))));
            if (digits.startsWith(QLatin1Char('.')))
                digits.prepend(QLatin1Char('0'));
            if (digits.endsWith(QLatin1Char('.')))
                digits += QLatin1Char('0');
            if (digits.size() > 64)
                refuse(QStringLiteral("the number '%1' is too long").arg(shown(digits)));
            t.kind = Tok::Number;
            t.text = digits;
            i = j;
        } else if (isNameStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isNamePart(text[j]))
                ++j;
            t.kind = Tok::Word;
            t.text = text.mid(i, j - i);
            i = j;
        } else {
            static const char* const two[] = {"<>", "<=", ">="};
            t.kind = Tok::Symbol;
            for (const char* s : two)
                if (i + 1 < n && c == QLatin1Char(s[0]) && text[i + 1] == QLatin1Char(s[1]))
                    t.text = QLatin1String(s);
            if (t.text.isEmpty()) {
                if (!QStringView(u"=<>+-*/\\^&(),.!").contains(c))
                    refuse(QStringLiteral("the expression '%1' holds the character '%2', which has no meaning there")
                               .arg(shown(text), c.isPrint() ? QString(c) : QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
                t.text = c;
            }
            i += t.text.size();
        }
        tokens.push_back(std::move(t));
    }
    tokens.push_back(Token{});
    return tokens;
}

// ---------------------------------------------------------------------------
// Dates: #m/d/yyyy#, #yyyy-mm-dd#, either with a time h:nn[:ss] [AM|PM], or a
// time alone (the day Jet counts from, 30 December 1899).

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// The numbers and separators of a date literal.
struct DateParts {
    std::vector<int> numbers;
    std::vector<int> digitCounts;
    QString separators;
    QString suffix;  // AM / PM, upper case
};

QString translateDate(const QString& literal)
{
    const auto bad = [&]() { refuse(QStringLiteral("the date #%1# is not one that can be read").arg(shown(literal))); };
    const QString text = literal.trimmed();
    if (text.isEmpty() || text.size() > 40)
        bad();

    DateParts parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            int value = 0, count = 0;
            while (i < n && isAsciiDigit(text[i])) {
                if (++count > 4)
                    bad();
                value = value * 10 + (text[i++].unicode() - '0');
            }
            parts.numbers.push_back(value);
            parts.digitCounts.push_back(count);
        } else if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char(':') || c == QLatin1Char(' ')) {
            if (c != QLatin1Char(' ') || parts.separators.isEmpty() || !parts.separators.endsWith(QLatin1Char(' ')))
                parts.separators += c;
            ++i;
        } else if (c.isLetter()) {
            const QString word = text.mid(i).toUpper();
            if (word != QLatin1String("AM") && word != QLatin1String("PM"))
                bad();
            parts.suffix = word;
            i = n;
        } else {
            bad();
        }
    }
    parts.separators.remove(QLatin1Char(' '));  // spaces only part date from time

    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    std::size_t next = 0;
    const QString& seps = parts.separators;
    const auto& num = parts.numbers;
    // The date: three numbers parted by the same '/' or '-'.
    if (num.size() >= 3 && seps.size() >= 2 && seps[0] == seps[1] && seps[0] != QLatin1Char(':')) {
        if (parts.digitCounts[0] >= 3) {
            year = num[0], month = num[1], day = num[2];
        } else {
            month = num[0], day = num[1], year = num[2];
            if (parts.digitCounts[2] <= 2)
                year += year < 30 ? 2000 : 1900;
            else if (parts.digitCounts[2] == 3)
                bad();
        }
        next = 3;
    }
    // The time: two or three numbers parted by ':', or an hour with AM/PM.
    const qsizetype timeSeps = seps.size() - (next ? 2 : 0);
    const std::size_t timeNumbers = num.size() - next;
    if (timeNumbers > 0) {
        const QString tail = seps.mid(next ? 2 : 0);
        if (tail != QString(timeSeps, QLatin1Char(':')) || timeSeps + 1 != qsizetype(timeNumbers) || timeNumbers > 3
            || (timeNumbers == 1 && parts.suffix.isEmpty()))
            bad();
        hour = num[next];
        minute = timeNumbers > 1 ? num[next + 1] : 0;
        second = timeNumbers > 2 ? num[next + 2] : 0;
    } else if (next == 0 || !parts.suffix.isEmpty() || seps.size() != 2) {
        bad();
    }
    if (!parts.suffix.isEmpty()) {
        if (hour < 1 || hour > 12)
            bad();
        hour = hour % 12 + (parts.suffix == QLatin1String("PM") ? 12 : 0);
    }
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        bad();
    return QStringLiteral("'%1-%2-%3 %4:%5:%6'")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------
// LIKE patterns: Jet's * ? [c] become SQLite's % _ and the character itself;
// the characters that are wildcards to SQLite but not to Jet are escaped.

QString translateLikePattern(const QString& pattern, bool& escaped)
{
    const QChar escape = QLatin1Char('\\');
    // The pattern as SQLite's wildcards and the characters that stand for themselves.
    struct Piece {
        QChar c;
        bool literal;
    };
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('*')) {
            pieces.push_back({QLatin1Char('%'), false});
        } else if (c == QLatin1Char('?')) {
            pieces.push_back({QLatin1Char('_'), false});
        } else if (c == QLatin1Char('#')) {
            refuse(QStringLiteral("the LIKE pattern '%1' holds #, a digit, which cannot be translated").arg(shown(pattern)));
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = pattern.indexOf(QLatin1Char(']'), i + 2);
            if (close < 0 || (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char(']')))
                refuse(QStringLiteral("the LIKE pattern '%1' has a list [ without its ]").arg(shown(pattern)));
            // One character in brackets is that character; a list or a range
            // of characters has no form in the engine's LIKE.
            const QString inside = pattern.mid(i + 1, close - i - 1);
            if (inside.size() != 1 || inside == QLatin1String("!"))
                refuse(QStringLiteral("the LIKE pattern '%1' holds the character list [%2], which cannot be translated")
                           .arg(shown(pattern), shown(inside)));
            pieces.push_back({inside[0], true});
            i = close;
        } else {
            pieces.push_back({c, true});
        }
    }
    // An escape is needed where % or _ stands for itself; the escape
    // character is then escaped too.
    escaped = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) {
        return p.literal && (p.c == QLatin1Char('%') || p.c == QLatin1Char('_'));
    });
    QString result;
    for (const Piece& p : pieces) {
        if (escaped && p.literal && (p.c == QLatin1Char('%') || p.c == QLatin1Char('_') || p.c == escape))
            result += escape;
        result += p.c;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Expressions

// What a translated expression is: a truth (a comparison, AND, NOT …: 1 or 0
// to SQLite, where Jet's true is -1), or a value; and how deep its tree is,
// so that SQLite's own bound on that depth is never reached.
struct Expr {
    QString sql;
    bool truth = false;
    bool name = false;      // a bare column name, unqualified
    bool column = false;    // a column name, bare or qualified
    bool star = false;      // * or table.*, all the columns
    bool aggregate = false; // holds a call of Count, Sum, Avg, Min or Max
    QString table, field;   // the parts of a column name, unquoted
    bool constant = false;  // a number, with or without its sign
    int height = 1;
};

// An operator over the given operands: one level above the deepest.
Expr node(QString sql, bool truth, std::initializer_list<const Expr*> operands)
{
    Expr e;
    e.sql = std::move(sql);
    e.truth = truth;
    for (const Expr* o : operands) {
        e.height = std::max(e.height, o->height + 1);
        e.aggregate = e.aggregate || o->aggregate;
    }
    if (e.height > maxHeight)
        refuse(QStringLiteral("one of its expressions is nested too deeply"));
    if (e.sql.size() > maxStatementChars)
        refuse(QStringLiteral("one of its expressions is too long"));
    return e;
}

Expr leaf(QString sql)
{
    Expr e;
    e.sql = std::move(sql);
    return e;
}

// Jet's true is -1: a truth used as a value is negated.
Expr value(const Expr& e)
{
    if (!e.truth)
        return e;
    return node(QStringLiteral("(- %1)").arg(e.sql), false, {&e});
}

// A run of one level's operators, left to right: (a op b op c).
Expr chain(const std::vector<Expr>& operands, const QStringList& ops, bool truth)
{
    QString sql = QStringLiteral("(") + operands.front().sql;
    Expr deepest = operands.front();
    for (std::size_t i = 1; i < operands.size(); ++i) {
        sql += QLatin1Char(' ') + ops[qsizetype(i - 1)] + QLatin1Char(' ') + operands[i].sql;
        deepest.height = std::max(deepest.height, operands[i].height) + 1;
        deepest.aggregate = deepest.aggregate || operands[i].aggregate;
    }
    return node(sql + QLatin1Char(')'), truth, {&deepest});
}

class Parser {
public:
    enum class Place { Column, Other };

    Parser(const QString& text, Place place) : text_(text), tokens_(tokenize(text)), place_(place) {}

    // A whole expression, all its tokens read.
    Expr whole()
    {
        if (place_ == Place::Column && peekStar())
            return star();
        Expr e = imp();
        if (peek().kind != Tok::End)
            unexpected();
        return e;
    }

private:
    const Token& peek(int ahead = 0) const
    {
        const std::size_t i = std::min(pos_ + std::size_t(ahead), tokens_.size() - 1);
        return tokens_[i];
    }
    Token take() { return tokens_[std::min(pos_++, tokens_.size() - 1)]; }

    bool isSymbol(const char* s, int ahead = 0) const
    {
        const Token& t = peek(ahead);
        return t.kind == Tok::Symbol && t.text == QLatin1String(s);
    }
    bool isWord(const char* w, int ahead = 0) const
    {
        const Token& t = peek(ahead);
        return t.kind == Tok::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    void expectSymbol(const char* s)
    {
        if (!isSymbol(s))
            unexpected();
        ++pos_;
    }

    [[noreturn]] void unexpected() const
    {
        const Token& t = peek();
        if (t.kind == Tok::End)
            refuse(QStringLiteral("the expression '%1' ends too soon").arg(shown(text_)));
        refuse(QStringLiteral("the expression '%1' cannot be read at '%2'").arg(shown(text_), shown(t.text)));
    }

    [[noreturn]] static void refuseOperator(const QString& op)
    {
        refuse(QStringLiteral("it uses the operator '%1', which cannot be translated").arg(op));
    }

    // Bounds the recursion of the descent.
    struct Depth {
        explicit Depth(Parser& p) : p(p)
        {
            if (++p.depth_ > maxDepth)
                refuse(QStringLiteral("the expression '%1' is nested too deeply").arg(shown(p.text_)));
        }
        ~Depth() { --p.depth_; }
        Parser& p;
    };

    // `*` or `table.*` as a whole output column.
    bool peekStar() const
    {
        if (isSymbol("*") && peek(1).kind == Tok::End)
            return true;
        return (peek().kind == Tok::Word || peek().kind == Tok::Bracket) && (isSymbol(".", 1) || isSymbol("!", 1))
               && isSymbol("*", 2) && peek(3).kind == Tok::End;
    }
    Expr star()
    {
        Expr e;
        e.star = true;
        if (isSymbol("*")) {
            e.sql = QStringLiteral("*");
            return e;
        }
        const QString table = take().text;
        if (table.contains(QChar(0)))
            refuse(QStringLiteral("one of its names holds a NUL character"));
        e.sql = quoteName(table) + QStringLiteral(".*");
        return e;
    }

    // Jet's operators from the loosest: Imp, Eqv, Xor, Or, And, Not, the
    // comparisons, &, + -, Mod, integer division, * /, the signs, ^. Imp,
    // Eqv, Xor, Mod, integer division and ^ have no counterpart that computes
    // as Jet does, and are refused.
    Expr imp()
    {
        Depth d(*this);
        Expr e = logical(0);
        for (const char* op : {"Imp", "Eqv", "Xor"})
            if (isWord(op))
                refuseOperator(QLatin1String(op));
        return e;
    }

    // Or and And, as logical operators: Jet's are bitwise, which agrees with
    // logic on its true and false (-1 and 0) and on Null.
    Expr logical(int level)
    {
        static const char* const words[] = {"Or", "And"};
        static const char* const sql[] = {"OR", "AND"};
        if (level == 2)
            return negation();
        const Expr first = logical(level + 1);
        if (!isWord(words[level]))
            return first;
        // A run a Or b Or c is written as one, not nested: SQLite's parser
        // has a bounded stack.
        std::vector<Expr> operands{first};
        while (isWord(words[level])) {
            ++pos_;
            operands.push_back(logical(level + 1));
        }
        return chain(operands, QStringList(qsizetype(operands.size() - 1), QString::fromLatin1(sql[level])), true);
    }

    // Not of a truth is logical; Not of a value is Jet's bitwise Not (on its
    // true and false: ~-1 is 0, ~0 is -1).
    Expr negation()
    {
        if (!isWord("Not"))
            return comparison();
        ++pos_;
        Depth d(*this);
        const Expr e = negation();
        if (e.truth)
            return node(QStringLiteral("(NOT %1)").arg(e.sql), true, {&e});
        return node(QStringLiteral("(~ %1)").arg(e.sql), false, {&e});
    }

    Expr comparison()
    {
        Expr e = concatenation();
        for (;;) {
            static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
            const char* op = nullptr;
            for (const char* o : ops)
                if (isSymbol(o))
                    op = o;
            if (op) {
                ++pos_;
                const Expr l = value(e), r = value(concatenation());
                e = node(QStringLiteral("(%1 %2 %3)").arg(l.sql, QLatin1String(op), r.sql), true, {&l, &r});
                continue;
            }
            if (isWord("Is")) {
                ++pos_;
                const bool negated = isWord("Not");
                if (negated)
                    ++pos_;
                if (!isWord("Null"))
                    unexpected();
                ++pos_;
                const Expr l = value(e);
                e = node(QStringLiteral("(%1 IS %2NULL)").arg(l.sql, negated ? QStringLiteral("NOT ") : QString()), true,
                         {&l});
                continue;
            }
            const bool negated = isWord("Not") && (isWord("Like", 1) || isWord("Between", 1) || isWord("In", 1));
            const int at = negated ? 1 : 0;
            const QString notText = negated ? QStringLiteral("NOT ") : QString();
            if (isWord("Like", at)) {
                pos_ += at + 1;
                e = like(value(e), notText);
            } else if (isWord("Between", at)) {
                pos_ += at + 1;
                const Expr l = value(e), low = value(concatenation());
                if (!isWord("And"))
                    unexpected();
                ++pos_;
                const Expr high = value(concatenation());
                e = node(QStringLiteral("(%1 %2BETWEEN %3 AND %4)").arg(l.sql, notText, low.sql, high.sql), true,
                         {&l, &low, &high});
            } else if (isWord("In", at)) {
                pos_ += at + 1;
                e = in(value(e), notText);
            } else if (isWord("ALike", at)) {
                refuseOperator(QStringLiteral("ALike"));
            } else {
                return e;
            }
        }
    }

    Expr in(const Expr& subject, const QString& notText)
    {
        expectSymbol("(");
        if (isWord("Select"))
            refuse(QStringLiteral("it holds a subquery, which cannot be translated"));
        QStringList items;
        Expr list = subject;
        for (;;) {
            const Expr item = value(concatenation());
            items << item.sql;
            list = node(QString(), false, {&list, &item});
            if (!isSymbol(","))
                break;
            ++pos_;
        }
        expectSymbol(")");
        return node(QStringLiteral("(%1 %2IN (%3))").arg(subject.sql, notText, items.join(QStringLiteral(", "))), true,
                    {&list});
    }

    // The pattern must be a text written in the query: its wildcards are
    // translated here, once.
    Expr like(const Expr& subject, const QString& notText)
    {
        if (peek().kind != Tok::String)
            refuse(QStringLiteral("its LIKE pattern in '%1' is not a text written in the query").arg(shown(text_)));
        const QString written = take().text;
        if (written.contains(QChar(0)))
            refuse(QStringLiteral("a text in '%1' holds a NUL character").arg(shown(text_)));
        bool escaped = false;
        const QString pattern = translateLikePattern(written, escaped);
        return node(QStringLiteral("(%1 %2LIKE %3%4)")
                        .arg(subject.sql, notText, quoteText(pattern),
                             escaped ? QStringLiteral(" ESCAPE '\\'") : QString()),
                    true, {&subject});
    }

    // & joins texts; a Null on one side counts as an empty text, Null & Null
    // is Null. A run a & b & c is written once, each operand twice.
    Expr concatenation()
    {
        Expr first = additive();
        if (!isSymbol("&"))
            return first;
        std::vector<Expr> parts{value(first)};
        while (isSymbol("&")) {
            ++pos_;
            parts.push_back(value(additive()));
        }
        QStringList nulls, texts;
        Expr deepest = leaf(QString());
        for (const Expr& p : parts) {
            nulls << p.sql + QStringLiteral(" IS NULL");
            texts << QStringLiteral("coalesce(%1, '')").arg(p.sql);
            deepest.height = std::max(deepest.height, p.height);
            deepest.aggregate = deepest.aggregate || p.aggregate;
        }
        deepest.height += int(parts.size()) + 1;
        return node(QStringLiteral("(CASE WHEN %1 THEN NULL ELSE %2 END)")
                        .arg(nulls.join(QStringLiteral(" AND ")), texts.join(QStringLiteral(" || "))),
                    false, {&deepest});
    }

    Expr additive()
    {
        const Expr first = multiplicative();
        if (!isSymbol("+") && !isSymbol("-"))
            return first;
        std::vector<Expr> operands{value(first)};
        QStringList ops;
        while (isSymbol("+") || isSymbol("-")) {
            ops << take().text;
            operands.push_back(value(multiplicative()));
            // Jet's + also joins two texts; here it only adds.
            if (ops.back() == QLatin1String("+")
                && (isText(operands[operands.size() - 2]) || isText(operands.back())))
                refuse(QStringLiteral("it joins texts with + in '%1', which cannot be translated; & joins texts")
                           .arg(shown(text_)));
        }
        return chain(operands, ops, false);
    }

    static bool isText(const Expr& e) { return e.sql.startsWith(QLatin1Char('\'')); }

    Expr multiplicative()
    {
        const Expr first = unary();
        std::vector<Expr> operands{value(first)};
        QStringList ops;
        for (;;) {
            if (isWord("Mod"))
                refuseOperator(QStringLiteral("Mod"));
            if (isSymbol("\\"))
                refuseOperator(QStringLiteral("\\"));
            if (!isSymbol("*") && !isSymbol("/"))
                break;
            ops << take().text;
            operands.push_back(value(unary()));
        }
        if (ops.isEmpty())
            return first;
        // Jet divides as real numbers (7 / 2 is 3.5): with a division in the
        // run, the run is computed in real numbers from its first operand on.
        if (ops.contains(QStringLiteral("/")))
            operands.front().sql = QStringLiteral("CAST(%1 AS REAL)").arg(operands.front().sql);
        return chain(operands, ops, false);
    }

    Expr unary()
    {
        if (isSymbol("-") || isSymbol("+")) {
            const QString op = take().text;
            Depth d(*this);
            const Expr operand = value(unary());
            Expr e = node(QStringLiteral("(%1 %2)").arg(op, operand.sql), false, {&operand});
            e.constant = operand.constant;
            return e;
        }
        const Expr e = primary();
        if (isSymbol("^"))
            refuseOperator(QStringLiteral("^"));
        return e;
    }

    Expr primary()
    {
        Depth d(*this);
        const Token t = take();
        switch (t.kind) {
        case Tok::String:
            if (t.text.contains(QChar(0)))
                refuse(QStringLiteral("a text in '%1' holds a NUL character").arg(shown(text_)));
            return leaf(quoteText(t.text));
        case Tok::Number: {
            Expr e = leaf(t.text);
            e.constant = true;
            return e;
        }
        case Tok::Date:
            return leaf(translateDate(t.text));
        case Tok::Bracket:
            return columnName(t.text);
        case Tok::Word:
            return word(t.text);
        case Tok::Symbol:
            if (t.text == QLatin1String("(")) {
                if (isWord("Select"))
                    refuse(QStringLiteral("it holds a subquery, which cannot be translated"));
                Expr e = imp();
                expectSymbol(")");
                e.name = false;
                e.column = false;
                return e;
            }
            break;
        case Tok::End:
            break;
        }
        --pos_;
        unexpected();
    }

    Expr word(const QString& w)
    {
        if (isSymbol("("))
            return call(w);
        static const char* const truths[] = {"True", "Yes", "On"};
        static const char* const falsehoods[] = {"False", "No", "Off"};
        for (const char* k : truths)
            if (same(w, QLatin1String(k)))
                return leaf(QStringLiteral("(-1)"));
        for (const char* k : falsehoods)
            if (same(w, QLatin1String(k)))
                return leaf(QStringLiteral("0"));
        if (same(w, QStringLiteral("Null")))
            return leaf(QStringLiteral("NULL"));
        static const char* const reserved[] = {"And", "Or", "Not", "Xor", "Eqv", "Imp", "Is", "Like", "Between",
                                               "In", "Mod", "Select", "From", "Where", "Exists", "Distinct"};
        for (const char* k : reserved) {
            if (same(w, QLatin1String(k))) {
                --pos_;
                unexpected();
            }
        }
        return columnName(w);
    }

    // A column, or a table (or its alias) and a column: [t].[c], t.c, t!c.
    Expr columnName(const QString& first)
    {
        if (first.contains(QChar(0)))
            refuse(QStringLiteral("one of its names holds a NUL character"));
        Expr e;
        e.column = true;
        if (!isSymbol(".") && !isSymbol("!")) {
            e.sql = quoteName(first);
            e.field = first;
            e.name = true;
            return e;
        }
        ++pos_;
        const Token t = take();
        if (t.kind != Tok::Word && t.kind != Tok::Bracket) {
            --pos_;
            unexpected();
        }
        if (t.text.contains(QChar(0)))
            refuse(QStringLiteral("one of its names holds a NUL character"));
        if (isSymbol(".") || isSymbol("!"))
            refuse(QStringLiteral("the name in '%1' has more than two parts").arg(shown(text_)));
        e.sql = quoteName(first) + QLatin1Char('.') + quoteName(t.text);
        e.table = first;
        e.field = t.text;
        return e;
    }

    // Only the aggregates that SQLite computes as Jet does; any other
    // function (IIf, Nz, Format, DLookup, First, StDev …) is refused.
    Expr call(const QString& name)
    {
        static const char* const aggregates[] = {"Count", "Sum", "Avg", "Min", "Max"};
        const char* known = nullptr;
        for (const char* a : aggregates)
            if (same(name, QLatin1String(a)))
                known = a;
        if (!known)
            refuse(QStringLiteral("it uses the function '%1', which cannot be translated").arg(shown(name)));
        expectSymbol("(");
        Expr e;
        if (std::strcmp(known, "Count") == 0 && isSymbol("*") && isSymbol(")", 1)) {
            pos_ += 2;
            e = leaf(QStringLiteral("count(*)"));
        } else {
            const Expr argument = value(imp());
            expectSymbol(")");
            e = node(QStringLiteral("%1(%2)").arg(QString::fromLatin1(known).toLower(), argument.sql), false, {&argument});
        }
        e.aggregate = true;
        return e;
    }

    QString text_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    Place place_;
};

Expr translate(const QString& text, Parser::Place place = Parser::Place::Other)
{
    if (text.trimmed().isEmpty())
        refuse(QStringLiteral("one of its expressions is empty"));
    if (text.size() > maxFieldChars)
        refuse(QStringLiteral("one of its expressions is too long"));
    return Parser(text, place).whole();
}

QString condition(const QString& text) { return translate(text).sql; }

// ---------------------------------------------------------------------------
// The FROM clause: the input tables, joined as the join rows say.

struct Source {
    QString table;   // a single table, rendered; empty for a join
    QStringList keys;  // the names the join rows use for the tables inside
    std::unique_ptr<Source> left, right;
    int type = 0;
    QStringList on;

    bool holds(const QString& key) const
    {
        return std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return same(k, key); });
    }

    QString render(bool top) const
    {
        if (left == nullptr)
            return table;
        static const char* const types[] = {"", " INNER JOIN ", " LEFT JOIN ", " RIGHT JOIN "};
        QString s = left->render(false) + QLatin1String(types[type]) + right->render(false) + QStringLiteral(" ON ");
        s += on.size() == 1 ? on.front() : QLatin1Char('(') + on.join(QStringLiteral(" AND ")) + QLatin1Char(')');
        return top ? s : QLatin1Char('(') + s + QLatin1Char(')');
    }
};

QString optionalText(const std::optional<QString>& s) { return s ? *s : QString(); }

void checkName(const QString& name)
{
    if (name.contains(QChar(0)))
        refuse(QStringLiteral("one of its names holds a NUL character"));
    if (name.size() > maxFieldChars)
        refuse(QStringLiteral("one of its names is too long"));
}

QString fromClause(const std::vector<const QueryRow*>& tables, const std::vector<const QueryRow*>& joins)
{
    std::vector<std::unique_ptr<Source>> sources;
    for (const QueryRow* row : tables) {
        const QString name = optionalText(row->name1);
        const QString alias = optionalText(row->name2);
        if (!optionalText(row->expression).isEmpty())
            refuse(QStringLiteral("it reads from a subquery or another database, which cannot be translated"));
        if (name.isEmpty())
            refuse(QStringLiteral("one of its input tables has no name"));
        checkName(name);
        checkName(alias);
        auto s = std::make_unique<Source>();
        s->table = quoteName(name);
        if (!alias.isEmpty())
            s->table += QStringLiteral(" AS ") + quoteName(alias);
        s->keys << (alias.isEmpty() ? name : alias);
        sources.push_back(std::move(s));
    }
    if (sources.empty())
        refuse(QStringLiteral("it names no input table"));

    for (const QueryRow* row : joins) {
        const QString from = optionalText(row->name1), to = optionalText(row->name2);
        if (row->flag < 1 || row->flag > 3)
            refuse(QStringLiteral("one of its joins is of the unknown kind %1").arg(row->flag));
        const QString on = condition(optionalText(row->expression));
        const auto find = [&](const QString& key) {
            const auto it = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s->holds(key); });
            if (it == sources.end())
                refuse(QStringLiteral("one of its joins names the table '%1', which is not among its input tables")
                           .arg(shown(key)));
            return it;
        };
        const auto fromIt = find(from);
        const auto toIt = find(to);
        if (fromIt == toIt) {
            // A second condition between tables already joined the same way.
            Source& s = **fromIt;
            if (s.left == nullptr || s.type != row->flag)
                refuse(QStringLiteral("its joins of '%1' and '%2' disagree").arg(shown(from), shown(to)));
            s.on << on;
            continue;
        }
        auto join = std::make_unique<Source>();
        join->type = row->flag;
        join->on << on;
        join->keys = (*fromIt)->keys + (*toIt)->keys;
        join->left = std::move(*fromIt);
        join->right = std::move(*toIt);
        // Erase the later one first so that the earlier iterator stays valid.
        const auto first = std::min(fromIt, toIt), second = std::max(fromIt, toIt);
        sources.erase(second);
        *first = std::move(join);
    }

    QStringList parts;
    for (const auto& s : sources)
        parts << s->render(sources.size() == 1);
    return parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// The statement

struct Options {
    bool all = false;
    bool distinct = false;
    bool distinctRow = false;
    bool top = false;
    bool percent = false;
    qint64 count = 0;
};

Options options(const QueryRow* row)
{
    Options o;
    if (row == nullptr)
        return o;
    const int known = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20;
    if (row->flag & ~known)
        refuse(QStringLiteral("it has the unknown options %1").arg(row->flag & ~known));
    o.all = row->flag & 0x01;
    o.distinct = row->flag & 0x02;
    o.distinctRow = row->flag & 0x08;
    o.top = row->flag & 0x10;
    o.percent = row->flag & 0x20;
    if (o.percent && !o.top)
        refuse(QStringLiteral("it has PERCENT without TOP"));
    if (o.top) {
        const QString n = optionalText(row->name1).trimmed();
        bool ok = !n.isEmpty() && n.size() <= 10
                  && std::all_of(n.begin(), n.end(), [](QChar c) { return isAsciiDigit(c); });
        o.count = ok ? n.toLongLong() : 0;
        if (!ok || o.count < 1 || o.count > 2147483647 || (o.percent && o.count > 100))
            refuse(QStringLiteral("its TOP %1 is not a number of rows it can take").arg(shown(n)));
    }
    return o;
}

// The statement as SQLite's tokenizer will see it: outside its quoted names
// and texts no ';' and no comment, and parentheses that close and nest no
// deeper than the parser takes. Every part above is built to hold this; the
// check keeps a fault of this file from becoming a second statement.
void checkShape(const QString& sql)
{
    QChar quote;
    int depth = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote) {
                if (i + 1 < sql.size() && sql[i + 1] == quote)
                    ++i;
                else
                    quote = QChar();
            }
            continue;
        }
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            quote = c;
        else if (c == QLatin1Char('(') && ++depth > maxParentheses)
            refuse(QStringLiteral("one of its expressions is nested too deeply"));
        else if ((c == QLatin1Char(')') && --depth < 0) || c == QLatin1Char(';') || c.unicode() == 0
                 || (c == QLatin1Char('-') && next == QLatin1Char('-'))
                 || (c == QLatin1Char('/') && next == QLatin1Char('*')))
            refuse(QStringLiteral("its statement did not come out whole"));
    }
    if (!quote.isNull() || depth != 0)
        refuse(QStringLiteral("its statement did not come out whole"));
}

const char* kindOf(int flag)
{
    switch (flag) {
    case 2: return "a make-table query";
    case 3: return "an append query";
    case 4: return "an update query";
    case 5: return "a delete query";
    case 6: return "a crosstab query";
    case 7: return "a data-definition query";
    case 8: return "a pass-through query";
    case 9: return "a union query";
    default: return nullptr;
    }
}

QString rebuild(const std::vector<QueryRow>& given)
{
    if (given.size() > std::size_t(maxRows))
        refuse(QStringLiteral("it has too many parts"));
    std::vector<const QueryRow*> rows;
    for (const QueryRow& r : given)
        rows.push_back(&r);
    std::stable_sort(rows.begin(), rows.end(), [](const QueryRow* a, const QueryRow* b) {
        return std::lexicographical_compare(
            a->order.begin(), a->order.end(), b->order.begin(), b->order.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    std::vector<const QueryRow*> of[12];
    for (const QueryRow* r : rows) {
        if (r->attribute == 255)
            continue;
        if (r->attribute < 0 || r->attribute > 11)
            refuse(QStringLiteral("it has a part of the unknown kind %1").arg(r->attribute));
        of[r->attribute].push_back(r);
    }
    const auto single = [&](int attribute, const char* what) -> const QueryRow* {
        if (of[attribute].size() > 1)
            refuse(QStringLiteral("it has more than one %1").arg(QLatin1String(what)));
        return of[attribute].empty() ? nullptr : of[attribute].front();
    };

    const QueryRow* type = single(1, "row giving its kind");
    if (type == nullptr) {
        const QueryRow* start = single(0, "start row");
        if (start != nullptr && start->flag != 0)
            type = start;
    }
    if (type == nullptr)
        refuse(QStringLiteral("it does not say what kind of query it is"));
    if (type->flag != 1) {
        if (const char* kind = kindOf(type->flag))
            refuse(QStringLiteral("it is %1; only select queries can be read").arg(QLatin1String(kind)));
        refuse(QStringLiteral("it is a query of the unknown kind %1").arg(type->flag));
    }
    if (!of[2].empty())
        refuse(QStringLiteral("it asks for the parameter '%1', which cannot be given here")
                   .arg(shown(optionalText(of[2].front()->name1))));
    if (!of[4].empty())
        refuse(QStringLiteral("it reads from another database, which cannot be translated"));

    const Options o = options(single(3, "set of options"));
    const QString from = fromClause(of[5], of[7]);
    // DISTINCTROW drops rows that repeat a row of the tables read: with one
    // table and no join, every row is a row of its own.
    if (o.distinctRow && !o.distinct && (of[5].size() != 1 || !of[7].empty()))
        refuse(QStringLiteral("it uses DISTINCTROW over more than one table, which cannot be translated"));

    // Output columns: `*` first when it is asked for, or when no column is named.
    QStringList columns;
    if (o.all || of[6].empty())
        columns << QStringLiteral("*");
    std::vector<Expr> outputs;
    QStringList names;  // what Jet names each output column
    for (std::size_t i = 0; i < of[6].size(); ++i) {
        const QueryRow* row = of[6][i];
        outputs.push_back(translate(optionalText(row->expression), Parser::Place::Column));
        const Expr& e = outputs.back();
        QString name = optionalText(row->name1);
        checkName(name);
        if (e.star && !name.isEmpty())
            refuse(QStringLiteral("it gives the name '%1' to all the columns of a table").arg(shown(name)));
        // An unnamed computed column is Expr1000, Expr1001 … by its place.
        if (name.isEmpty() && !e.star)
            name = e.column ? e.field : QStringLiteral("Expr%1").arg(1000 + i);
        names << name;
    }
    QStringList aliases;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Expr& e = outputs[i];
        if (e.star) {
            columns << e.sql;
            continue;
        }
        QString alias = optionalText(of[6][i]->name1);
        if (alias.isEmpty() && !e.column)
            alias = names[qsizetype(i)];
        // A column of a table read under a name that another output column
        // also has is named with its table: Table1.id beside Topics.id.
        if (alias.isEmpty() && !e.table.isEmpty()
            && std::count_if(names.begin(), names.end(), [&](const QString& n) { return same(n, e.field); }) > 1)
            alias = e.table + QLatin1Char('.') + e.field;
        const Expr v = value(e);
        columns << (alias.isEmpty() ? v.sql : v.sql + QStringLiteral(" AS ") + quoteName(alias));
        if (!alias.isEmpty())
            aliases << alias;
    }

    // A number alone as a term of GROUP BY or ORDER BY is the place of a
    // column to SQLite.
    const auto term = [&](const QueryRow* row) {
        const Expr e = translate(optionalText(row->expression));
        if (e.constant)
            refuse(QStringLiteral("it sorts or groups by the number %1").arg(shown(optionalText(row->expression))));
        return e;
    };
    // A bare name in ORDER BY is a column of a table to Jet; SQLite would
    // take an output column of that name first, and takes +name as the
    // table's column.
    const auto sortKey = [&](const QueryRow* row) {
        const Expr e = term(row);
        if (e.name && std::any_of(aliases.begin(), aliases.end(),
                                  [&](const QString& a) { return same(quoteName(a), e.sql); }))
            return QStringLiteral("+") + e.sql;
        return value(e).sql;
    };

    QString where, having;
    if (const QueryRow* row = single(8, "WHERE clause"))
        where = condition(optionalText(row->expression));
    QStringList groups;
    for (const QueryRow* row : of[9])
        groups << value(term(row)).sql;
    if (const QueryRow* row = single(10, "HAVING clause"))
        having = condition(optionalText(row->expression));
    QStringList orders;
    for (const QueryRow* row : of[11])
        orders << sortKey(row) + (same(optionalText(row->name1), QStringLiteral("D")) ? QStringLiteral(" DESC") : QString());

    // FROM … WHERE … GROUP BY … HAVING …: the rows before they are sorted.
    QString body = QStringLiteral(" FROM ") + from;
    if (!where.isEmpty())
        body += QStringLiteral(" WHERE ") + where;
    if (!groups.isEmpty())
        body += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
    if (!having.isEmpty())
        body += QStringLiteral(" HAVING ") + having;

    const QString select =
        QStringLiteral("SELECT ") + (o.distinct ? QStringLiteral("DISTINCT ") : QString()) + columns.join(QStringLiteral(", ")) + body;
    QString sql = select;
    const QString orderBy = orders.join(QStringLiteral(", "));
    if (!orders.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;

    if (o.top) {
        // Jet's TOP keeps every row that ties with the last one by the sort
        // keys; without keys it takes the first rows.
        if (orders.isEmpty()) {
            if (o.percent)
                sql += QStringLiteral(" LIMIT (SELECT (count(*) * %1 + 99) / 100 FROM (%2))").arg(o.count).arg(select);
            else
                sql += QStringLiteral(" LIMIT %1").arg(o.count);
        } else {
            // With DISTINCT the rows ranked are the distinct ones: the rows
            // grouped by every output column.
            QString ranked = body;
            if (o.distinct) {
                const bool plain = std::none_of(outputs.begin(), outputs.end(), [](const Expr& e) { return e.star || e.aggregate; });
                if (columns.contains(QStringLiteral("*")) || !plain || !groups.isEmpty() || !having.isEmpty())
                    refuse(QStringLiteral("it uses TOP with DISTINCT and ORDER BY over columns that cannot be grouped, "
                                          "which cannot be translated"));
                QStringList distinctColumns;
                for (const Expr& e : outputs)
                    distinctColumns << value(e).sql;
                ranked += QStringLiteral(" GROUP BY ") + distinctColumns.join(QStringLiteral(", "));
            }
            const QString bound = o.percent ? QStringLiteral("(c * %1 + 99) / 100").arg(o.count) : QString::number(o.count);
            sql += QStringLiteral(" LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY %1) AS r%2%3) WHERE r <= %4)")
                       .arg(orderBy, o.percent ? QStringLiteral(", count(*) OVER () AS c") : QString(), ranked, bound);
        }
    }
    if (sql.size() > maxStatementChars)
        refuse(QStringLiteral("it is too long"));
    checkShape(sql);
    return sql;
}

}  // namespace

QueryResult rebuildQuery(const std::vector<QueryRow>& rows)
{
    QueryResult result;
    try {
        result.statement = rebuild(rows);
    } catch (const Refusal& r) {
        result.error = QStringLiteral("Cannot translate the saved query: %1.").arg(r.reason);
    }
    return result;
}

}  // namespace dbengine
