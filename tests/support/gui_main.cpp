// Entry point of the GUI tests: a QApplication on the offscreen platform, then GoogleTest.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty()) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    // WebEngine and Qt want a private runtime folder; a shared /tmp one draws warnings.
    if (qgetenv("XDG_RUNTIME_DIR").isEmpty()) {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/camsd-rt-XXXXXX";
        if (char* dir = mkdtemp(pattern.data())) {
            qputenv("XDG_RUNTIME_DIR", dir);
        }
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
