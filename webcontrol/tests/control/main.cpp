#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv)
{
    // Offscreen rendering is enough for these tests and keeps them off any shared display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
