#include "shell/ShellAPI.h"

#include <QGuiApplication>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
// Stands in for the browser: keeps the addresses the desktop was asked to open.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};
}  // namespace

TEST(ShellExecute, AnAddressWithoutSchemeOpensAsAWebAddress) {
    Browser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    const std::pair<const char*, const char*> cases[] = {
        {"www.brannolt.example", "http://www.brannolt.example"},
        {"www.brannolt.example/sendmessage.php", "http://www.brannolt.example/sendmessage.php"},
    };
    for (const auto& [address, url] : cases) {
        browser.opened.clear();
        EXPECT_GT(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL), 32) << address;
        ASSERT_EQ(browser.opened.size(), 1) << address;
        EXPECT_EQ(browser.opened[0].toString(), QString::fromLatin1(url));
    }
    // Other operations and an empty address open nothing.
    browser.opened.clear();
    EXPECT_LE(ShellExecuteA(nullptr, "print", "www.brannolt.example", nullptr, nullptr, SW_SHOWNORMAL), 32);
    EXPECT_LE(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, SW_SHOWNORMAL), 32);
    EXPECT_TRUE(browser.opened.isEmpty());
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

int main(int argc, char** argv) {
    // No display is needed: the desktop is never reached.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "ShellTest.moc"
