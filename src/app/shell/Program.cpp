/*
 * Starts the program and defines its application object. RunProgram reads debug options from the
 * command line, applies the dark style, loads translations and makes the application data folder,
 * returning 1 if the folder cannot be made. It then shows the main window, starts the update check
 * unless that is turned off, runs the event loop and releases the translations.
 * TApplication::notify sends exceptions from any event handler to the error box. With
 * --quit-when-shown or --screenshot, a timer waits for the window to appear, then prints the
 * start-up time or saves a picture, and closes the window.
 */
#include "app/shell/Program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <exception>

#include "app/i18n/Translate.h"
#include "app/platform/ErrorReport.h"
#include "app/platform/KnownFolders.h"
#include "app/shell/DebugOptions.h"
#include "app/shell/MainForm.h"
#include "app/shell/TitleBar.h"
#include "app/update/StartupUpdateCheck.h"
#include "app/update/UpdateCheck.h"
#include "core/base/AtomicFile.h"

// Resources of a static library must be registered by hand.
static void InitProgramResources() { Q_INIT_RESOURCE(tavelo); }

namespace tavelo {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TApplication::ShowException(const QString& text) { ShowGeneralError(text); }

// After an exception the event counts as not handled, and the loop goes on.
bool TApplication::notify(QObject* receiver, QEvent* e) {
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
        ShowException(QString::fromUtf8(ex.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
    }
    return false;
}

bool ApplyVisualStyle(QApplication& app) {
    // Resources are registered first, because the style sheet is read from them.
    InitProgramResources();
    QFile sheet(QStringLiteral(":/styles/PhotoEditorStyle.qss"));
    if (!sheet.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot load the visual style \"PhotoEditorStyle\"; using the default look.\n");
        return false;
    }
    const QString css = QString::fromUtf8(sheet.readAll());
    // Without Fusion the current style stays, but the palette and the style sheet are still
    // applied.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        fusion->setObjectName(QStringLiteral("PhotoEditorStyle"));
        app.setStyle(fusion);
    }
    QPalette p;
    const QColor window(43, 45, 48), base(31, 32, 35), text(228, 228, 228), accent(61, 111, 180);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(38, 40, 43));
    p.setColor(QPalette::ToolTipBase, QColor(58, 61, 65));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(130, 133, 138));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(58, 61, 66));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(110, 160, 230));
    // Disabled text in all three text roles shares one grey.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(110, 113, 118));
    // Sliders and check boxes draw with these: grey, not the accent, when off.
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(74, 77, 82));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(48, 50, 54));
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(39, 41, 44));
    app.setPalette(p);
    app.setStyleSheet(css);
    return true;
}

bool CreateAppDataFolder() {
    AppDataFolder = QString::fromStdString(PlatformUserFolders().appData);
    bool ok = false;
    try {
        // An existing folder counts as success. Otherwise the path is created and checked again,
        // to be sure a directory now exists.
        ok = QFileInfo(AppDataFolder).isDir() || (QDir().mkpath(AppDataFolder) && QFileInfo(AppDataFolder).isDir());
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        QMessageBox box(QMessageBox::NoIcon, kAppTitle, TranslateText("Unable to create directory:") + "\n" + AppDataFolder,
                        QMessageBox::Ok);
        box.exec();
    }
    return ok;
}

int RunProgram(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    IgnoreFileSizeSignal();
    TApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Debug aids: stop once the window is shown (start-up timing), or save a picture of it.
    const bool quitWhenShown = args.contains(QStringLiteral("--quit-when-shown"));
    QString screenshot;
    // A flag's value is the argument after it. "--screenshot out.png" sets the file, while a
    // trailing "--screenshot" with nothing after it leaves the value empty and takes no picture.
    if (int i = args.indexOf(QStringLiteral("--screenshot")); i >= 0 && i + 1 < args.size()) screenshot = args[i + 1];
    QString openMenu;
    if (int i = args.indexOf(QStringLiteral("--open-menu")); i >= 0 && i + 1 < args.size()) openMenu = args[i + 1];
    QString language;
    if (int i = args.indexOf(QStringLiteral("--language")); i >= 0 && i + 1 < args.size()) language = args[i + 1];

    ApplyVisualStyle(app);
    QApplication::setApplicationName(kAppTitle);
    QApplication::setApplicationDisplayName(QString());
    QApplication::setDesktopFileName(QStringLiteral("tavelo"));
    LoadTranslations();
    // The override comes after LoadTranslations, because the index is looked up in the table that
    // call fills.
    if (!language.isEmpty()) {
        CurrentLanguageCode() = language.toStdString();
        CurrentLanguageIndex() = TranslationTable().IndexOfCode(CurrentLanguageCode());
    }
    // Returning here ends the program with code 1 before any window exists.
    if (!CreateAppDataFolder()) return 1;

    LoadUpdateConfig();

    // The window does not wait for the update server: it shows at once, and the
    // new-version window comes over it when the server names a newer version.
    TMainForm mainForm;
    mainForm.show();
    if (!args.contains(QStringLiteral("--no-update-check"))) StartUpdateCheckOver(mainForm);
    if (quitWhenShown || !screenshot.isEmpty()) {
        // Wait until the window system shows the window, paint it once, then report and close.
        auto* poll = new QTimer(&mainForm);
        poll->setInterval(1);
        // The locals captured by reference live until app.exec returns, which is after any timer
        // callback.
        QObject::connect(poll, &QTimer::timeout, &mainForm, [&, poll] {
            // Until the native window exists and is exposed, each 1 ms tick returns without doing
            // anything.
            if (!mainForm.windowHandle() || !mainForm.windowHandle()->isExposed()) return;
            poll->stop();
            mainForm.repaint();
            if (!screenshot.isEmpty()) {
                // With a menu open the whole screen is taken, since menus are windows of their own.
                OpenMenuByName(mainForm, openMenu);
                // The wait is longer when a menu was opened.
                QTimer::singleShot(openMenu.isEmpty() ? 300 : 900, &mainForm, [&] {
                    // grab renders only the window, while grabWindow(0) takes the whole primary
                    // screen, so an open menu appears in the picture.
                    if (openMenu.isEmpty()) mainForm.grab().save(screenshot);
                    else QGuiApplication::primaryScreen()->grabWindow(0).save(screenshot);
                    QApplication::closeAllWindows();
                    mainForm.close();
                });
                // In screenshot mode the start-up time is not printed.
                return;
            }
            // The time is measured from the clock started at the top of RunProgram, so it includes
            // creating the application, styling and translation loading.
            std::printf("shown after %lld ms\n", static_cast<long long>(clock.elapsed()));
            std::fflush(stdout);
            mainForm.close();
        });
        poll->start();
    }
    // Translations are released only after the event loop has ended.
    const int rc = app.exec();
    ReleaseTranslations();
    return rc;
}

}  // namespace tavelo
