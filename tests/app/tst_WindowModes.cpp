// Full screen, stay on top, zoom box and filter, links and the about box.
#include <QSplitter>
#include <QScrollArea>
#include <QDate>
#include <QSettings>

#include "AppTest.h"
#include "app/platform/Shell.h"
#include "app/shell/DebugOptions.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/MainForm.h"
#include "app/shell/TitleBar.h"
#include "app/widgets/ImageView.h"

using namespace tavelo;
using namespace tavelo::test;

// Each test builds a new main window after StartHome, so it starts from a fresh configuration.
class tst_WindowModes : public QObject, HomeTest {
    Q_OBJECT
    std::unique_ptr<TMainForm> form;

    // Leaves maximised or full screen first so the rectangle takes effect, then waits until the
    // window system has shown the window.
    void ShowNormalAt(const QRect& r) {
        form->setWindowState(Qt::WindowNoState);
        form->setGeometry(r);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Left browser panel, top viewer panel, right adjustments panel, the bottom frame found by
    // name and the title bar, all hidden in full screen.
    void CheckPanelsShown(bool shown) {
        for (QWidget* w : {(QWidget*)form->Browser()->PanelLeft, (QWidget*)form->Viewer()->PanelTop, (QWidget*)form->Adjustments()->panelRight,
                           (QWidget*)form->findChild<QFrame*>("PanelBot"), (QWidget*)form->TitleBar()})
            QCOMPARE(w->isVisible(), shown);
    }

private slots:
    void init() {
        StartHome();
        form = std::make_unique<TMainForm>();
    }
    // The hooks capture test locals, so they are cleared before the next test.
    void cleanup() {
        form.reset();
        StopHome();
        gShellOpenUrlHook = nullptr;
        gStartWindowMoveHook = nullptr;
    }

    void fullScreenFromNormal() {
        ShowNormalAt(QRect(50, 60, 1200, 760));
        form->Actions()->Get(TActionId::ActionFullScreen)->trigger();
        QVERIFY(form->IsFullScreen());
        QVERIFY(form->windowState() & Qt::WindowFullScreen);
        CheckPanelsShown(false);
        // Full screen shows the image on black; leaving it brings back the usual dark grey
        // background.
        QCOMPARE(form->Viewer()->NewImageView->Background(), QColor(0, 0, 0));
        // The settings keep the bounds the window returns to, not the full screen.
        auto stored = [this] {
            form->SaveSettingsInRegistry();
            QSettings s(home->Config(), QSettings::IniFormat);
            return QRect(s.value("window_x").toInt(), s.value("window_y").toInt(), s.value("window_w").toInt(),
                         s.value("window_h").toInt());
        };
        const QRect storedInFullScreen = stored();
        QVERIFY(storedInFullScreen != form->geometry());

        // Escape released leaves full screen.
        QTest::keyRelease(form.get(), Qt::Key_Escape);
        QVERIFY(!form->IsFullScreen());
        CheckPanelsShown(true);
        QVERIFY(!(form->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)));
        // The window system restores geometry asynchronously, hence the polling compare.
        QTRY_COMPARE(form->geometry(), QRect(50, 60, 1200, 760));
        QCOMPARE(stored(), storedInFullScreen);
        QTRY_COMPARE(form->Browser()->PanelLeft->width(), 240);  // the panels come back at their widths
        QCOMPARE(form->Viewer()->NewImageView->Background(), QColor(32, 34, 36));
    }

    void fullScreenFromMaximised() {
        ShowNormalAt(QRect(50, 60, 1200, 760));
        form->showMaximized();
        QTRY_VERIFY(form->isMaximized());
        QAction* fullScreen = form->Actions()->Get(TActionId::ActionFullScreen);
        fullScreen->trigger();
        QVERIFY(form->IsFullScreen());
        form->SaveSettingsInRegistry();
        // Stored as maximised while in full screen, because full screen was entered from the
        // maximised state.
        QCOMPARE(QSettings(home->Config(), QSettings::IniFormat).value("window_m").toInt(), 1);
        fullScreen->trigger();  // F11 again
        QVERIFY(!form->IsFullScreen());
        QVERIFY(form->isMaximized());
        CheckPanelsShown(true);
        // The settings keep the normal bounds and the maximised state.
        form->SaveSettingsInRegistry();
        QSettings s(home->Config(), QSettings::IniFormat);
        QCOMPARE(s.value("window_m").toInt(), 1);
    }

    void fullScreenShortcutIsF11() {
        QCOMPARE(form->Actions()->Get(TActionId::ActionFullScreen)->shortcut(), QKeySequence(Qt::Key_F11));
        QCOMPARE(form->Actions()->Get(TActionId::ActionZoomToFit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        QCOMPARE(form->Actions()->Get(TActionId::ActionExit)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
        QCOMPARE(form->Actions()->Get(TActionId::ActionExportAllToFolder)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    }

    // Whole numbers with an optional percent sign and spaces are applied; decimals, zero, text,
    // empty, a lone percent sign and negatives leave the zoom at 100 and the text as typed.
    void zoomBox_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("zoom");
        QTest::newRow("percent") << "250%" << "250%" << 250.0;
        QTest::newRow("number") << "250" << "250%" << 250.0;
        QTest::newRow("inner space") << "  75 % " << "75%" << 75.0;
        QTest::newRow("not integer") << "7.5%" << "7.5%" << 100.0;
        QTest::newRow("trimmed") << " 75% " << "75%" << 75.0;
        QTest::newRow("zero") << "0" << "0" << 100.0;
        QTest::newRow("text") << "abc" << "abc" << 100.0;
        QTest::newRow("empty") << "" << "" << 100.0;
        QTest::newRow("percent only") << "%" << "%" << 100.0;
        QTest::newRow("negative") << "-20%" << "-20%" << 100.0;
        // The box shows what the viewer applied, not what was typed.
        QTest::newRow("beyond the viewer") << "999999999" << "6400%" << 6400.0;
        // A number beyond the range of int is also clamped to 6400 rather than rejected.
        QTest::newRow("beyond int") << "99999999999%" << "6400%" << 6400.0;
    }
    void zoomBox() {
        QFETCH(QString, input);
        QFETCH(QString, shown);
        QFETCH(double, zoom);
        ShowNormalAt(QRect(0, 0, 900, 700));
        form->Viewer()->EdZoomPrepare->setText(input);
        form->Viewer()->EdZoomPrepare->setFocus();
        // Return in the box is what applies the typed zoom.
        QTest::keyClick(form->Viewer()->EdZoomPrepare, Qt::Key_Return);
        QCOMPARE(form->Viewer()->NewImageView->Zoom(), zoom);
        QCOMPARE(form->Viewer()->EdZoomPrepare->text(), shown);
    }

    void zoomFilterItems() {
        // Expects 19 filters, with the one at index 9 checked by default and index 15 labelled as
        // below.
        QCOMPARE(int(form->Actions()->ZoomFilterActions().size()), 19);
        QVERIFY(form->Actions()->ZoomFilterActions()[9]->isChecked());  // Fast Linear by default
        QAction* wic = form->Actions()->ZoomFilterActions()[15];
        QCOMPARE(wic->text(), QString("Bicubic (WIC)"));
        wic->trigger();
        QCOMPARE(int(form->Viewer()->ZoomFilter()), 15);
        QCOMPARE(form->Viewer()->NewImageView->DisplayFilter(), 15);
        int checked = 0;
        // The filters act as a group, so exactly one may be checked after the choice.
        for (QAction* a : form->Actions()->ZoomFilterActions()) checked += a->isChecked();
        QCOMPARE(checked, 1);
    }

    // The settings are read straight after each toggle without SaveSettingsInRegistry, so the
    // toggle itself must write them.
    void alwaysOnTopIsSavedAtOnce() {
        ShowNormalAt(QRect(10, 10, 700, 500));
        form->Actions()->Get(TActionId::ActionAlwaysOnTop)->trigger();
        QVERIFY(form->Actions()->Get(TActionId::ActionAlwaysOnTop)->isChecked());
        QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
        // Changing window flags can hide a shown widget, so the window must still be visible
        // afterwards.
        QVERIFY(form->isVisible());
        {
            // Scoped so that this reader is gone before the second read, which must see the new
            // value.
            QSettings s(home->Config(), QSettings::IniFormat);
            QCOMPARE(s.value("StayOnTop").toInt(), 1);
        }
        form->Actions()->Get(TActionId::ActionAlwaysOnTop)->trigger();
        QVERIFY(!(form->windowFlags() & Qt::WindowStaysOnTopHint));
        QSettings s(home->Config(), QSettings::IniFormat);
        QCOMPARE(s.value("StayOnTop").toInt(), 0);
    }

    void linksAndAbout() {
        QStringList opened;
        gShellOpenUrlHook = [&](const QString& u) { opened << u; };
        form->Actions()->Get(TActionId::ActionContactUs)->trigger();
        form->Actions()->Get(TActionId::ActionVisitWebsite)->trigger();
        form->Actions()->Get(TActionId::ActionTutorial)->trigger();
        QCOMPARE(opened, (QStringList{"https://www.tavelo.app/support.html", "https://www.tavelo.app",
                                      "https://www.tavelo.app/redirect/tutorial-tavelo.html"}));

        form->Actions()->Get(TActionId::ActionAbout)->trigger();
        QCOMPARE(watcher->seen.size(), size_t(1));
        const QString text = watcher->seen[0].text;
        QVERIFY(text.startsWith("Tavelo\nVersion: 2.5\n\nVisit Website: https://www.tavelo.app\n\n"));
        // The about text must contain the current year.
        QVERIFY(text.contains(QString::number(QDate::currentDate().year())));
        QCOMPARE(watcher->seen[0].title, QString("Information"));
    }

    void titleBarDoubleClickMaximisesAndRestores() {
        ShowNormalAt(QRect(20, 20, 1200, 760));
        // 150 px right of centre and 19 px down lands on the empty part of the title bar, clear of
        // the caption.
        const QPoint empty(form->TitleBar()->width() / 2 + 150, 19);  // right of the caption
        QTest::mouseDClick(form->TitleBar(), Qt::LeftButton, {}, empty);
        QTRY_VERIFY(form->isMaximized());
        QTest::mouseDClick(form->TitleBar(), Qt::LeftButton, {}, empty);
        QTRY_VERIFY(!form->isMaximized());
        form->showMinimized();
        QTest::mouseDClick(form->TitleBar(), Qt::LeftButton, {}, empty);
        QVERIFY(!form->isMaximized());  // a minimised window stays as it is
    }

    // The window system's move takes the mouse, so it starts only once the pointer
    // has travelled with the button down; a press alone leaves room for a double-click.
    void titleBarMoveStartsOnlyAfterDragging() {
        ShowNormalAt(QRect(20, 20, 1200, 760));
        QList<QWidget*> moved;
        gStartWindowMoveHook = [&](QWidget* w) { moved << w; };
        // Events are delivered straight to the widget, so no real pointer moves and no real window
        // move starts.
        auto send = [](QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        QList<std::pair<QWidget*, QPoint>> spots = {{form->TitleBar(), {form->TitleBar()->width() / 2 + 150, 19}}};
        const QRect last = form->TitleBar()->MenuBar()->actionGeometry(form->TitleBar()->MenuBar()->actions().last());
        // The menu bar spot is tried only when at least 4 px of free bar remain to the right of
        // the last menu.
        if (last.right() + 4 < form->TitleBar()->MenuBar()->width())
            spots.append({form->TitleBar()->MenuBar(), {last.right() + 3, last.center().y()}});
        for (auto [w, p] : spots) {
            moved.clear();
            send(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            QVERIFY2(moved.isEmpty(), w->objectName().toLatin1());
            // A move of (1,1) must not start a move, while (12,2) must, so the drag threshold lies
            // between the two.
            send(w, QEvent::MouseMove, p + QPoint(1, 1), Qt::NoButton, Qt::LeftButton);  // a trembling hand
            QVERIFY(moved.isEmpty());
            send(w, QEvent::MouseMove, p + QPoint(12, 2), Qt::NoButton, Qt::LeftButton);
            QCOMPARE(moved, QList<QWidget*>{form.get()});
            send(w, QEvent::MouseMove, p + QPoint(30, 2), Qt::NoButton, Qt::LeftButton);
            QCOMPARE(moved.size(), 1);  // once per press
            send(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
            // Moving without a button pressed moves nothing.
            send(w, QEvent::MouseMove, p + QPoint(40, 2), Qt::NoButton, Qt::NoButton);
            QCOMPARE(moved.size(), 1);
        }
    }

    void captionButtonsHoverInGrey() {
        ShowNormalAt(QRect(20, 20, 1200, 760));
        for (const char* name : {"btMinimize", "btMaximize", "btClose"}) {
            auto* b = form->findChild<QAbstractButton*>(name);
            QVERIFY2(b, name);
            QCOMPARE(b->grab().toImage().pixelColor(1, 1), QColor(0x20, 0x22, 0x24));
            // The hover flag is set directly, so the button paints as hovered without a real
            // pointer.
            b->setAttribute(Qt::WA_UnderMouse, true);
            // Pixel (1,1) is the normal dark background without hover and the grey 0x6B6B6B under
            // the mouse.
            QCOMPARE(b->grab().toImage().pixelColor(1, 1), QColor(0x6B, 0x6B, 0x6B));
            b->setAttribute(Qt::WA_UnderMouse, false);
        }
    }

    // --open-menu NAME opens that menu only; a submenu opens inside its parent menu.
    void openMenuDebugOption_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("open");
        QTest::newRow("file") << "MenuFile" << QStringList{"MenuFile"};
        QTest::newRow("help") << "MenuHelp" << QStringList{"MenuHelp"};
        QTest::newRow("language") << "MenuLanguage" << QStringList{"MenuView", "MenuLanguage"};
        QTest::newRow("zoom filter") << "MenuZoomFilter" << QStringList{"MenuView", "MenuZoomFilter"};
    }
    void openMenuDebugOption() {
        QFETCH(QString, name);
        QFETCH(QStringList, open);
        ShowNormalAt(QRect(20, 20, 1200, 760));
        // OpenMenuByName must return true for a known name and false for "NoSuchMenu".
        QVERIFY(OpenMenuByName(*form, name));
        // Gives the menus time to appear before the visible ones are collected.
        QTest::qWait(700);
        QStringList visible;
        for (QMenu* m : form->findChildren<QMenu*>())  // the bar's overflow menu too
            if (m->isVisible()) visible << (m->objectName().isEmpty() ? QString("(unnamed)") : m->objectName());
        visible.sort();
        open.sort();
        QVERIFY2(visible == open, qPrintable(visible.join(',')));
        QVERIFY(!OpenMenuByName(*form, "NoSuchMenu"));
    }

    void exitCloses() {
        ShowNormalAt(QRect(10, 10, 700, 500));
        form->Actions()->Get(TActionId::ActionExit)->trigger();
        // Exit must hide the main window.
        QVERIFY(!form->isVisible());
    }
};

TAVELO_APP_TEST_MAIN(tst_WindowModes)
#include "tst_WindowModes.moc"
