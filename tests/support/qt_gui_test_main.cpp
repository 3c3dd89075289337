#include <velmo_test_host/sanitizer_defaults.h>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// Tests of plain logic that paints or translates run headless in a
// QGuiApplication: no widget library is linked.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
