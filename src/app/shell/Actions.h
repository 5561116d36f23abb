#pragma once
// Every command of the main window and the menus they sit in, declared once in
// a table (caption key, shortcut, enabling rule, menu place). The window and the
// panes connect the commands to their handlers; this class only makes them,
// re-captions them and enables them.
#include <QObject>
#include <QString>
#include <array>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

namespace tavelo {

// The commands, under the names the handlers are found by.
enum class TActionId : int {
    ActionExportAllToFolder,
    ActionExportAdjustments,
    ActionPrinterSetup,
    ActionPrinterPreview,
    ActionExit,
    ActionTurnNone,
    ActionTurnLeft,
    ActionTurnRight,
    ActionCrop,
    ActionShowChannels,
    ActionHistogram,
    ActionGeneralEXIFIPTCInfo,
    ActionZoomToFit,
    ActionZoom100,
    ActionZoomToggle,
    ActionFullScreen,
    ActionAlwaysOnTop,
    ActionLiveHistogram,
    ActionClippingWarnings,
    ActionScreenColorProfile,
    ActionTutorial,
    ActionCheckForUpdates,
    ActionContactUs,
    ActionVisitWebsite,
    ActionAbout,
    // Culling: stars, reject and colour labels of the selected photos (keys 0-9 and X).
    ActionRating0,
    ActionRating1,
    ActionRating2,
    ActionRating3,
    ActionRating4,
    ActionRating5,
    ActionRatingReject,
    ActionMarkRated,
    ActionLabelRed,
    ActionLabelYellow,
    ActionLabelGreen,
    ActionLabelBlue,
    // Commands of the imaging layer that have no menu entry here.
    ActionSetAsWallpaper,
    ActionSelectScanner,
    ActionAcquire,
    Count
};

enum class TMenuId : int {
    MenuFile, MenuEdit, MenuImage, MenuRotate, MenuRating, MenuColorLabel, MenuView, MenuZoomFilter, MenuLanguage,
    MenuHelp, Count
};

// When a command can be used.
enum class TEnabling : uint8_t { Always, WithPhotos };

struct TActionRow {
    TActionId id;
    const char* name;        // object name
    const char* captionKey;  // translation key
    const char* suffix;      // appended after the lookup ("..." or nothing)
    int shortcut;            // a Qt key combination, 0 for none
    TEnabling enabling;
    bool checkable;
    bool visible;
};

struct TMenuRow {
    TMenuId id;
    const char* name;        // object name of the menu
    const char* titleKey;    // translation key of its title
    const char* actionName;  // object name of a submenu's entry, null for a menu of the bar
    TEnabling enabling;
};

class TActions : public QObject {
    Q_OBJECT
public:
    // Makes every command and menu; the menus of the bar are added to `bar`,
    // the commands to `window`, so their shortcuts work in all its children.
    TActions(QWidget* window, QMenuBar* bar);

    static const std::vector<TActionRow>& Table();
    static const std::vector<TMenuRow>& Menus();

    QAction* Get(TActionId id) const { return fActions[size_t(id)]; }
    QMenu* Menu(TMenuId id) const { return fMenus[size_t(id)]; }

    // The display filter entries, tags 0..18 in order (the tag is the item's data).
    const std::vector<QAction*>& ZoomFilterActions() const { return fZoomFilters; }
    // Checks the entry whose tag is filter.
    void CheckZoomFilter(int filter);

    // One entry per language of the translation table, the current one checked,
    // then "Add Language...".
    void RebuildLanguageMenu(const QStringList& languages, int current);
    // The language entries (without "Add Language...").
    QList<QAction*> LanguageActions() const;

    // Captions in the current language.
    void Retranslate();
    // Enables the commands that need photos in the strip.
    void UpdateCommandState(bool anyPhotos);

signals:
    void zoomFilterChosen(int filter);
    void languageChosen(int index);
    void addLanguageChosen();

private:
    QWidget* fWindow;
    std::array<QAction*, size_t(TActionId::Count)> fActions{};
    std::array<QMenu*, size_t(TMenuId::Count)> fMenus{};
    std::vector<QAction*> fZoomFilters;
    QActionGroup* fZoomFilterGroup = nullptr;
    QActionGroup* fLanguageGroup = nullptr;
    QAction* fAddLanguage = nullptr;
};

}  // namespace tavelo
