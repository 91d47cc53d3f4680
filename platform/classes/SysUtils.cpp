#include "classes/SysUtils.h"

QString QuotedStr(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('\'');
    for (QChar c : s) {
        out += c;
        if (c == QLatin1Char('\'')) out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

QString IntToStr(long long value) { return QString::number(value); }

QString FormatS(const QString& pattern, std::initializer_list<QString> args) {
    QString out;
    auto arg = args.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('s') &&
            arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}
