// The shared test main with widgets and a private settings folder.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

TEST(TestMain, WidgetTestsRunOnAnOffscreenApplication)
{
    EXPECT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == "offscreen") {
        EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    }
}

TEST(TestMain, SettingsGoToAPrivateTemporaryFolder)
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(home.isEmpty());
    EXPECT_TRUE(QFileInfo(home).isDir());
    EXPECT_TRUE(QDir(home).canonicalPath().startsWith(QDir(QDir::tempPath()).canonicalPath())) << home.toStdString();

    // A settings file written now lands inside that folder.
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "BusbenchTestMain", "probe");
    s.setValue("x", 1);
    s.sync();
    EXPECT_TRUE(QFileInfo(s.fileName()).canonicalFilePath().startsWith(QDir(home).canonicalPath())) << s.fileName().toStdString();
}
