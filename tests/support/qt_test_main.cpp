#include <velmo_test_host/sanitizer_defaults.h>

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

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
