/*
 * Builds the main window's commands and menus from constant tables. kActions gives each command's
 * caption key, shortcut, enabling rule, checkability and visibility; kMenus lists the menus;
 * kLayout gives the order of commands, separators and submenus inside each menu. The constructor
 * creates every QAction on the window and indexes it by id, creates the menus, and then fills them
 * by walking kLayout. It also builds the zoom filter entries from kZoomFilters into an exclusive
 * group, while RebuildLanguageMenu fills the language menu later. Retranslate and
 * UpdateCommandState walk the same tables again to re-caption the commands and to enable them.
 */
#include "app/shell/Actions.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "app/i18n/Translate.h"

namespace tavelo {

namespace {

using A = TActionId;
using M = TMenuId;
// The short names keep each table row on one line. kPhotos rows are enabled only while
// UpdateCommandState is told there are photos.
constexpr TEnabling kAlways = TEnabling::Always;
constexpr TEnabling kPhotos = TEnabling::WithPhotos;

// The English captions are translation keys, and the suffix is kept apart so translations need no
// dots. Every id used in kLayout needs a row here, or Get returns a null slot. The last three rows
// are created but not visible, so they have no menu entry.
const std::vector<TActionRow> kActions = {
    {A::ActionExportAllToFolder, "ActionExportAllToFolder", "Export Marked Photos", "...", Qt::CTRL | Qt::ALT | Qt::Key_E, kPhotos, false, true},
    {A::ActionExportAdjustments, "ActionExportAdjustments", "Backup All Adjustments...", "", 0, kAlways, false, true},
    {A::ActionPrinterSetup, "ActionPrinterSetup", "Printer Setup", "...", 0, kAlways, false, true},
    {A::ActionPrinterPreview, "ActionPrinterPreview", "Printer Preview", "...", 0, kAlways, false, true},
    {A::ActionExit, "ActionExit", "Exit", "", Qt::ALT | Qt::Key_F4, kAlways, false, true},
    {A::ActionTurnNone, "ActionTurnNone", "None", "", 0, kAlways, false, true},
    {A::ActionTurnLeft, "ActionTurnLeft", "Rotate Left", "", 0, kAlways, false, true},
    {A::ActionTurnRight, "ActionTurnRight", "Rotate Right", "", 0, kAlways, false, true},
    {A::ActionCrop, "ActionCrop", "Crop", "...", 0, kPhotos, false, true},
    {A::ActionShowChannels, "ActionShowChannels", "Show Channels", "...", 0, kPhotos, false, true},
    {A::ActionHistogram, "ActionHistogram", "Show Histogram", "...", 0, kPhotos, false, true},
    {A::ActionGeneralEXIFIPTCInfo, "ActionGeneralEXIFIPTCInfo", "General/EXIF/IPTC Info", "", 0, kPhotos, false, true},
    {A::ActionZoomToFit, "ActionZoomToFit", "Zoom to Fit", "", Qt::CTRL | Qt::Key_F, kAlways, false, true},
    {A::ActionZoom100, "ActionZoom100", "Zoom 100%", "", Qt::CTRL | Qt::Key_1, kAlways, false, true},
    {A::ActionZoomToggle, "ActionZoomToggle", "Toggle Fit / 100%", "", Qt::Key_Z, kAlways, false, true},
    {A::ActionFullScreen, "ActionFullScreen", "Full Screen", "", Qt::Key_F11, kAlways, false, true},
    {A::ActionAlwaysOnTop, "ActionAlwaysOnTop", "Always on Top", "", 0, kAlways, true, true},
    {A::ActionLiveHistogram, "ActionLiveHistogram", "Live Histogram", "", 0, kAlways, true, true},
    {A::ActionClippingWarnings, "ActionClippingWarnings", "Clipping Warnings", "", Qt::Key_J, kAlways, true, true},
    {A::ActionScreenColorProfile, "ActionScreenColorProfile", "Screen Color Profile", "", 0, kAlways, true, true},
    {A::ActionTutorial, "ActionTutorial", "Watch Tutorial", "", 0, kAlways, false, true},
    {A::ActionCheckForUpdates, "ActionCheckForUpdates", "Check Updates", "", 0, kAlways, false, true},
    {A::ActionContactUs, "ActionContactUs", "Contact Us", "", 0, kAlways, false, true},
    {A::ActionVisitWebsite, "ActionVisitWebsite", "Visit Website", "", 0, kAlways, false, true},
    {A::ActionAbout, "ActionAbout", "About...", "", 0, kAlways, false, true},
    // Plain keys: a text box that has the focus takes them first (its shortcut override).
    {A::ActionRating0, "ActionRating0", "No rating", "", Qt::Key_0, kPhotos, false, true},
    {A::ActionRating1, "ActionRating1", "1 star", "", Qt::Key_1, kPhotos, false, true},
    {A::ActionRating2, "ActionRating2", "2 stars", "", Qt::Key_2, kPhotos, false, true},
    {A::ActionRating3, "ActionRating3", "3 stars", "", Qt::Key_3, kPhotos, false, true},
    {A::ActionRating4, "ActionRating4", "4 stars", "", Qt::Key_4, kPhotos, false, true},
    {A::ActionRating5, "ActionRating5", "5 stars", "", Qt::Key_5, kPhotos, false, true},
    {A::ActionRatingReject, "ActionRatingReject", "Reject", "", Qt::Key_X, kPhotos, false, true},
    {A::ActionMarkRated, "ActionMarkRated", "Mark rated", "", 0, kPhotos, false, true},
    {A::ActionLabelRed, "ActionLabelRed", "Red", "", Qt::Key_6, kPhotos, false, true},
    {A::ActionLabelYellow, "ActionLabelYellow", "Yellow", "", Qt::Key_7, kPhotos, false, true},
    {A::ActionLabelGreen, "ActionLabelGreen", "Green", "", Qt::Key_8, kPhotos, false, true},
    {A::ActionLabelBlue, "ActionLabelBlue", "Blue", "", Qt::Key_9, kPhotos, false, true},
    {A::ActionSetAsWallpaper, "ActionSetAsWallpaper", "Set As Wallpaper", "", 0, kAlways, false, false},
    {A::ActionSelectScanner, "ActionSelectScanner", "Select Scanner", "...", 0, kAlways, false, false},
    {A::ActionAcquire, "ActionAcquire", "Acquire", "...", 0, kAlways, false, false},
};

// A null actionName puts the menu on the bar, where the bar menus appear in this order: File,
// Edit, Image, View, Help. A row with an actionName becomes a submenu, and kPhotos on such a row
// greys its entry.
const std::vector<TMenuRow> kMenus = {
    {M::MenuFile, "MenuFile", "File", nullptr, kAlways},
    {M::MenuEdit, "MenuEdit", "Edit", nullptr, kAlways},
    {M::MenuImage, "MenuImage", "Image", nullptr, kAlways},
    {M::MenuRotate, "MenuRotate", "Rotate", "ActionRotate0", kPhotos},
    {M::MenuRating, "MenuRating", "Rating", "ActionRatingMenu", kPhotos},
    {M::MenuColorLabel, "MenuColorLabel", "Color Label", "ActionColorLabelMenu", kPhotos},
    {M::MenuView, "MenuView", "View", nullptr, kAlways},
    {M::MenuZoomFilter, "MenuZoomFilter", "Zoom Filter", "ActionZoomFilter", kAlways},
    {M::MenuLanguage, "MenuLanguage", "Language", "ActionLanguage0", kAlways},
    {M::MenuHelp, "MenuHelp", "Help", nullptr, kAlways},
};

// What each menu holds, in order. The Edit menu is filled by the editing code,
// the zoom filter and language menus below.
struct TMenuPlace {
    M menu;
    enum { Command, Submenu, Separator } kind;
    // A TActionId for Command, a TMenuId for Submenu, and unused (0) for Separator.
    int id;
};
// Rows for one menu need not be contiguous, because entries append in table order. Image therefore
// gets the Rotate submenu, Crop and a separator, then Rating and Color Label further down.
// Rotate's own rows may come before or after its submenu entry, since the menu object already
// exists.
const TMenuPlace kLayout[] = {
    {M::MenuFile, TMenuPlace::Command, int(A::ActionExportAllToFolder)},
    {M::MenuFile, TMenuPlace::Separator, 0},
    {M::MenuFile, TMenuPlace::Command, int(A::ActionExportAdjustments)},
    {M::MenuFile, TMenuPlace::Separator, 0},
    {M::MenuFile, TMenuPlace::Command, int(A::ActionPrinterSetup)},
    {M::MenuFile, TMenuPlace::Command, int(A::ActionPrinterPreview)},
    {M::MenuFile, TMenuPlace::Separator, 0},
    {M::MenuFile, TMenuPlace::Command, int(A::ActionExit)},
    {M::MenuRotate, TMenuPlace::Command, int(A::ActionTurnNone)},
    {M::MenuRotate, TMenuPlace::Command, int(A::ActionTurnLeft)},
    {M::MenuRotate, TMenuPlace::Command, int(A::ActionTurnRight)},
    {M::MenuImage, TMenuPlace::Submenu, int(M::MenuRotate)},
    {M::MenuImage, TMenuPlace::Command, int(A::ActionCrop)},
    {M::MenuImage, TMenuPlace::Separator, 0},
    {M::MenuRating, TMenuPlace::Command, int(A::ActionRating0)},
    {M::MenuRating, TMenuPlace::Command, int(A::ActionRating1)},
    {M::MenuRating, TMenuPlace::Command, int(A::ActionRating2)},
    {M::MenuRating, TMenuPlace::Command, int(A::ActionRating3)},
    {M::MenuRating, TMenuPlace::Command, int(A::ActionRating4)},
    {M::MenuRating, TMenuPlace::Command, int(A::ActionRating5)},
    {M::MenuRating, TMenuPlace::Separator, 0},
    {M::MenuRating, TMenuPlace::Command, int(A::ActionRatingReject)},
    {M::MenuRating, TMenuPlace::Separator, 0},
    {M::MenuRating, TMenuPlace::Command, int(A::ActionMarkRated)},
    {M::MenuColorLabel, TMenuPlace::Command, int(A::ActionLabelRed)},
    {M::MenuColorLabel, TMenuPlace::Command, int(A::ActionLabelYellow)},
    {M::MenuColorLabel, TMenuPlace::Command, int(A::ActionLabelGreen)},
    {M::MenuColorLabel, TMenuPlace::Command, int(A::ActionLabelBlue)},
    {M::MenuImage, TMenuPlace::Submenu, int(M::MenuRating)},
    {M::MenuImage, TMenuPlace::Submenu, int(M::MenuColorLabel)},
    {M::MenuImage, TMenuPlace::Separator, 0},
    {M::MenuImage, TMenuPlace::Command, int(A::ActionShowChannels)},
    {M::MenuImage, TMenuPlace::Command, int(A::ActionHistogram)},
    {M::MenuImage, TMenuPlace::Separator, 0},
    {M::MenuImage, TMenuPlace::Command, int(A::ActionGeneralEXIFIPTCInfo)},
    {M::MenuView, TMenuPlace::Command, int(A::ActionZoomToFit)},
    {M::MenuView, TMenuPlace::Command, int(A::ActionZoom100)},
    {M::MenuView, TMenuPlace::Command, int(A::ActionZoomToggle)},
    {M::MenuView, TMenuPlace::Command, int(A::ActionFullScreen)},
    {M::MenuView, TMenuPlace::Separator, 0},
    {M::MenuView, TMenuPlace::Command, int(A::ActionLiveHistogram)},
    {M::MenuView, TMenuPlace::Command, int(A::ActionClippingWarnings)},
    {M::MenuView, TMenuPlace::Command, int(A::ActionScreenColorProfile)},
    {M::MenuView, TMenuPlace::Separator, 0},
    {M::MenuView, TMenuPlace::Submenu, int(M::MenuZoomFilter)},
    {M::MenuView, TMenuPlace::Separator, 0},
    {M::MenuView, TMenuPlace::Command, int(A::ActionAlwaysOnTop)},
    {M::MenuView, TMenuPlace::Separator, 0},
    {M::MenuView, TMenuPlace::Submenu, int(M::MenuLanguage)},
    {M::MenuHelp, TMenuPlace::Command, int(A::ActionTutorial)},
    {M::MenuHelp, TMenuPlace::Separator, 0},
    {M::MenuHelp, TMenuPlace::Command, int(A::ActionCheckForUpdates)},
    {M::MenuHelp, TMenuPlace::Separator, 0},
    {M::MenuHelp, TMenuPlace::Command, int(A::ActionContactUs)},
    {M::MenuHelp, TMenuPlace::Command, int(A::ActionVisitWebsite)},
    {M::MenuHelp, TMenuPlace::Separator, 0},
    {M::MenuHelp, TMenuPlace::Command, int(A::ActionAbout)},
};

struct TZoomFilterItem {
    const char* caption;
    const char* name;
};
// Item captions in tag order 0..18; the tag is the viewer's filter number. Only
// "None" is translated: the others are the filters' own names.
const TZoomFilterItem kZoomFilters[] = {
    {"None", "ActionZoomFilter_None"},
    {"Triangle", "ActionZoomFilter_Triangle"},
    {"Hermite", "ActionZoomFilter_Hermite"},
    {"Bell", "ActionZoomFilter_Bell"},
    {"B-Spline", "ActionZoomFilter_BSpline"},
    {"Lanczos 3", "ActionZoomFilter_Lanczos3"},
    {"Mitchell", "ActionZoomFilter_Mitchell"},
    {"Nearest Neighbor", "ActionZoomFilter_Nearest"},
    {"Linear", "ActionZoomFilter_Linear"},
    {"Fast Linear", "ActionZoomFilter_FastLinear"},
    {"Bilinear", "ActionZoomFilter_Bilinear"},
    {"Bicubic", "ActionZoomFilter_Bicubic"},
    {"Project BW", "ActionZoomFilter_ProjectBW"},
    {"Project WB", "ActionZoomFilter_ProjectWB"},
    {"Nearest Neighbor (WIC)", "ActionZoomFilter_WICNearestNeighbor"},
    {"Bicubic (WIC)", "ActionZoomFilter_WICLinear"},
    {"Bilinear (WIC)", "ActionZoomFilter_WICCubic"},
    {"Fant (WIC)", "ActionZoomFilter_WICFant"},
    {"High Quality Bicubic (WIC)", "ActionZoomFilter_WICCubicHQ"},
};

// The lookup comes first and the suffix follows, so the row Crop/"..." shows the translation of
// "Crop" followed by "...".
QString Caption(const TActionRow& row) { return TranslateText(row.captionKey) + QString::fromLatin1(row.suffix); }

}  // namespace

// These are the same vectors the constructor reads, returned by reference; they live for the whole
// program.
const std::vector<TActionRow>& TActions::Table() { return kActions; }
const std::vector<TMenuRow>& TActions::Menus() { return kMenus; }

// Its QObject parent is the window, so this object goes when the window does.
TActions::TActions(QWidget* window, QMenuBar* bar) : QObject(window), fWindow(window) {
    setObjectName(QStringLiteral("Actions"));
    for (const TActionRow& row : kActions) {
        // The first captions are the untranslated keys plus suffix, until Retranslate replaces
        // them through Caption.
        auto* a = new QAction(QString::fromUtf8(row.captionKey) + QString::fromLatin1(row.suffix), window);
        a->setObjectName(QString::fromLatin1(row.name));
        // Shortcuts work in every child of the window, also while the menu bar is hidden.
        a->setShortcutContext(Qt::WindowShortcut);
        // A zero in the table leaves the command without a shortcut.
        if (row.shortcut) a->setShortcut(QKeySequence(row.shortcut));
        a->setCheckable(row.checkable);
        a->setVisible(row.visible);
        window->addAction(a);
        // Slots are indexed by id, so row order doesn't matter. A duplicate id would overwrite the
        // earlier slot, though both actions stay on the window.
        fActions[size_t(row.id)] = a;
    }
    Get(A::ActionZoomToFit)->setData(0);

    for (const TMenuRow& row : kMenus) {
        // Submenus are made as loose menus parented to the window and become reachable only
        // through a Submenu row of kLayout. Bar menus come from the bar and take kMenus order.
        QMenu* m = row.actionName ? new QMenu(QString::fromUtf8(row.titleKey), window)
                                  : bar->addMenu(QString::fromUtf8(row.titleKey));
        m->setObjectName(QString::fromLatin1(row.name));
        // This gives a submenu's entry in its parent menu the object name from the table.
        if (row.actionName) m->menuAction()->setObjectName(QString::fromLatin1(row.actionName));
        fMenus[size_t(row.id)] = m;
    }
    // This runs only after both loops above, because its rows look up actions and menus by id.
    for (const TMenuPlace& place : kLayout) {
        QMenu* m = Menu(place.menu);
        switch (place.kind) {
        case TMenuPlace::Command: m->addAction(Get(TActionId(place.id))); break;
        case TMenuPlace::Submenu: m->addMenu(Menu(TMenuId(place.id))); break;
        case TMenuPlace::Separator: m->addSeparator(); break;
        }
    }

    // In an exclusive group, checking one filter unchecks the previously checked one.
    fZoomFilterGroup = new QActionGroup(this);
    fZoomFilterGroup->setExclusive(true);
    for (int tag = 0; tag < int(std::size(kZoomFilters)); ++tag) {
        auto* a = new QAction(QString::fromLatin1(kZoomFilters[tag].caption), window);
        a->setObjectName(QString::fromLatin1(kZoomFilters[tag].name));
        a->setShortcutContext(Qt::WindowShortcut);
        a->setCheckable(true);
        // The tag is both the index into kZoomFilters and the number that zoomFilterChosen sends;
        // CheckZoomFilter compares against it.
        a->setData(tag);
        window->addAction(a);
        fZoomFilterGroup->addAction(a);
        Menu(M::MenuZoomFilter)->addAction(a);
        fZoomFilters.push_back(a);
        // Each lambda captures its own tag, so the signal carries the filter number rather than
        // the action.
        connect(a, &QAction::triggered, this, [this, tag] { emit zoomFilterChosen(tag); });
    }

    // The group starts empty, and RebuildLanguageMenu fills it.
    fLanguageGroup = new QActionGroup(this);
    fLanguageGroup->setObjectName(QStringLiteral("ActionList4"));
    fLanguageGroup->setExclusive(true);
}

void TActions::CheckZoomFilter(int filter) {
    // Each entry is set from its stored tag, so when filter matches one entry, that entry alone is
    // checked.
    for (QAction* a : fZoomFilters) a->setChecked(a->data().toInt() == filter);
}

// Clears the group first so it holds no actions that are about to go. It then deletes only the
// actions the menu owns, including the old separator and Add Language entry. Deletion goes through
// deleteLater, so an entry whose trigger led here outlives this call.
void TActions::RebuildLanguageMenu(const QStringList& languages, int current) {
    QMenu* menu = Menu(M::MenuLanguage);
    for (QAction* a : fLanguageGroup->actions()) fLanguageGroup->removeAction(a);
    for (QAction* a : menu->actions()) {
        menu->removeAction(a);
        if (a->parent() == menu) a->deleteLater();
    }
    // Entry i carries i as its data. With three languages and current 1, the entries are 0, 1 and
    // 2, and only the middle one is checked. A current outside the list leaves none checked.
    for (int i = 0; i < languages.size(); ++i) {
        auto* a = new QAction(languages[i], menu);
        a->setObjectName(QStringLiteral("ActionLanguage_%1").arg(i));
        a->setProperty("Category", QStringLiteral("Languages"));
        a->setData(i);  // Tag
        a->setCheckable(true);
        a->setChecked(i == current);
        fLanguageGroup->addAction(a);
        menu->addAction(a);
        // The entry is checked before the signal, so the menu already shows the choice when the
        // handlers of languageChosen run.
        connect(a, &QAction::triggered, this, [this, a] {
            a->setChecked(true);
            emit languageChosen(a->data().toInt());
        });
    }
    menu->addSeparator();
    fAddLanguage = new QAction(TranslateText("Add Language..."), menu);
    fAddLanguage->setObjectName(QStringLiteral("ActionAddLanguage"));
    fAddLanguage->setProperty("Category", QStringLiteral("Languages"));
    fAddLanguage->setData(10000);
    menu->addAction(fAddLanguage);
    // A new action is made on each rebuild, and the old one went out with the menu's actions
    // above, so fAddLanguage points at the current entry.
    connect(fAddLanguage, &QAction::triggered, this, &TActions::addLanguageChosen);
}

// This is taken from the group, which holds only the language entries and never Add Language.
QList<QAction*> TActions::LanguageActions() const { return fLanguageGroup->actions(); }

void TActions::Retranslate() {
    for (const TMenuRow& row : kMenus) Menu(row.id)->setTitle(TranslateText(row.titleKey));
    for (const TActionRow& row : kActions) Get(row.id)->setText(Caption(row));
    fZoomFilters[0]->setText(TranslateText("None"));
    // fAddLanguage is null until the first RebuildLanguageMenu, hence the check.
    if (fAddLanguage) fAddLanguage->setText(TranslateText("Add Language..."));
}

// Only WithPhotos rows are touched, so Always commands keep whatever enabled state other code gave
// them. For submenus the entry in the parent menu is disabled, which greys the whole submenu.
void TActions::UpdateCommandState(bool anyPhotos) {
    for (const TActionRow& row : kActions)
        if (row.enabling == TEnabling::WithPhotos) Get(row.id)->setEnabled(anyPhotos);
    for (const TMenuRow& row : kMenus)
        if (row.enabling == TEnabling::WithPhotos) Menu(row.id)->menuAction()->setEnabled(anyPhotos);
}

}  // namespace tavelo
