// Saving a list to a file: the dialog asks about the file it will write, and
// when the disk says no the old file survives.
#include "common/ui/save_list_dialog.h"
#include "common/ui/telegram_list_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// A tmpfs of a few pages mounted on a fresh temporary folder for one test and
// unmounted after it. Needs the privilege to mount (root in CI).
class TinyFileSystem {
public:
    explicit TinyFileSystem(int kib)
    {
        if (!m_dir.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        if (::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~TinyFileSystem()
    {
        if (m_mounted)
            ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    std::string error() const { return m_error; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Fills what is left with one file; true when the file system reports itself full.
    bool fill()
    {
        QFile filler(filePath("filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        for (int i = 0; i < 4096; ++i) {  // far more than the file system holds
            if (filler.write(block) != block.size())
                return true;
        }
        return false;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    std::string m_error;
};

}  // namespace

TEST(TelegramListModel, SaveOnAFullFileSystemKeepsTheOldFileAndSaysWhy)
{
    TinyFileSystem fs(64);
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs to fill (" << fs.error() << "; needs root)";
    const QString target = fs.filePath("report.txt");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write("the old list\r\n"), 14);
    }
    ASSERT_TRUE(fs.fill());

    // A list far smaller than the save buffer: every byte waits for the last flush.
    bb::TelegramListModel list;
    list.append({"09:05.07,042", 3, "ABC"});
    QString error;
    EXPECT_FALSE(list.saveToFile(target, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the old list\r\n");
    // No temporary file is left behind beside it.
    EXPECT_EQ(QDir(fs.filePath(".")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(SaveListDialog, ANameWithoutSuffixIsAskedAboutAsTheTxtFileItBecomes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile existing(dir.filePath("report.txt"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    // Types a name and presses Enter; the text of the question asked, if any
    // (answered No), and whether the dialog took the name.
    struct Outcome {
        QString question;
        bool accepted = false;
        QStringList files;
    };
    const auto typeAndEnter = [&dir](const QString& typed) {
        std::unique_ptr<QFileDialog> dialog(bb::makeSaveListDialog(nullptr));
        dialog->setDirectory(dir.path());
        dialog->show();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        Outcome o;
        if (!name)
            return o;
        // The question is a modal box of its own: read it and answer No.
        int polls = 0;
        std::function<void()> answer = [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                o.question = box->text();
                box->button(QMessageBox::No)->click();
            } else if (++polls < 20 && dialog->isVisible()) {
                QTimer::singleShot(10, answer);
            }
        };
        QTimer::singleShot(0, answer);
        name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
        o.accepted = dialog->result() == QDialog::Accepted;
        if (o.accepted)
            o.files = dialog->selectedFiles();
        return o;
    };

    const Outcome existing = typeAndEnter("report");
    EXPECT_EQ(existing.question, "report.txt already exists.\nDo you want to replace it?");
    EXPECT_FALSE(existing.accepted);  // No keeps the dialog open

    const Outcome fresh = typeAndEnter("fresh");
    EXPECT_TRUE(fresh.question.isEmpty());
    EXPECT_TRUE(fresh.accepted);
    EXPECT_EQ(fresh.files, QStringList{QDir(dir.path()).filePath("fresh.txt")});
}
