// Update check and installer download against a small HTTP server on 127.0.0.1.
#include <QSplitter>
#include <QScrollArea>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <openssl/evp.h>

#include "AppTest.h"
#include "app/platform/KnownFolders.h"
#include "app/platform/Shell.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/TitleBar.h"
#include "app/shell/MainForm.h"
#include "app/update/NewVersionForm.h"
#include "app/update/StartupUpdateCheck.h"
#include "app/update/UpdateCheck.h"
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

using namespace tavelo;
using namespace tavelo::test;

namespace {

struct Reply {
    Reply(int status_ = 200, QByteArray body_ = {}, bool chunked_ = false, bool noLength_ = false,
          bool silent_ = false, QByteArray location_ = {})
        : status(status_), body(std::move(body_)), chunked(chunked_), noLength(noLength_), silent(silent_),
          location(std::move(location_)) {}
    // Status code written into the status line; Send ignores it and always answers 200 when
    // dribbleMs or endlessBytes is set.
    int status;
    QByteArray body;
    // When set, Send splits the body into 1000-byte chunks, each prefixed by its size in hex, so a
    // 300000-byte body goes out as 300 chunks.
    bool chunked;
    // Leaves out Content-Length, so the client can only find the end of the body when the server
    // closes the connection.
    bool noLength;
    bool silent;  // accept and never answer
    // Sent as a Location header when not empty; used with a 3xx status to point at another route
    // of the same server.
    QByteArray location;
    int delayMs = 0;         // answer only after this long
    int dribbleMs = 0;       // send the body one byte at a time, this often, without end
    // With 1500000000 the header promises far more than can be streamed before kServerPatienceMs
    // ends the answer.
    qint64 endlessBytes = 0; // announce this length and stream filler as fast as the client reads
};

// The server gives up on an endless answer after this long, so that a client
// without limits still ends its test (and fails it by the time it took).
constexpr int kServerPatienceMs = 5000;

// Answers GET requests from a table of paths; records what it was asked.
class TestServer : public QTcpServer {
public:
    // Keyed by the exact request path; a path with no entry gets a 404 with body "not found".
    std::map<QByteArray, Reply> routes;
    // Every request path in arrival order, so a test can count how many requests reached the
    // server.
    QList<QByteArray> paths;
    // One entry per request that carried a User-Agent header, matched without regard to case.
    QList<QByteArray> userAgents;
    qint64 bytesSent = 0;  // of endless answers, until the client let go

    // Listens on a loopback port chosen by the system; Base gives the matching URL prefix that
    // init puts into UpdateConfig().BaseUrl.
    TestServer() { QVERIFY(listen(QHostAddress::LocalHost)); }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

protected:
    // Each connection gets its own socket, parented to the server so that resetting the server
    // also removes sockets still open, plus a heap buffer for the request.
    void incomingConnection(qintptr fd) override {
        auto* s = new QTcpSocket(this);
        s->setSocketDescriptor(fd);
        // Request bytes can arrive over several reads, so they collect here until the blank line
        // ending the headers; the disconnected handler frees it.
        auto* buffer = new QByteArray;
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            buffer->append(s->readAll());
            if (!buffer->contains("\r\n\r\n")) return;
            const QList<QByteArray> lines = buffer->split('\n');
            // The request line reads "GET /path HTTP/1.1", so the second space-separated word is
            // the path; value(1) gives an empty path if it is missing.
            const QByteArray path = lines[0].split(' ').value(1);
            paths << path;
            for (const QByteArray& l : lines)
                if (l.toLower().startsWith("user-agent:")) userAgents << l.mid(11).trimmed();
            buffer->clear();
            auto it = routes.find(path);
            // Copied by value, so a delayed answer keeps the reply as it was when the request came
            // in.
            Reply r = it == routes.end() ? Reply{404, "not found"} : it->second;
            // A silent reply sends nothing and keeps the connection open, so only the client's own
            // time-outs can end the request.
            if (r.silent) return;
            if (r.delayMs > 0) {
                Reply now = r;
                now.delayMs = 0;
                // The socket is the timer's context, so the delayed answer is dropped if the
                // socket is gone before it fires.
                QTimer::singleShot(r.delayMs, s, [this, s, now] { Send(s, now); });
                return;
            }
            Send(s, r);
        });
        connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
            delete buffer;
            s->deleteLater();
        });
    }

    // Writes either an open-ended stream driven by a timer, or a complete answer at once followed
    // by closing the connection.
    void Send(QTcpSocket* s, const Reply& r) {
            if (r.dribbleMs > 0 || r.endlessBytes > 0) {
                // A dribbling answer carries no length, so it has no announced end; an endless one
                // announces endlessBytes but never gets near it.
                QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
                if (r.endlessBytes > 0) head += "Content-Length: " + QByteArray::number(r.endlessBytes) + "\r\n";
                s->write(head + "\r\n");
                QElapsedTimer since;
                since.start();
                auto* timer = new QTimer(s);
                // Dribbling ticks every dribbleMs; an endless stream ticks every millisecond and
                // lets the write queue decide whether to add more.
                timer->start(r.dribbleMs > 0 ? r.dribbleMs : 1);
                connect(timer, &QTimer::timeout, s, [this, s, r, since, timer] {
                    // Stops once patience runs out or the client has hung up; disconnecting lets
                    // the disconnected handler free the buffer and the socket.
                    if (since.elapsed() > kServerPatienceMs || s->state() != QAbstractSocket::ConnectedState) {
                        timer->stop();
                        s->disconnectFromHost();
                        return;
                    }
                    if (r.dribbleMs > 0) s->write("2");
                    else if (s->bytesToWrite() < 256 * 1024) {
                        s->write(QByteArray(64 * 1024, 'x'));
                        bytesSent += 64 * 1024;
                    }
                });
                return;
            }
            // The reason phrase is a fixed "X"; only the number matters to the client.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nConnection: close\r\n";
            if (!r.location.isEmpty()) head += "Location: " + r.location + "\r\n";
            if (r.chunked) {
                head += "Transfer-Encoding: chunked\r\n\r\n";
                // For example 2500 bytes go out as chunks of 1000, 1000 and 500, with sizes
                // written as 3e8, 3e8 and 1f4.
                for (int i = 0; i < r.body.size(); i += 1000) {
                    const QByteArray part = r.body.mid(i, 1000);
                    head += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
                }
                // The zero-size chunk ends the chunked body.
                head += "0\r\n\r\n";
            } else {
                if (!r.noLength) head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
                head += "\r\n" + r.body;
            }
            s->write(head);
            // Closing the connection is what marks the end of a body sent without Content-Length.
            s->disconnectFromHost();
    }
};

// A throw-away Ed25519 key pair for signing test installers.
struct KeyPair {
    // Owned by this object and freed in the destructor; tst_Update holds one for the whole run, so
    // every test signs with the same key.
    EVP_PKEY* key = nullptr;
    KeyPair() {
        EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(c);
        EVP_PKEY_keygen(c, &key);
        EVP_PKEY_CTX_free(c);
    }
    ~KeyPair() { EVP_PKEY_free(key); }
    // The raw 32-byte Ed25519 public key, the form that init passes to UpdateConfig().PublicKey.
    QByteArray Public() const {
        QByteArray pub(32, 0);
        size_t n = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(pub.data()), &n);
        return pub;
    }
    // Ed25519 signs the message itself, so no digest is named in EVP_DigestSignInit and the
    // one-shot EVP_DigestSign is used; the signature is 64 bytes.
    QByteArray Sign(const QByteArray& msg) const {
        QByteArray sig(64, 0);
        size_t n = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &n,
                       reinterpret_cast<const unsigned char*>(msg.constData()), msg.size());
        EVP_MD_CTX_free(ctx);
        return sig;
    }
};

}  // namespace

// Lets data tables carry whole Reply values through QTest::addColumn<Reply>; the defaulted
// constructor arguments give Reply the default constructor this needs.
Q_DECLARE_METATYPE(Reply)

class tst_Update : public QObject {
    Q_OBJECT
    std::unique_ptr<FreshHome> home;
    // Its seen list holds the dialogs that came up during a test, and its answer callback decides
    // how each one is closed.
    std::unique_ptr<ModalWatcher> watcher;
    std::unique_ptr<TestServer> server;
    KeyPair keys;
    // Filled by the hooks set in init: started with files the shell was asked to open, opened with
    // URLs.
    QStringList started, opened;

    // Serves the two files the version check fetches; tests that need a different answer overwrite
    // one of these routes afterwards.
    void Serve(const QByteArray& version, const QByteArray& changes = "Faster export\n") {
        server->routes["/download/version/tavelo-version.html"] = Reply{200, version};
        server->routes["/download/version/tavelo-changes.html"] = Reply{200, changes};
    }
    // The tests expect the downloaded installer under this fixed name in the temporary folder.
    QString InstallerPath() const { return QDir::tempPath() + "/qzl_update.exe"; }

private slots:
    // Each test gets a fresh home and a new server on a new port; the overrides come after
    // LoadUpdateConfig so they are the values in force.
    void init() {
        home = std::make_unique<FreshHome>();
        watcher = std::make_unique<ModalWatcher>();
        server = std::make_unique<TestServer>();
        LoadUpdateConfig();
        UpdateConfig().BaseUrl = server->Base();
        UpdateConfig().PublicKey = keys.Public();
        UpdateConfig().ReadTimeoutMs = 10000;
        // MandatoryUpdate and UpdateMessage are globals set by the check, so resetting them keeps
        // one test's result out of the next.
        MandatoryUpdate = false;
        UpdateMessage.clear();
        started.clear();
        opened.clear();
        gShellOpenFileHook = [this](const QString& p) { started << p; };
        gShellOpenUrlHook = [this](const QString& u) { opened << u; };
    }
    // The hooks capture this test object's lists, so they are cleared before the next test or
    // another suite can call them.
    void cleanup() {
        gShellOpenFileHook = nullptr;
        gShellOpenUrlHook = nullptr;
        server.reset();
        watcher.reset();
        home.reset();
    }

    // The rows expect the first number to show as a version with one decimal (26 as 2.6, 30 as
    // 3.0); 25 matches the running version and shows nothing, and a second number of 26 makes the
    // update mandatory.
    void versionLines_data() {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("mandatory");
        QTest::newRow("same") << QByteArray("25/20\r\n") << false << false;
        QTest::newRow("newer") << QByteArray("26/20\n") << true << false;
        QTest::newRow("mandatory") << QByteArray("30/26") << true << true;
        // Without a slash, or with a space after the second number, nothing is offered, while CRLF
        // and LF endings are both accepted.
        QTest::newRow("no slash") << QByteArray("26\n") << false << false;
        QTest::newRow("trailing space") << QByteArray("26/20 \n") << false << false;
        QTest::newRow("empty") << QByteArray("") << false << false;
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF" "26/20") << true << false;
    }
    void versionLines() {
        QFETCH(QByteArray, version);
        QFETCH(bool, shown);
        QFETCH(bool, mandatory);
        // The changes text mixes CRLF, LF and runs of blank lines; the expected message has one
        // line per entry, so blank lines are dropped.
        Serve(version, "First\r\n\r\nSecond\n\n\nThird");
        QCOMPARE(CheckForNewVersion(), shown);
        QCOMPARE(MandatoryUpdate, mandatory);
        // The first request must carry this exact User-Agent, whether or not an update is offered.
        QCOMPARE(server->userAgents.value(0), QByteArray("Mozilla/4.0 (compatible; MyApp)"));
        if (!shown) return;
        const QString changes = "\n\nWhat's new:\nFirst\nSecond\nThird\n";
        if (mandatory)
            QCOMPARE(UpdateMessage, "This version of the software is out of date. You must download the current "
                                    "version 3.0 to continue using the software." + changes);
        else
            QCOMPARE(UpdateMessage, "The new version 2.6 is available" + changes);
    }

    // Three failures in turn: every path 404, then the version present but the changes file
    // missing, then a port with nothing listening; none may set MandatoryUpdate.
    void serverErrorsShowNothing() {
        QVERIFY(!CheckForNewVersion());  // 404 for everything
        server->routes["/download/version/tavelo-version.html"] = Reply{200, "26/20"};
        QVERIFY(!CheckForNewVersion());  // changes file missing
        UpdateConfig().BaseUrl = "http://127.0.0.1:1";
        QVERIFY(!CheckForNewVersion());  // refused
        QVERIFY(!MandatoryUpdate);
    }

    void redirectsAreFollowed() {
        Serve("26/20");
        // A 302 whose Location is a path only, so the client has to resolve it against the same
        // server.
        server->routes["/old/version"] = Reply{302, "", false, false, false, "/download/version/tavelo-version.html"};
        // The third argument acts as the number of redirects allowed: with 10 the hop is followed,
        // with 0 the call yields no value.
        QVERIFY(HttpGet(server->Base() + "/old/version", 5000, 10, nullptr).value_or("") == "26/20");
        QVERIFY(!HttpGet(server->Base() + "/old/version", 5000, 0, nullptr));
    }

    void readTimeOut() {
        // The server accepts but never answers, so the 300 ms read time-out must end the check
        // well within the 5000 ms bound.
        server->routes["/download/version/tavelo-version.html"] = Reply{200, "", false, false, true};
        UpdateConfig().ReadTimeoutMs = 300;
        QElapsedTimer t;
        t.start();
        QVERIFY(!CheckForNewVersion());
        QVERIFY(t.elapsed() < 5000);
    }

    // A server that holds the answer back, trickles it or never ends it costs at most
    // the deadline; the answer is capped in size.
    void boundedAnswers_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("shown");
        Reply silent{200, "", false, false, true};
        Reply slow{200, "26/20"};
        // 2500 ms is past the 800 ms deadline that boundedAnswers sets, so the answer must never
        // be waited for.
        slow.delayMs = 2500;
        Reply dribbling{200, ""};
        // One byte every 100 ms keeps each read inside the read time-out, so only the overall
        // deadline can stop it.
        dribbling.dribbleMs = 100;
        Reply endless{200, ""};
        // Announces 1500000000 bytes; boundedAnswers allows the server to send less than 8 MiB, so
        // the client has to stop reading early.
        endless.endlessBytes = 1500000000;
        Reply endlessChunked{200, "", true};
        endlessChunked.endlessBytes = 1500000000;
        // Six bytes of "26/20\n" plus 65530 of filler make exactly 65536 bytes, which must still
        // be accepted, while one byte more must fail with or without Content-Length.
        QByteArray atCap = "26/20\n" + QByteArray(64 * 1024 - 6, 'x');
        QTest::newRow("silent") << silent << false;
        QTest::newRow("slow") << slow << false;
        QTest::newRow("dribbling") << dribbling << false;
        QTest::newRow("1.5 GB") << endless << false;
        QTest::newRow("at the cap") << Reply{200, atCap} << true;
        QTest::newRow("one byte over the cap") << Reply{200, atCap + "x"} << false;
        QTest::newRow("over the cap, no length") << Reply{200, atCap + "x", false, true} << false;
    }
    void boundedAnswers() {
        QFETCH(Reply, reply);
        QFETCH(bool, shown);
        Serve("26/20");
        server->routes["/download/version/tavelo-version.html"] = reply;
        UpdateConfig().ReadTimeoutMs = 10000;  // a per-read time-out alone never ends a trickle
        UpdateConfig().DeadlineMs = 800;
        QElapsedTimer t;
        t.start();
        QCOMPARE(CheckForNewVersion(), shown);
        // 2500 ms leaves room above the 800 ms deadline but not enough to wait out the slow row's
        // delay.
        QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(server->bytesSent < 8 * 1024 * 1024, qPrintable(QString::number(server->bytesSent)));
    }

    // The check from the Help menu runs in the background under a busy cursor.
    void helpCheckStaysResponsive() {
        // The silent route keeps the check busy for the whole 1000 ms deadline, long enough to
        // look at the window while it runs.
        server->routes["/download/version/tavelo-version.html"] = Reply{200, "", false, false, true};
        UpdateConfig().ReadTimeoutMs = 3000;
        UpdateConfig().DeadlineMs = 1000;
        TMainForm form;
        form.show();
        QElapsedTimer t;
        t.start();
        form.Actions()->Get(TActionId::ActionCheckForUpdates)->trigger();
        // The action must return long before the deadline, showing the request does not hold up
        // the caller.
        QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        form.Actions()->Get(TActionId::ActionCheckForUpdates)->trigger();  // a second request while one runs is not started
        // The message comes only after the deadline, and by then the busy cursor must be gone.
        QTRY_COMPARE_WITH_TIMEOUT(watcher->seen.size(), size_t(1), 5000);
        QCOMPARE(watcher->seen[0].text, QString("There are no available updates."));
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(server->paths.size(), 1);
    }

    // From Help the new-version window is centred on the screen, not on the main window.
    void helpWindowIsCentredOnTheScreen() {
        Serve("26/20");
        TMainForm form;
        // A small window in the corner, so its centre is far from the screen's and a dialog
        // centred on it would fail the check.
        form.setWindowState(Qt::WindowNoState);
        form.setGeometry(0, 0, 560, 420);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QPoint centre;
        // Records where the dialog landed, then dismisses it.
        watcher->answer = [&](QDialog* d) {
            centre = d->frameGeometry().center();
            d->reject();
        };
        form.Actions()->Get(TActionId::ActionCheckForUpdates)->trigger();
        QTRY_COMPARE(watcher->seen.size(), size_t(1));
        const QPoint screen = form.screen()->availableGeometry().center();
        QVERIFY2((centre - screen).manhattanLength() <= 6,  // the frame is not known before showing
                 qPrintable(QString("%1,%2 vs %3,%4").arg(centre.x()).arg(centre.y()).arg(screen.x()).arg(screen.y())));
    }

    // At start-up the main window is there at once; a newer version's window comes over it.
    void startupCheckComesOverTheWindow_data() {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("goesOn");
        // An optional update skipped leaves the main window open; a mandatory one closed by Exit
        // or by the window's close button ends it.
        QTest::newRow("skip") << QByteArray("26/20") << "Skip" << true;
        QTest::newRow("mandatory, exit") << QByteArray("30/26") << "Exit" << false;
        QTest::newRow("mandatory, closed") << QByteArray("30/26") << "" << false;
    }
    void startupCheckComesOverTheWindow() {
        QFETCH(QByteArray, version);
        QFETCH(QString, press);
        QFETCH(bool, goesOn);
        Serve(version);
        // The 300 ms delay shows that StartUpdateCheckOver returns before any answer has arrived.
        server->routes["/download/version/tavelo-version.html"].delayMs = 300;
        TMainForm form;
        form.show();
        QWidget* over = nullptr;
        watcher->answer = [&](QDialog* d) {
            // The parent is recorded so the test can check that the dialog opens over the main
            // window.
            over = d->parentWidget();
            QVERIFY(form.isVisible());
            if (press.isEmpty()) d->close();
            else ModalWatcher::Press(d, press);
        };
        StartUpdateCheckOver(form);
        QVERIFY(watcher->seen.empty());  // nothing waits for the server
        QTRY_COMPARE(watcher->seen.size(), size_t(1));
        QCOMPARE(over, &form);
        // The main window closes only after the dialog has returned, hence the polling compare.
        QTRY_COMPARE(form.isVisible(), goesOn);
    }

    // The program itself: a server that never answers does not hold back the window.
    void programShowsItsWindowAtOnce() {
        // Runs the real program as a separate process, its configuration pointing the update
        // server at a route that never answers.
        server->routes["/download/version/tavelo-version.html"] = Reply{200, "", false, false, true};
        QFile conf(home->Config());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(("[General]\nUpdateServer=" + server->Base() + "\n").toUtf8());
        conf.close();
        QProcess program;
        // The test expects the program, given this option, to print "shown after N ms" and to exit
        // by itself.
        program.start(TAVELO_BIN_DIR "/tavelo", {"--quit-when-shown"});
        QVERIFY(program.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 30000);
        const QByteArray out = program.readAllStandardOutput();
        const QRegularExpressionMatch m = QRegularExpression("shown after (\\d+) ms").match(QString::fromUtf8(out));
        QVERIFY2(m.hasMatch(), out.constData());
        QVERIFY2(m.captured(1).toInt() < 8000, out.constData());
    }

    void windowStatesAndMandatoryClose() {
        Serve("30/26");
        QVERIFY(CheckForNewVersion());
        TfrmNewVersion form;
        form.show();
        // With a mandatory update the form starts with Tag 1, and the cancel button reads Exit.
        QCOMPARE(form.Tag, 1);
        QCOMPARE(form.btUpdateNow->text(), QString("Update Now"));
        QCOMPARE(form.btCancel->text(), QString("Exit"));
        QCOMPARE(form.Label1->text(), UpdateMessage);
        QCOMPARE(form.windowTitle(), QString(" Tavelo"));
        QVERIFY(form.width() >= 420 && form.height() >= 189);
        QVERIFY(!form.ProgressBar1->isVisible());
        form.btCancel->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.Tag, 0);  // start-up ends the program
    }

    // With an optional update the cancel button reads Skip, and pressing it leaves Tag at 1.
    void skipLetsTheProgramGoOn() {
        Serve("26/20");
        QVERIFY(CheckForNewVersion());
        TfrmNewVersion form;
        form.show();
        QCOMPARE(form.btCancel->text(), QString("Skip"));
        form.btCancel->click();
        QCOMPARE(form.Tag, 1);
    }

    void signedDownloadStartsTheInstaller_data() {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("noLength");
        QTest::newRow("content length") << false << false;
        QTest::newRow("chunked") << true << false;
        QTest::newRow("no length") << false << true;
    }
    void signedDownloadStartsTheInstaller() {
        QFETCH(bool, chunked);
        QFETCH(bool, noLength);
        // Byte i is i*7 modulo 256; 300000 bytes span 300 chunks in the chunked row.
        QByteArray installer(300000, 0);
        for (int i = 0; i < installer.size(); ++i) installer[i] = char(i * 7);
        Serve("26/20");
        server->routes["/download/tavelo.exe"] = Reply{200, installer, chunked, noLength};
        // The signature covers the installer bytes and is served as base64 with a trailing
        // newline.
        server->routes["/download/tavelo.exe.sig"] = Reply{200, keys.Sign(installer).toBase64() + "\n"};
        QVERIFY(CheckForNewVersion());
        TfrmNewVersion form;
        form.show();
        int maxProgress = 0;
        // Keeps the highest value the bar reaches during the download.
        connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int v) { maxProgress = std::max(maxProgress, v); });
        // The checks that follow expect this call to return only after download, verification and
        // start are done.
        form.btUpdateNowClick();
        QVERIFY(watcher->seen.empty());
        QCOMPARE(started, QStringList{InstallerPath()});
        QFile f(InstallerPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), installer);
        // After a good download the test expects MandatoryUpdate set, Tag 0 and the form hidden.
        QVERIFY(MandatoryUpdate);
        QCOMPARE(form.Tag, 0);
        QVERIFY(!form.isVisible());
        // The bar moves only when the length is known and the answer is not chunked.
        QCOMPARE(maxProgress, (chunked || noLength) ? 0 : 100);
    }

    // kind picks what goes wrong: 0 a signature over other bytes, 1 no signature route, 2 text
    // that is not a signature, 3 no installer route.
    void badSignatureNeverStarts_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("wrong signature") << 0;
        QTest::newRow("missing signature") << 1;
        QTest::newRow("garbage signature") << 2;
        QTest::newRow("missing installer") << 3;
    }
    void badSignatureNeverStarts() {
        QFETCH(int, kind);
        const QByteArray installer = "MZ installer";
        Serve("26/20");
        if (kind != 3) server->routes["/download/tavelo.exe"] = Reply{200, installer};
        if (kind == 0) server->routes["/download/tavelo.exe.sig"] = Reply{200, keys.Sign("other bytes")};
        if (kind == 2) server->routes["/download/tavelo.exe.sig"] = Reply{200, "not a signature"};
        QVERIFY(CheckForNewVersion());
        TfrmNewVersion form;
        form.show();
        form.btUpdateNowClick();
        QVERIFY(started.isEmpty());
        QVERIFY(!QFileInfo::exists(InstallerPath()));
        QCOMPARE(watcher->seen.size(), size_t(1));
        const QString text = watcher->seen[0].text;
        QVERIFY2(text.startsWith("Failed to download update. Please download manually on website.\n\n"), qPrintable(text));
        if (kind == 0 || kind == 2) QVERIFY(text.contains("The installer's signature is not valid."));
        if (kind == 1) QVERIFY(text.contains("The installer's signature could not be downloaded."));
        // On any failure the vendor website must be opened exactly once.
        QCOMPARE(opened, QStringList{VendorWebsite()});
        QVERIFY(!form.isVisible());
        QCOMPARE(form.Tag, 0);
    }

    void abortDuringDownload() {
        Serve("26/20");
        // The installer route never answers, so the download is still pending when the timer
        // fires.
        server->routes["/download/tavelo.exe"] = Reply{200, "", false, false, true};  // never answers
        QVERIFY(CheckForNewVersion());
        TfrmNewVersion form;
        form.show();
        // This runs while btUpdateNowClick has not yet returned, which relies on that call running
        // an event loop as it waits.
        QTimer::singleShot(200, &form, [&] {
            QCOMPARE(form.btCancel->text(), QString("Abort"));
            QVERIFY(!form.btUpdateNow->isEnabled());
            QVERIFY(form.ProgressBar1->isVisible());
            form.btCancel->click();
        });
        form.btUpdateNowClick();
        QCOMPARE(watcher->seen.size(), size_t(1));
        // Aborting gives exactly one message, and the installer is never started.
        QVERIFY(watcher->seen[0].text.endsWith("Download is cancelled. Please download manually."));
        QVERIFY(started.isEmpty());
    }
};

TAVELO_APP_TEST_MAIN(tst_Update)
#include "tst_Update.moc"
