#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include "platform/platform.h"

// One QApplication for the whole run, made the way the program makes it.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    // The run gets a home and a configuration folder of its own: nothing it does may reach the
    // user's, and a test can see whether anything is written there at all.
    QTemporaryDir user;
    if (!user.isValid() || !QDir(user.path()).mkpath(QStringLiteral("home")) ||
        !QDir(user.path()).mkpath(QStringLiteral("config"))) {
        return 1;
    }
    qputenv("HOME", QFile::encodeName(user.filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user.filePath(QStringLiteral("config"))));
    ::testing::InitGoogleTest(&argc, argv);
    if (!kelvaro::platform::initialise()) {
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    kelvaro::platform::shutdown();
    return result;
}
