#include <gtest/gtest.h>

#include <QApplication>

// The Qt ports need an application object: clipboard and dialogs a QApplication, the main queue
// its event loop. Without a display the offscreen platform stands in.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
