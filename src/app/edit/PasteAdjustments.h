#pragma once
// Copying the current photo's adjustments and pasting them onto the marked
// photos: each photo's stored chain is read, the chosen slots replaced and the
// chain written back through the adjustment store (a damaged file is reported
// and left as it is); the current photo, when marked, takes the result at once.
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

#include "app/edit/EditHost.h"

class QAction;
class QWidget;

namespace tavelo {

class TCurrentPhoto;
class TIEImageEffectsList;

class TAdjustmentClipboard : public QObject {
    Q_OBJECT
public:
    using TSlotChoice = std::array<bool, kEffectSlotCount>;

    TAdjustmentClipboard(TCurrentPhoto* photo, QWidget* window);
    ~TAdjustmentClipboard() override;

    QAction* ActionCopy = nullptr;         // Ctrl+Shift+C
    QAction* ActionPaste = nullptr;        // Ctrl+Shift+V: every slot
    QAction* ActionPasteChoose = nullptr;  // a check list of the slots first

    // The marked photos of the browser, supplied by the window.
    std::function<QStringList()> MarkedPhotos;
    // The slot check list; false when cancelled. Tests replace it.
    std::function<bool(TSlotChoice& choice)> ChooseSlots;

    // Captions in the interface language.
    void Retranslate();

    // Copies the current photo's chain; false without a photo.
    bool Copy();
    // Pastes onto the marked photos (asking which slots first when choose).
    // Returns the number of photos written.
    int Paste(bool choose);

    // The photos not written by the last paste, each with its reason.
    QStringList Failures;

    // A photo's upright size, read from its file's header (tests replace it).
    std::function<bool(const QString& path, int64_t& w, int64_t& h)> PhotoSize;

    // The caption key of a slot, as its panel or button calls it.
    static const char* SlotCaption(int slot);

private:
    bool DefaultChooseSlots(TSlotChoice& choice);
    // The pasted crop margins in proportion to the photo at path.
    void FitCrop(const QString& path, const TIEImageEffectsList& source, TIEImageEffectsList& target) const;

    TCurrentPhoto* fPhoto;
    QWidget* fWindow;
    std::unique_ptr<TIEImageEffectsList> fCopy;
    // The copied photo's upright size (empty when unknown): its crop margins
    // are pasted in proportion to each photo's own size.
    int64_t fCopyWidth = 0, fCopyHeight = 0;
};

}  // namespace tavelo
