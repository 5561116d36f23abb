#pragma once
// Shared helpers of the window tests: a fresh home folder per test function,
// and a watcher that answers modal dialogs so tests never block.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/shell/Program.h"

namespace tavelo::test {

// Points HOME, the XDG folders and TMPDIR at a new temporary folder.
class FreshHome {
public:
    FreshHome() : fHadTmp(qEnvironmentVariableIsSet("TMPDIR")), fOldTmp(qgetenv("TMPDIR")), fRoot(BaseTemp() + "/tavelo-apptest-XXXXXX") {
        const QString r = fRoot.path();
        Q_ASSERT(fRoot.isValid());
        for (const char* sub : {".config", ".local/share", ".cache", "tmp", "runtime"}) QDir(r).mkpath(sub);
        QFile::setPermissions(r + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", r.toUtf8());
        qputenv("XDG_CONFIG_HOME", (r + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (r + "/.local/share").toUtf8());
        qputenv("XDG_CACHE_HOME", (r + "/.cache").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (r + "/runtime").toUtf8());
        qputenv("TMPDIR", (r + "/tmp").toUtf8());
        // QSettings remembers the user folder from its first use; point it here too.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, r + "/.config");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, r + "/.config");
    }
    // TMPDIR pointed into this home, which is about to go.
    ~FreshHome() {
        if (fHadTmp)
            qputenv("TMPDIR", fOldTmp);
        else
            qunsetenv("TMPDIR");
    }
    QString Path(const QString& rel = QString()) const { return rel.isEmpty() ? fRoot.path() : fRoot.path() + "/" + rel; }
    QString Config() const { return Path(".config/Tavelo.conf"); }

private:
    // The system's temporary folder as it was before any test home replaced it.
    static QString BaseTemp() {
        static const QString base = QDir::tempPath();
        return base;
    }
    bool fHadTmp;
    QByteArray fOldTmp;
    QTemporaryDir fRoot;
};

// What a modal dialog showed.
struct SeenDialog {
    QString title;
    QString text;
    QStringList buttons;
};

// Answers every modal dialog that opens while it lives: records it, then lets
// `answer` act (by default it presses the first button, else closes the dialog).
class ModalWatcher {
public:
    std::vector<SeenDialog> seen;
    std::function<void(QDialog*)> answer;

    ModalWatcher() {
        fTimer.setInterval(15);
        QObject::connect(&fTimer, &QTimer::timeout, [this] { Poll(); });
        fTimer.start();
    }

    static void Press(QDialog* d, const QString& caption) {
        for (auto* b : d->findChildren<QAbstractButton*>())
            if (b->text() == caption) return b->click();
        d->reject();
    }

private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || d == fLast || !d->isVisible()) return;
        fLast = d;
        SeenDialog s;
        s.title = d->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(d)) {
            s.text = box->text();
            for (auto* b : box->buttons()) s.buttons << b->text();
        }
        seen.push_back(s);
        QPointer<QDialog> guard(d);
        if (answer) answer(d);
        else if (auto* box = qobject_cast<QMessageBox*>(d); box && !box->buttons().isEmpty()) box->buttons().first()->click();
        else d->reject();
        if (guard && guard->isVisible()) fLast = nullptr;  // still open: look again next time
    }

    QTimer fTimer;
    QPointer<QDialog> fLast;
};

// Mixed into a test class: a fresh home and a dialog watcher for each test
// function (init() calls StartHome, cleanup() StopHome).
struct HomeTest {
    std::unique_ptr<FreshHome> home;
    std::unique_ptr<ModalWatcher> watcher;

    void StartHome() {
        home = std::make_unique<FreshHome>();
        watcher = std::make_unique<ModalWatcher>();
    }
    void StopHome() {
        watcher.reset();
        home.reset();
    }
};

// Writes a file (making its folder); false when it cannot be written.
inline bool WriteFile(const QString& path, const QByteArray& bytes = QByteArray()) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Selects the offscreen platform, with the given screens when not null.
inline void UseOffscreenPlatform(const char* screensJson) {
    if (!screensJson) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    static QTemporaryDir dir;
    const QString config = dir.path() + "/screens.json";
    QFile f(config);
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray("{\"screens\": ") + screensJson + "}");
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
}

}  // namespace tavelo::test

// main() of a window test: the program's own application object on the offscreen platform.
#define TAVELO_APP_TEST_MAIN(TestClass) TAVELO_APP_TEST_MAIN_ON_SCREENS(TestClass, nullptr)

// The same on offscreen screens of given places and sizes, a JSON array such as
// [{"x":0,"y":0,"width":1600,"height":1000}] (the first is the primary), or nullptr for Qt's default.
#define TAVELO_APP_TEST_MAIN_ON_SCREENS(TestClass, screensJson)    \
    int main(int argc, char** argv) {                              \
        tavelo::test::UseOffscreenPlatform(screensJson);           \
        tavelo::test::FreshHome home;                              \
        tavelo::TApplication app(argc, argv);                      \
        tavelo::ApplyVisualStyle(app);                             \
        app.setApplicationName("Tavelo");                          \
        TestClass tc;                                              \
        return QTest::qExec(&tc, argc, argv);                      \
    }
