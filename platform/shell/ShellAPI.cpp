#include "shell/ShellAPI.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace {
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;
constexpr int kDone = 42;
}  // namespace

int ShellExecuteA(QWidget*, const char* operation, const char* file, const char*, const char*, int) {
    if (!operation || QString::fromLatin1(operation) != QLatin1String("open")) return kNoAssociation;
    if (!file || !*file) return kFileNotFound;
    // The address goes to the desktop as a URL, never through a command line;
    // one without a scheme becomes an http address.
    const QUrl url = QUrl::fromUserInput(QString::fromLatin1(file));
    if (!url.isValid()) return kFileNotFound;
    return QDesktopServices::openUrl(url) ? kDone : kNoAssociation;
}
