// Grabs a window in named states and compares each grab pixel by pixel with a
// reference PNG of the same name, for the window tests that check a change of a
// window's construction leaves it looking exactly as before. Header-only: a widgets
// test that includes it needs no further library.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>

namespace bb::test {

class GrabComparer {
public:
    // Grabs go to `outDir`; with a non-empty `refDir` each is compared with the PNG
    // there. The text cursor stops blinking while this lives, so it shows the same
    // in every grab.
    GrabComparer(QString outDir, QString refDir)
        : m_outDir(std::move(outDir)), m_refDir(std::move(refDir)),
          m_flashTime(QApplication::cursorFlashTime())
    {
        QApplication::setCursorFlashTime(0);
    }
    ~GrabComparer() { QApplication::setCursorFlashTime(m_flashTime); }
    GrabComparer(const GrabComparer&) = delete;
    GrabComparer& operator=(const GrabComparer&) = delete;

    // Lets pending layout and paint events settle, saves `<name>.png` and, with a
    // reference folder, notes the grab if it differs (its size, or the box around
    // every differing pixel).
    void grab(QWidget& window, const QString& name)
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(30);
        }
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(m_outDir + "/" + name + ".png"));
        if (m_refDir.isEmpty())
            return;
        QImage ref(m_refDir + "/" + name + ".png");
        ASSERT_FALSE(ref.isNull()) << name.toStdString();
        const QImage a = ref.convertToFormat(QImage::Format_ARGB32);
        const QImage b = image.convertToFormat(QImage::Format_ARGB32);
        if (a.size() != b.size()) {
            m_differing << name + " (size)";
            return;
        }
        QRect box;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    box |= QRect(x, y, 1, 1);
        if (!box.isNull())
            m_differing << QStringLiteral("%1 (%2,%3 %4x%5)").arg(name).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
    }

    // The grabs that differ from their reference, one text each.
    const QStringList& differing() const { return m_differing; }

private:
    QString m_outDir;
    QString m_refDir;
    int m_flashTime;
    QStringList m_differing;
};

}  // namespace bb::test
