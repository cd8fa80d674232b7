#include "common/core/product_version.h"
#include "common/ui/about_box.h"
#include "common/ui/help.h"
#include "common/ui/status_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(TStatusFenster, CloseOnlyHidesAndKeepsLines)
{
    TStatusFenster w;
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "State Window");
    w.addLine("RESET Profibus DP");  // written while hidden
    w.show();
    EXPECT_EQ(w.lines(), QStringList{"RESET Profibus DP"});
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(w.isVisible());
    w.addLine("ERROR: Reset failed.");
    w.toggle();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.lines(), (QStringList{"RESET Profibus DP", "ERROR: Reset failed."}));
    w.toggle();
    EXPECT_FALSE(w.isVisible());

    w.clearstatewindow1->trigger();
    EXPECT_TRUE(w.lines().isEmpty());
    w.clearstatewindow1->trigger();  // on an empty window nothing happens
    EXPECT_TRUE(w.lines().isEmpty());
    EXPECT_EQ(w.clearstatewindow1->text(), "clear state window");
}

TEST(TAboutForm, ShowsVersionAndFixedSize)
{
    TAboutForm about;
    EXPECT_EQ(about.windowTitle(), "About ...");
    EXPECT_EQ(about.size(), QSize(375, 399));
    EXPECT_EQ(about.Label6->text(), "Version " + QString::fromStdString(bb::ProductVersion()));
    EXPECT_NE(about.Label6->text(), "Version ");
}

TEST(Help, FindsTheSuitePagesAndNothingElse)
{
    const QString index = bb::helpPagePath("index.html");
    ASSERT_FALSE(index.isEmpty());
    EXPECT_TRUE(QFileInfo(index).isFile());
    EXPECT_TRUE(bb::helpPagePath("no-such-page.html").isEmpty());
    EXPECT_EQ(bb::tryOpenHelp("no-such-page.html"), bb::HelpOpened::PageMissing);
}

// A page that is there but no program to show it (no xdg-open on the PATH; the
// offscreen platform has no launcher at all): the operator learns that a browser is
// missing, not that the page is, and where the page is.
TEST(Help, SaysWhatIsMissingWhenNoBrowserStarts)
{
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    qputenv("PATH", bin.path().toLocal8Bit());
    QStringList said;
    bb::openHelpOrSay("index.html", [&](const QString& text) { said << text; });
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith("No web browser could be started")) << said[0].toStdString();
    EXPECT_TRUE(said[0].endsWith(bb::helpPagePath("index.html"))) << said[0].toStdString();

    said.clear();
    bb::openHelpOrSay("no-such-page.html", [&](const QString& text) { said << text; });
    EXPECT_EQ(said, QStringList{"Help page not found: no-such-page.html"});

    qputenv("PATH", path);
}

}  // namespace
