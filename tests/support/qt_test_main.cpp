#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// Qt's offscreen platform keeps its screen objects until the process ends;
// LeakSanitizer (when linked in) must not count them against our code.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

// Qt is not built with ThreadSanitizer: what it hands between threads (posted
// events, shared strings) is guarded by locks the tool cannot see. Memory
// calls made from inside Qt are left out; every access of our own code is
// still checked, and our data crosses threads under our own locks.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libQt5Core.so.5\n"; }

// Widget tests run headless in a real QApplication.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The operator panel keeps a settings file under /root unless told
    // otherwise; no test may write there.
    QTemporaryDir panelConfig;
    if (qEnvironmentVariableIsEmpty("KIVO_AGV_CONFIG_DIR"))
        qputenv("KIVO_AGV_CONFIG_DIR", panelConfig.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
