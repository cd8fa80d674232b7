// A per-user settings store of the test's own: each test gets an empty
// configuration folder, can write a tool's store file as an operator's editor would
// leave it, and can make every store unwritable. Header-only: a test that includes
// it links the settings store through its tool already.
#pragma once

#include "common/ui/settings_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace bb::test {

class UserStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    // Writes the store of `toolKey` as an operator's editor would leave it.
    void writeStoreFile(const QString& toolKey, const QByteArray& text)
    {
        const QString path = bb::SettingsKey::userLocation(toolKey);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // The configuration folder becomes a plain file: no store can be made below it
    // (also for root, whom permissions would not stop).
    void blockStores()
    {
        const QString blocker = m_config.filePath("not-a-folder");
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());
    }

    QTemporaryDir m_config;
};

}  // namespace bb::test
