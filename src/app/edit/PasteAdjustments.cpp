/*
 * Keeps one copied effects chain, together with the size of the photo it came from, and writes
 * chosen slots of it into the stored chains of other photos. Copy must run before Paste: it fills
 * fCopy, fCopyWidth and fCopyHeight, which every later paste reads. Paste asks in turn for the
 * marked photos, the slots and a confirmation. It then saves the current photo's edits and handles
 * each target on its own, so a failure is collected in Failures and the rest go on. The slot
 * dialog and the size reader are std::function members, so they can be swapped.
 */
#include "app/edit/PasteAdjustments.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "app/edit/CurrentPhoto.h"
#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/widgets/ImageView.h"
#include "core/effects/EditRules.h"
#include "core/effects/EffectsList.h"
#include "core/io/ImageIO.h"
#include "core/store/AdjustmentStore.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

namespace {

// Above this many photos the paste shows its progress.
constexpr int kProgressFrom = 8;

}  // namespace

// Indexed by slot number; any slot outside 0 to kEffectSlotCount-1 gives an empty string. The
// captions are untranslated keys, passed through TranslateText by the slot dialog.
const char* TAdjustmentClipboard::SlotCaption(int slot) {
    static const char* const kCaptions[kEffectSlotCount] = {
        "Auto Enhance", "Turn", "Light", "Levels", "Tint", "Color Balance", "Replace Color", "Color Curve",
        "Sepia", "Lens Corrections", "Rotate", "Crop"};
    return slot >= 0 && slot < kEffectSlotCount ? kCaptions[slot] : "";
}

TAdjustmentClipboard::TAdjustmentClipboard(TCurrentPhoto* photo, QWidget* window)
    : QObject(window), fPhoto(photo), fWindow(window) {
    setObjectName(QStringLiteral("AdjustmentClipboard"));
    ActionCopy = new QAction(this);
    ActionCopy->setObjectName(QStringLiteral("ActionCopyAdjustments"));
    ActionCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    ActionPaste = new QAction(this);
    ActionPaste->setObjectName(QStringLiteral("ActionPasteAdjustments"));
    ActionPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    ActionPasteChoose = new QAction(this);
    ActionPasteChoose->setObjectName(QStringLiteral("ActionPasteChosenAdjustments"));
    ActionPasteChoose->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_V));
    // With WindowShortcut, each shortcut works while the window holding its action is active.
    for (QAction* a : {ActionCopy, ActionPaste, ActionPasteChoose}) a->setShortcutContext(Qt::WindowShortcut);
    connect(ActionCopy, &QAction::triggered, this, [this] { Copy(); });
    connect(ActionPaste, &QAction::triggered, this, [this] { Paste(false); });
    connect(ActionPasteChoose, &QAction::triggered, this, [this] { Paste(true); });
    // Defaults for the two hooks. They are plain members, so a replacement made after construction
    // is used from the next paste on.
    ChooseSlots = [this](TSlotChoice& c) { return DefaultChooseSlots(c); };
    PhotoSize = [](const QString& path, int64_t& w, int64_t& h) {
        return ImageSizeFromHeader(LocalPath(path), w, h);
    };
    Retranslate();
}

void TAdjustmentClipboard::Retranslate() {
    ActionCopy->setText(TranslateText("Copy Adjustments"));
    ActionPaste->setText(TranslateText("Paste Adjustments"));
    ActionPasteChoose->setText(TranslateText("Paste Chosen Adjustments..."));
}

TAdjustmentClipboard::~TAdjustmentClipboard() = default;

// Returns false, keeping any earlier copy, when there is no chain or the current file has no MD5
// hash.
bool TAdjustmentClipboard::Copy() {
    TIEImageEffectsList* chain = fPhoto->Chain();
    if (!chain || fPhoto->CurrentFileMD5Hash.isEmpty()) return false;
    fPhoto->UpdateEffectSlots();  // the slot flags as the controls show them now
    auto copy = std::make_unique<TIEImageEffectsList>();
    // A chain that is disabled or does not hold exactly kEffectSlotCount slots is copied as
    // neutral slots, so a paste always has every slot to take from.
    if (chain->Enabled() && chain->Count() == kEffectSlotCount) copy->Assign(*chain);
    else
        AddNeutralSlots(*copy);
    fCopy = std::move(copy);
    // The size the crop margins were drawn on, before any turn: the chain's
    // unadjusted source (the photo as decoded, upright).
    fCopyWidth = fCopyHeight = 0;
    // The chain's photo size is used when the chain holds a non-empty original, otherwise the
    // view's bitmap size; with neither, both stay 0 and FitCrop leaves pasted margins as copied.
    if (chain->Enabled() && chain->HasOriginalBitmap() && !chain->OriginalBitmap().IsEmpty()) {
        fCopyWidth = chain->PhotoWidth();
        fCopyHeight = chain->PhotoHeight();
    } else if (fPhoto->View()->HasImage()) {
        fCopyWidth = fPhoto->View()->Bitmap().Width();
        fCopyHeight = fPhoto->View()->Bitmap().Height();
    }
    return true;
}

void TAdjustmentClipboard::FitCrop(const QString& path, const TIEImageEffectsList& source,
                                   TIEImageEffectsList& target) const {
    int64_t w = 0, h = 0;
    // Leaves the margins as copied when the source size is unknown or the target's size cannot be
    // read.
    if (fCopyWidth <= 0 || fCopyHeight <= 0 || !PhotoSize || !PhotoSize(path, w, h)) return;
    // A disabled turn slot counts as no turn.
    auto turnOf = [](const TIEImageEffectsList& chain) {
        const TIEImageEffect& e = const_cast<TIEImageEffectsList&>(chain).Items(slotTurn);
        return e.Enabled ? QuarterTurnOf(e) : TQuarterTurn::None;
    };
    // Any turn other than None swaps width and height.
    auto turned = [](TQuarterTurn t, int64_t& a, int64_t& b) {
        if (t != TQuarterTurn::None) std::swap(a, b);
    };
    // The margins are pixels of the turned photo: taken to the target's
    // turn, then scaled from the turned source size to the turned target size.
    const TQuarterTurn from = turnOf(source), to = turnOf(target);
    // Example: copied from a 4000x3000 photo with a turn and pasted onto an unturned 6000x4000
    // photo, the source size becomes 3000x4000. The margins are turned from the source's turn to
    // none, then scaled from 3000x4000 to 6000x4000.
    int64_t sw = fCopyWidth, sh = fCopyHeight;
    turned(from, sw, sh);
    turned(to, w, h);
    TIEImageEffect& crop = target.Items(slotCrop);
    TurnCropMargins(crop, from, to);
    ScaleCropMargins(crop, sw, sh, w, h);
}

// Items are added in slot order, so item i is slot i when read back, each checked as choice says.
// On cancel, choice is left as it was and false is returned.
bool TAdjustmentClipboard::DefaultChooseSlots(TSlotChoice& choice) {
    QDialog dialog(fWindow);
    dialog.setObjectName(QStringLiteral("PasteChoiceDialog"));
    dialog.setWindowTitle(TranslateText("Paste Adjustments"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstPasteSlots"));
    for (int i = 0; i < kEffectSlotCount; ++i) {
        auto* item = new QListWidgetItem(TranslateText(SlotCaption(i)), list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(choice[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(TranslateText("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(TranslateText("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    for (int i = 0; i < kEffectSlotCount; ++i) choice[size_t(i)] = list->item(i)->checkState() == Qt::Checked;
    return true;
}

// Failures is emptied first, so it holds only this paste's problems. Each refusal (no copy, no
// marked photo, a cancelled slot choice, a No to the question) returns 0 before anything is saved.
int TAdjustmentClipboard::Paste(bool choose) {
    Failures.clear();
    if (!fCopy) {
        ShowTranslatedMessage(TranslateText("Copy the adjustments of a photo first."), mtInformation, mbOK, 0, fWindow);
        return 0;
    }
    const QStringList targets = MarkedPhotos ? MarkedPhotos() : QStringList();
    if (targets.isEmpty()) {
        ShowTranslatedMessage(TranslateText("Mark the photos to paste the adjustments onto."), mtInformation, mbOK, 0,
                              fWindow);
        return 0;
    }
    TSlotChoice choice;
    choice.fill(true);
    // An accepted choice with no slot checked is treated like a cancel.
    if (choose && (!ChooseSlots(choice) || std::none_of(choice.begin(), choice.end(), [](bool b) { return b; })))
        return 0;
    const QString question = TranslateText("Paste the adjustments onto %1 marked photos?").arg(targets.size());
    if (ShowTranslatedMessage(question, mtConfirmation, mbYes | mbNo, 0, fWindow) != mrYes) return 0;

    // Kept to spot the current photo among the targets, which is then reloaded once after the
    // loop.
    const QString current = fPhoto->View()->TheFileName;
    // The current photo's unsaved edits are in the store before it is read.
    try {
        // A failed save is listed under the current photo's name but does not stop the paste.
        fPhoto->SaveCurrentAdjustments();
    } catch (const std::exception& e) {
        Failures << QFileInfo(current).fileName() + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
    std::unique_ptr<QProgressDialog> progress;
    // Example: 9 targets show a progress dialog and 8 do not. Cancelling stops before the next
    // photo; photos already written stay written and count in the result.
    if (targets.size() > kProgressFrom) {
        progress = std::make_unique<QProgressDialog>(TranslateText("Pasting adjustments..."), TranslateText("Cancel"),
                                                     0, int(targets.size()), fWindow);
        progress->setObjectName(QStringLiteral("PasteProgress"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
    }
    const TAdjustmentStore store(AdjustmentFolder.toStdString());
    int written = 0;
    bool currentWritten = false;
    for (int n = 0; n < targets.size(); ++n) {
        if (progress) {
            progress->setValue(n);
            if (progress->wasCanceled()) break;
        }
        const QString& path = targets[n];
        try {
            const std::string key = fPhoto->Loader()->Keys().KeyOf(LocalPath(path));
            if (key.empty()) throw std::runtime_error(TranslateText("The file does not exist.").toStdString());
            // What is stored is read first: a file that cannot be read is
            // never overwritten, and unchosen slots keep their values.
            TIEImageEffectsList chain;
            // When nothing is restored, or the restored chain has a slot count other than
            // kEffectSlotCount, the target starts from an enabled chain of neutral slots.
            if (!store.RestoreChain(key, chain) || chain.Count() != kEffectSlotCount) {
                chain.SetEnabled(true);
                chain.Clear();
                AddNeutralSlots(chain);
            }
            for (int i = 0; i < kEffectSlotCount; ++i) {
                if (!choice[size_t(i)]) continue;
                // Each chosen slot gets a new effect assigned from the copy, so the written chain
                // holds no item of fCopy.
                auto item = std::make_unique<TIEImageEffect>();
                item->Assign(fCopy->Items(i));
                chain.SetItems(i, std::move(item));
            }
            // Runs after the slots are replaced, so the target's turn is the pasted one when Turn
            // was chosen and the stored one otherwise.
            if (choice[slotCrop]) FitCrop(path, *fCopy, chain);
            bool rawChanged = false;
            // rawChanged is not looked at afterwards.
            store.Save(key, &chain, false, rawChanged, [](TStream&) {});
            ++written;
            if (path == current) currentWritten = true;
        } catch (const std::exception& e) {
            Failures << QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    // The dialog is filled and closed before the reload and any error message.
    if (progress) progress->setValue(int(targets.size()));
    progress.reset();
    if (currentWritten) fPhoto->ReloadAdjustments();
    if (!Failures.isEmpty())
        ShowTranslatedMessage(TranslateText("The adjustments could not be written to these photos:") +
                                  QStringLiteral("\n\n") + Failures.join(QLatin1Char('\n')),
                              mtError, mbOK, 0, fWindow);
    // Counts the photos written; a failed save of the current photo's own edits is listed in
    // Failures without lowering this count.
    return written;
}

}  // namespace tavelo
