#include "common/ui/user_data_line.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(UserDataLine, EchoAndSendRuleFollowEveryChange)
{
    bb::UserDataLine line;
    QSignalSpy allowed(&line, &bb::UserDataLine::sendAllowedChanged);
    EXPECT_EQ(line.echo()->text(), "empty output data");
    EXPECT_FALSE(line.sendAllowed());

    line.show();
    line.combo()->setFocus();
    QTest::keyClicks(line.combo(), "A\\h4");
    EXPECT_EQ(line.echo()->text(), "Hex-number too big / wrong length");
    EXPECT_FALSE(line.sendAllowed());
    EXPECT_EQ(line.bytes(), QByteArray("A"));
    QTest::keyClicks(line.combo(), "2\\");
    EXPECT_EQ(line.echo()->text(), "41 42 ");
    EXPECT_TRUE(line.sendAllowed());
    // "A" allowed Send, "A\\" took it back, "A\\h42\\" allows it again.
    ASSERT_EQ(allowed.count(), 3);
    EXPECT_TRUE(allowed.at(0).at(0).toBool());
    EXPECT_FALSE(allowed.at(1).at(0).toBool());
    EXPECT_TRUE(allowed.at(2).at(0).toBool());

    line.setText(QString(QChar(0x20AC)));  // low eight bits of U+20AC
    EXPECT_EQ(line.echo()->text(), "AC ");

    line.setText(QString(70000, u'x'));  // longer than a line edit takes by default
    EXPECT_EQ(line.bytes().size(), 70000);
}

TEST(UserDataLine, EchoCutAndOwnMessage)
{
    bb::UserDataLineConfig cfg;
    cfg.echoCut = 3;
    cfg.message = [](const bb::UserDataResult&) { return QString("Error in user data"); };
    bb::UserDataLine line(cfg);
    line.setText("ABCDEF");
    EXPECT_EQ(line.echo()->text(), "41 42 43 ");
    EXPECT_EQ(line.bytes().size(), 6);
    line.setText("\\300\\");
    EXPECT_EQ(line.echo()->text(), "Error in user data");

    cfg.sendRule = bb::UserDataLineConfig::SendRule::Always;
    bb::UserDataLine always(cfg);
    always.setText("AB\\h");
    EXPECT_TRUE(always.sendAllowed());
    EXPECT_EQ(always.bytes(), QByteArray("AB"));
}

TEST(UserDataLine, HistoryPerToolAndPicking)
{
    bb::UserDataLineConfig loose;
    loose.compare = bb::UserDataHistory::Compare::IgnoreCase;
    loose.complete = true;
    bb::UserDataLine exact, murvane(loose);
    for (auto* l : {&exact, &murvane}) {
        for (const char* t : {"abc", "ABC", "x"}) {
            l->setText(t);
            l->addToHistory();
        }
    }
    EXPECT_EQ(exact.historyEntries(), (QStringList{"abc", "ABC", "x"}));
    EXPECT_EQ(murvane.historyEntries(), (QStringList{"abc", "x"}));
    EXPECT_EQ(exact.combo()->currentText(), "x");  // adding keeps the line as it is
    EXPECT_EQ(exact.combo()->completer(), nullptr);
    ASSERT_NE(murvane.combo()->completer(), nullptr);
    EXPECT_EQ(murvane.combo()->completer()->caseSensitivity(), Qt::CaseInsensitive);

    // Picking an entry puts its text into the line and evaluates it.
    exact.combo()->setCurrentIndex(1);
    EXPECT_EQ(exact.text(), "ABC");
    EXPECT_EQ(exact.echo()->text(), "41 42 43 ");

    for (int i = 0; i < 25; ++i) {
        exact.setText(QString("line %1").arg(i));
        exact.addToHistory();
    }
    EXPECT_EQ(exact.combo()->count(), 20);
    EXPECT_EQ(exact.combo()->itemText(0), "line 5");
    exact.clearHistory();
    EXPECT_EQ(exact.combo()->count(), 0);
    EXPECT_EQ(exact.text(), "line 24");
}

}  // namespace
