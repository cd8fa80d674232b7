// VanmirWindow and TEthernet offscreen, clicked like an operator, against real loopback
// peers. Settings go to a temporary configuration folder per test.
#include "common/testing/grab_compare.h"
#include "common/ui/hex_box.h"
#include "common/ui/operator_frame.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/user_data_line.h"
#include "ethernet/io/vanmir_session.h"
#include "ethernet/ui/ethernet_settings_dialog.h"
#include "ethernet/ui/ethernet_settings_store.h"
#include "ethernet/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vanmir;

namespace {

constexpr int kWaitMs = 5000;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit()); }

    // A shown window with the given settings for this run (nothing stored).
    VanmirWindow& open(const EthernetSettings& s)
    {
        WindowOptions o;
        o.overrides = s;
        m_window = std::make_unique<VanmirWindow>(o);
        m_window->setMessageSink([this](const QString& t) { messages << t; });
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }
    QString panel(int i) const { return m_window->statusPanel(i)->text(); }
    QStringList infoLines() const { return m_window->Info->toPlainText().split('\n', Qt::SkipEmptyParts); }
    void type(const QString& line) { m_window->userData()->setText(line); }
    void start()
    {
        QSignalSpy spy(m_window->session(), &VanmirSession::startFinished);
        m_window->Start1->trigger();
        ASSERT_TRUE(spy.count() == 1 || spy.wait(kWaitMs));
    }
    const bb::TelegramListModel& input() const { return *m_window->inputModel(); }

    QTemporaryDir m_config;
    std::unique_ptr<VanmirWindow> m_window;
    QStringList messages;
};

EthernetSettings server()
{
    EthernetSettings s;
    s.Functionality = "Server";
    s.Locale_Port = "0";
    return s;
}

}  // namespace

TEST_F(WindowTest, StartUpShowsTheFrameAndInfoPage)
{
    open(EthernetSettings{});
    EXPECT_EQ(panel(0), " Ethernet");
    EXPECT_TRUE(panel(1).startsWith(" V"));
    EXPECT_EQ(panel(2), " --- ");
    EXPECT_EQ(m_window->PageControl1->tabText(0), "Monitor");
    EXPECT_EQ(m_window->PageControl1->tabText(2), "Info");
    EXPECT_EQ(m_window->PageControl1->currentIndex(), 0);
    EXPECT_EQ(m_window->ComboBox1->currentText(), "1000 ms");
    EXPECT_EQ(m_window->Timer1->interval(), 1000);
    EXPECT_EQ(m_window->Label3->text(), "Autorepeat off");
    EXPECT_EQ(m_window->Start1->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(m_window->Stop1->shortcut(), QKeySequence("Ctrl+P"));
    // The dialog gave its log page away.
    EXPECT_EQ(m_window->ethernetDialog()->PageControl1->indexOf(m_window->Info), -1);
    type("\\h41\\\\h42\\");
    EXPECT_EQ(panel(3), "Senddatalength: 2");
    type("abc\\");
    EXPECT_EQ(panel(3), "Senddatalength: 0");
    EXPECT_TRUE(m_window->SendBtn->isEnabled());
}

// Help with the page there but no program to show it (offscreen there is none).
TEST_F(WindowTest, HelpWithoutABrowserSaysWhatIsMissing)
{
    open(EthernetSettings{});
    m_window->Help1->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("No web browser could be started")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("vanmir.html")) << messages[0].toStdString();
}

TEST_F(WindowTest, SendWhileNotConnectedListsTheEntryAndAnErrorLineListsItsMessage)
{
    open(EthernetSettings{});
    type("abc\\");
    QTest::mouseClick(m_window->SendBtn, Qt::LeftButton);
    auto* out = m_window->outputModel();
    ASSERT_EQ(out->entryCount(), 1u);
    EXPECT_EQ(out->data(out->index(0, 1)).toString(), "3");
    EXPECT_EQ(out->data(out->index(0, 2)).toString(), "decimal number not terminated");
    EXPECT_EQ(out->data(out->index(0, 3)).toString(), "abc");
    EXPECT_EQ(m_window->userData()->historyEntries(), QStringList{"abc\\"});
}

// Datagrams the system dropped are told on the Info page, in one line that a
// later flood brings up to date; every datagram sent is listed or counted there.
TEST_F(WindowTest, DatagramsDroppedBySystemShowOnTheInfoPage)
{
    EthernetSettings s;
    s.TransportProtocol = "UDP";
    s.Functionality = "";
    s.Locale_Port = "0";
    open(s);
    m_window->session()->setUdpReceiveBufferRequest(4096);
    start();
    QUdpSocket peer;
    const quint16 target = m_window->session()->boundPort();
    int sent = 0;
    const auto flood = [&](int count) {
        for (int i = 0; i < count; ++i, ++sent)
            ASSERT_GT(peer.writeDatagram(QByteArray(32, 'f'), QHostAddress::LocalHost, target), 0);
        QTest::qWait(100);  // the flood is taken; the next datagram brings the count
        ASSERT_GT(peer.writeDatagram("last", QHostAddress::LocalHost, target), 0);
        ++sent;
        ASSERT_TRUE(QTest::qWaitFor([&] { return input().entry(input().entryCount() - 1).bytes == "last"; }, kWaitMs));
    };
    flood(3000);
    const quint64 first = m_window->session()->datagramsDroppedBySystem();
    ASSERT_GT(first, 0u);
    EXPECT_EQ(infoLines().last(), QString("%1 datagrams dropped by the system").arg(first));
    const qsizetype lines = infoLines().size();
    flood(3000);
    const quint64 total = m_window->session()->datagramsDroppedBySystem();
    EXPECT_GT(total, first);
    EXPECT_EQ(infoLines().size(), lines);
    EXPECT_EQ(infoLines().last(), QString("%1 datagrams dropped by the system").arg(total));
    EXPECT_EQ(input().entryCount() + total, static_cast<quint64>(sent));
}

TEST_F(WindowTest, UdpSendOfABIsOneDatagramAndEchoesShowInMonitorAndData)
{
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    EthernetSettings s;
    s.TransportProtocol = "UDP";
    s.Functionality = "";
    s.Locale_Port = "0";
    s.Remote_Port = std::to_string(peer.localPort());
    open(s);
    start();
    EXPECT_EQ(panel(2), "Conn.");
    EXPECT_EQ(infoLines().last(), "UDP-Server started");

    type("AB");
    QTest::mouseClick(m_window->SendBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.hasPendingDatagrams(); }, kWaitMs));
    QByteArray d(64, '\0');
    qint64 n = 0;
    QHostAddress from;
    quint16 fromPort = 0;
    n = peer.readDatagram(d.data(), d.size(), &from, &fromPort);
    EXPECT_EQ(d.left(n), QByteArray("AB"));
    EXPECT_FALSE(peer.hasPendingDatagrams());
    auto* out = m_window->outputModel();
    ASSERT_EQ(out->entryCount(), 1u);
    EXPECT_EQ(out->data(out->index(0, 1)).toString(), "2");
    EXPECT_EQ(out->data(out->index(0, 2)).toString(), "41 42 ");

    // What comes back is listed, and painted on the Data page once it is shown.
    peer.writeDatagram(QByteArray("\x01\x02\x7F", 3), QHostAddress::LocalHost, fromPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input().entryCount() == 1; }, kWaitMs));
    EXPECT_EQ(input().entry(0).bytes, QByteArray("\x01\x02\x7F", 3));
    m_window->PageControl1->setCurrentWidget(m_window->dataView());
    EXPECT_EQ(m_window->dataView()->hexBox()->block(), QByteArray("\x01\x02\x7F", 3));

    m_window->Stop1->trigger();
    EXPECT_EQ(infoLines().last(), "UDP-Server stopped");
    EXPECT_EQ(panel(2), " --- ");
    EXPECT_EQ(m_window->SendBtn->styleSheet(), "color: red;");
}

TEST_F(WindowTest, ServerWithSeventeenClientsSendsToSixteenAndKeepsConnUntilTheLastLeaves)
{
    open(server());
    start();
    EXPECT_EQ(infoLines(), QStringList{"Server started"});
    EXPECT_EQ(panel(2), " --- ");
    const quint16 port = m_window->session()->boundPort();
    QSignalSpy accepted(m_window->session(), &VanmirSession::clientAccepted);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 17; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, port);
        QTcpSocket* c = clients.back().get();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c->state() == QAbstractSocket::ConnectedState; }, kWaitMs));
        // Wait until the window has taken it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.count() == i + 1; }, kWaitMs));
    }
    EXPECT_TRUE(accepted.at(15).at(1).toBool());
    EXPECT_FALSE(accepted.at(16).at(1).toBool());  // accepted, not registered
    EXPECT_EQ(panel(2), "Conn.");
    EXPECT_EQ(infoLines().size(), 33);
    EXPECT_TRUE(infoLines()[1].startsWith("New Client: "));
    EXPECT_EQ(infoLines()[1].size(), 12 + 8);
    EXPECT_EQ(infoLines()[2], "127.0.0.1:" + QString::number(clients[0]->localPort()));

    type("ping");
    QTest::mouseClick(m_window->SendBtn, Qt::LeftButton);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(QTest::qWaitFor([&] { return clients[i]->bytesAvailable() == 4; }, kWaitMs)) << i;
    QTest::qWait(50);
    EXPECT_EQ(clients[16]->bytesAvailable(), 0);

    // All but one leave: "Conn." holds; the last one's close shows " --- ".
    for (int i = 0; i < 16; ++i)
        clients[i]->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return infoLines().filter(" closed").size() == 16; }, kWaitMs));
    // The 17th was never registered, so with all 16 gone the state is idle.
    EXPECT_EQ(panel(2), " --- ");
    EXPECT_EQ(input().entryCount(), 16u);  // the 0-byte reads of the closes
}

TEST_F(WindowTest, CloseOfOneOfTwoClientsKeepsConnAndClosingTheWindowStopsTheServer)
{
    open(server());
    start();
    const quint16 port = m_window->session()->boundPort();
    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return infoLines().size() == 3; }, kWaitMs));
    b.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return infoLines().size() == 5; }, kWaitMs));
    a.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return infoLines().last().endsWith(" closed"); }, kWaitMs));
    EXPECT_EQ(panel(2), "Conn.");

    m_window->close();
    EXPECT_EQ(messages, QStringList{"Stop Server"});
    EXPECT_EQ(infoLines().last(), "Server stopped");
    ASSERT_TRUE(b.state() == QAbstractSocket::UnconnectedState || b.waitForDisconnected(kWaitMs));
}

TEST_F(WindowTest, BurstOf3000BytesShowsAsEntriesOfAtMost1501)
{
    QTcpServer peerServer;
    ASSERT_TRUE(peerServer.listen(QHostAddress::LocalHost, 0));
    EthernetSettings s;
    s.Remote_Port = std::to_string(peerServer.serverPort());
    open(s);
    start();
    EXPECT_EQ(infoLines().last(), "Client Connected");
    EXPECT_EQ(panel(2), "Conn.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return peerServer.hasPendingConnections(); }, kWaitMs));
    std::unique_ptr<QTcpSocket> peer(peerServer.nextPendingConnection());
    peer->write(QByteArray(3000, 'z'));
    int total = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            total = 0;
            for (std::size_t i = 0; i < input().entryCount(); ++i)
                total += input().entry(i).length;
            return total == 3000;
        },
        kWaitMs));
    EXPECT_GE(input().entryCount(), 2u);
    for (std::size_t i = 0; i < input().entryCount(); ++i)
        EXPECT_LE(input().entry(i).length, 1501);

    peer->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel(2) == " --- "; }, kWaitMs));
    EXPECT_EQ(input().entry(input().entryCount() - 1).length, 0);
}

TEST_F(WindowTest, RepeatWithIncrementSendsTheHistoryInTurn)
{
    QTcpServer peerServer;
    ASSERT_TRUE(peerServer.listen(QHostAddress::LocalHost, 0));
    EthernetSettings s;
    s.Remote_Port = std::to_string(peerServer.serverPort());
    open(s);
    for (const char* line : {"a", "b", "c"}) {
        type(line);
        QTest::mouseClick(m_window->SendBtn, Qt::LeftButton);  // not connected: only the history grows
    }
    ASSERT_EQ(m_window->userData()->historyEntries(), (QStringList{"a", "b", "c"}));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peerServer.hasPendingConnections(); }, kWaitMs));
    std::unique_ptr<QTcpSocket> peer(peerServer.nextPendingConnection());

    m_window->ComboBox1->setCurrentIndex(0);
    EXPECT_EQ(m_window->Timer1->interval(), 20);
    m_window->CheckBox1->setChecked(true);
    QByteArray got;
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    EXPECT_EQ(m_window->Label3->text(), "Autorepeat On");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            got += peer->readAll();
            return got.size() >= 4;
        },
        kWaitMs));
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    EXPECT_EQ(m_window->Label3->text(), "Autorepeat Off");
    EXPECT_TRUE(got.startsWith("abca")) << got.toStdString();
    EXPECT_FALSE(m_window->Timer1->isActive());
}

TEST_F(WindowTest, SendOfMoreThan65535BytesIsCutAndSaysSo)
{
    QTcpServer peerServer;
    ASSERT_TRUE(peerServer.listen(QHostAddress::LocalHost, 0));
    EthernetSettings s;
    s.Remote_Port = std::to_string(peerServer.serverPort());
    open(s);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peerServer.hasPendingConnections(); }, kWaitMs));
    std::unique_ptr<QTcpSocket> peer(peerServer.nextPendingConnection());
    type(QString(70000, 'q'));
    QTest::mouseClick(m_window->SendBtn, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"SendDdtaLen too long"});
    EXPECT_EQ(m_window->outputModel()->entry(0).length, 65535);
    qint64 got = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            got += peer->readAll().size();
            return got >= 65535;
        },
        kWaitMs));
    QTest::qWait(50);
    got += peer->readAll().size();
    EXPECT_EQ(got, 65535);
}

TEST_F(WindowTest, StateMenuTogglesTheStateWindowAndMissingHelpSaysWhereItLooked)
{
    open(EthernetSettings{});
    TStatusFenster* state = m_window->stateWindow();
    EXPECT_FALSE(state->isVisible());
    m_window->State1->trigger();
    EXPECT_TRUE(state->isVisible());
    m_window->State1->trigger();
    EXPECT_FALSE(state->isVisible());

    m_window->setHelpPage("no-such-page.html");
    m_window->Help1->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Hilfe-Datei nicht gefunden\n" + QCoreApplication::applicationDirPath() +
                               "/help/no-such-page.html");
}

TEST_F(WindowTest, AnErrorRepeatedAtEveryTickLeavesOneBox)
{
    EthernetSettings s;
    s.TransportProtocol = "UDP";
    s.Functionality = "";
    s.Locale_Port = "0";
    s.Remote_IP = "gateway";  // no dotted address: every UDP Send raises
    open(s);
    m_window->setMessageSink(nullptr);  // the real boxes
    start();
    type("AB");
    m_window->ComboBox1->setCurrentIndex(0);
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->outputModel()->entryCount() >= 5; }, kWaitMs));
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    int shown = 0;
    for (const QMessageBox* box : m_window->findChildren<QMessageBox*>())
        shown += box->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
}

// ---- the settings dialog -------------------------------------------------

TEST_F(WindowTest, DialogLoadsDefaultsAppliesTheProtocolRuleAndStoresOnlyOnOk)
{
    bb::SettingsKey key = bb::SettingsKey::user(VanmirWindow::kSettingsKey);
    TEthernet dlg;
    dlg.setSettings(LoadEthernetSettings(key));
    EXPECT_EQ(dlg.settings(), EthernetSettings{});
    EXPECT_EQ(dlg.windowTitle(), "Ethernet Settings");

    dlg.Functionality->setCurrentText("Server");
    dlg.TransportProtocol->setCurrentText("UDP");
    EXPECT_FALSE(dlg.Functionality->isEnabled());
    EXPECT_EQ(dlg.Functionality->currentText(), "");
    dlg.TransportProtocol->setCurrentText("TCP/IP");
    EXPECT_TRUE(dlg.Functionality->isEnabled());
    EXPECT_EQ(dlg.Functionality->currentIndex(), -1);
    EXPECT_EQ(RoleOf(dlg.settings()), Role::TcpClient);

    dlg.Locale_Port->setText("2100");
    ASSERT_EQ(StoreEthernetSettings(key, dlg.settings()), "");
    bb::SettingsKey again = bb::SettingsKey::user(VanmirWindow::kSettingsKey);
    EXPECT_EQ(again.readString("locale_port"), "2100");  // names compare without case
    EXPECT_EQ(again.readString("Functionality", "x"), "");

    // A stored text that matches no item leaves the list without a selection.
    again.writeString("TransportProtocol", "IPX");
    again.sync();
    TEthernet other;
    other.setSettings(LoadEthernetSettings(again));
    EXPECT_EQ(other.TransportProtocol->currentIndex(), -1);
    EXPECT_EQ(other.Locale_Port->text(), "2100");
}

TEST_F(WindowTest, DialogShowsTheOwnAddressInDottedForm)
{
    TEthernet dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The first IPv4 address of the host name; empty only when it does not resolve.
    const QString own = dlg.Label7->text();
    if (own.isEmpty())
        EXPECT_TRUE(TEthernet::ownIpAddress().isEmpty());
    else
        EXPECT_TRUE(ParseIpv4(own.toStdString()).has_value()) << own.toStdString();
}

TEST_F(WindowTest, TheFirstActivationLoadsTheStoredSettingsIntoTheDialog)
{
    EthernetSettings stored;
    stored.Remote_Port = "2345";
    stored.TransportProtocol = "UDP";
    stored.Functionality = "";
    bb::SettingsKey key = bb::SettingsKey::user(VanmirWindow::kSettingsKey);
    ASSERT_EQ(StoreEthernetSettings(key, stored), "");

    m_window = std::make_unique<VanmirWindow>(WindowOptions{});
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    TEthernet* dlg = m_window->ethernetDialog();
    EXPECT_EQ(dlg->settings(), stored);
    EXPECT_FALSE(dlg->Functionality->isEnabled());
}

TEST_F(WindowTest, CancelledDialogKeepsItsFieldsForTheWindowButStoresNothing)
{
    WindowOptions o;  // stored settings in use, as in a normal run
    m_window = std::make_unique<VanmirWindow>(o);
    m_window->setMessageSink([this](const QString& t) { messages << t; });
    m_window->show();
    TEthernet* dlg = m_window->ethernetDialog();
    QTimer::singleShot(0, dlg, [dlg] {
        dlg->Remote_Port->setText("2345");
        QTest::mouseClick(dlg->AbbruchBtn, Qt::LeftButton);
    });
    m_window->Einstellungen1->trigger();
    EXPECT_EQ(dlg->settings().Remote_Port, "2345");
    EXPECT_FALSE(bb::SettingsKey::user(VanmirWindow::kSettingsKey).valueExists("Remote_Port"));

    QTimer::singleShot(0, dlg, [dlg] { QTest::mouseClick(dlg->OKBtn, Qt::LeftButton); });
    m_window->Einstellungen1->trigger();
    EXPECT_EQ(bb::SettingsKey::user(VanmirWindow::kSettingsKey).readString("Remote_Port"), "2345");
    EXPECT_TRUE(m_window->stateWindow()->lines().contains("Change Settings"));
}

TEST_F(WindowTest, PingOfLoopbackRepliesOrSaysWhyItCannot)
{
    TEthernet dlg;
    QSignalSpy done(&dlg, &TEthernet::pingDone);
    QTest::mouseClick(dlg.PingBtn, Qt::LeftButton);
    ASSERT_TRUE(done.wait(3000));
    const QString text = dlg.Label8->text();
    if (text.startsWith("Ping not available"))
        GTEST_SKIP() << text.toStdString();
    EXPECT_TRUE(text.startsWith("Reply from: 127.0.0.1  time <")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("ms"));
    EXPECT_GE(text.section('<', 1).chopped(2).toInt(), 1);

    dlg.Remote_IP->setText("no.such.address");
    QTest::mouseClick(dlg.PingBtn, Qt::LeftButton);
    ASSERT_TRUE(done.wait(3000));
    EXPECT_EQ(dlg.Label8->text(), "No Reply from host no.such.address");
}

// ---- what is kept between runs -------------------------------------------

TEST_F(WindowTest, ClosingStoresTheLineHistoryAndPlaceAndTheNextRunRestoresThem)
{
    {
        VanmirWindow w;
        w.setMessageSink([](const QString&) {});
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.userData()->setText("one");
        w.SendBtnClick();
        w.userData()->setText("two\\h0D\\");
        w.SendBtnClick();
        w.close();
    }
    bb::SettingsKey key = bb::SettingsKey::user(VanmirWindow::kToolKey);
    EXPECT_EQ(key.readString("UserData"), "two\\h0D\\");
    EXPECT_EQ(key.readInteger("UserDataCount"), 2);
    EXPECT_EQ(key.readString("UserData1"), "two\\h0D\\");
    EXPECT_EQ(key.readBinary("WindowPosition").size(), 16);

    VanmirWindow again;
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.userData()->text(), "two\\h0D\\");
    EXPECT_EQ(again.userData()->historyEntries(), (QStringList{"one", "two\\h0D\\"}));
    EXPECT_EQ(again.statusPanel(3)->text(), "Senddatalength: 4");
    again.close();
}

TEST_F(WindowTest, RunWithCommandLineSettingsWritesNothingBack)
{
    EthernetSettings s;
    s.Remote_Port = "2999";
    open(s);
    EXPECT_EQ(m_window->ethernetDialog()->Remote_Port->text(), "2999");
    type("xyz");
    m_window->SendBtnClick();
    TEthernet* dlg = m_window->ethernetDialog();
    QTimer::singleShot(0, dlg, [dlg] { QTest::mouseClick(dlg->OKBtn, Qt::LeftButton); });
    m_window->Einstellungen1->trigger();
    m_window->close();
    EXPECT_TRUE(bb::SettingsKey::user(VanmirWindow::kToolKey).valueNames().isEmpty());
    EXPECT_TRUE(bb::SettingsKey::user(VanmirWindow::kSettingsKey).valueNames().isEmpty());
}

TEST_F(WindowTest, EnterInTheLineSendsAndTheGapColumnIsKeptUnderTheToolKey)
{
    {
        VanmirWindow w;
        w.setMessageSink([](const QString&) {});
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.userData()->setText("AB");
        QTest::keyClick(w.userData()->combo()->lineEdit(), Qt::Key_Return);
        ASSERT_EQ(w.outputModel()->entryCount(), 1u);  // listed though not connected
        EXPECT_EQ(w.outputModel()->columnCount(), 4);
        EXPECT_EQ(w.ListView1->contextMenuPolicy(), Qt::ActionsContextMenu);
        w.frame()->gapToggle()->trigger();
        EXPECT_EQ(w.outputModel()->columnCount(), 5);
        EXPECT_EQ(w.inputModel()->columnCount(), 5);
        w.close();
    }
    EXPECT_EQ(bb::SettingsKey::user(VanmirWindow::kToolKey).readInteger("GapColumn"), 1);
    VanmirWindow again;
    again.setMessageSink([](const QString&) {});
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.inputModel()->columnCount(), 5);
    again.close();
}

// ---- screenshots ---------------------------------------------------------

// Grabs the main window in a few states, with fixed list entries so no clock
// shows. With VANMIR_GRAB_DIR set it writes <state>.png there; with
// VANMIR_GRAB_REFERENCE set as well it compares every grab pixel by pixel with the
// PNG of the same name there. Used to check that a change of the window's
// construction leaves it looking exactly as before.
TEST_F(WindowTest, GrabsMatchTheReferenceImages)
{
    const QString outDir = qEnvironmentVariable("VANMIR_GRAB_DIR");
    if (outDir.isEmpty())
        GTEST_SKIP() << "set VANMIR_GRAB_DIR (and VANMIR_GRAB_REFERENCE to compare)";
    bb::test::GrabComparer grabs(outDir, qEnvironmentVariable("VANMIR_GRAB_REFERENCE"));
    EthernetSettings s;
    s.TransportProtocol = "UDP";
    s.Functionality = "";
    s.Locale_Port = "0";
    open(s);
    const auto grab = [&](const QString& name) { grabs.grab(*m_window, name); };
    grab("idle");

    type("\\h41\\\\h42\\ abc");
    for (int i = 0; i < 3; ++i) {
        const QByteArray b = QByteArray("AB\x01\x7F", 4).repeated(i + 1);
        m_window->outputModel()->append(bb::TelegramEntry{"09:05.07,04" + QString::number(i), int(b.size()), b});
        m_window->inputModel()->append(bb::TelegramEntry{"09:05.08,04" + QString::number(i), int(b.size()), b});
    }
    m_window->outputModel()->flush();
    m_window->inputModel()->flush();
    grab("lists");

    m_window->dataView()->showBlock(QByteArray("0123456789abcdefghijklmnopqrstuvwxyz\x01\x02", 38));
    m_window->PageControl1->setCurrentWidget(m_window->dataView());
    grab("data");

    start();
    m_window->Stop1->trigger();  // Info lines, red Send caption
    m_window->PageControl1->setCurrentWidget(m_window->Info);
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);  // "Autorepeat On"
    grab("info_repeat");
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    EXPECT_TRUE(grabs.differing().isEmpty()) << grabs.differing().join(", ").toStdString();
}
