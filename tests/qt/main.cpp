#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "platform/platform.h"

// One QApplication for the whole run, made the way the program makes it.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (!kelvaro::platform::initialise()) {
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    kelvaro::platform::shutdown();
    return result;
}
