// Small text helpers of the class library.
#pragma once

#include <QString>

// Encloses text in single quotes, each single quote inside doubled.
QString QuotedStr(const QString& s);
// The decimal text of a number: digits only, no group separators.
QString IntToStr(long long value);
// "%s" placeholders filled in order with the arguments.
QString FormatS(const QString& pattern, std::initializer_list<QString> args);
