/*
 * Adapts the main image view for the crop tool. Selection and sizes are read from the view and its
 * bitmap. A crop session switches the mouse to selecting and then back to scrolling.
 */
#include "app/edit/ViewCropViewer.h"

#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"

namespace tavelo {

bool TViewCropViewer::HasSelection() const { return !fView->Selection().isEmpty(); }
QRectF TViewCropViewer::Selection() const { return QRectF(fView->Selection()); }
QSize TViewCropViewer::DisplayedSize() const { return {fView->Bitmap().Width(), fView->Bitmap().Height()}; }

QSize TViewCropViewer::OriginalSize() const {
    TIEBitmap& b = fView->Bitmap();
    // No chain, a disabled chain or no original bitmap each give an empty size.
    if (!b.HasEffectsChain() || !b.EffectsChain_Enabled() || !b.EffectsChain().HasOriginalBitmap()) return {};
    // The photo's own size, also while a quicker decode stands in for it.
    const TIEImageEffectsList& chain = b.EffectsChain();
    return {chain.PhotoWidth(), chain.PhotoHeight()};
}

void TViewCropViewer::RedrawNow() { fView->Update(); }

void TViewCropViewer::BeginCropSelection(const QString& hint) {
    const QSize s = DisplayedSize();
    // The selection keeps the displayed image's proportions and starts as the whole image. A
    // displayed height of zero gives a ratio of 0.
    fView->SelectionAspectRatio = s.height() > 0 ? double(s.width()) / s.height() : 0.0;
    fView->SetMouseInteract(TImageEnView::miSelect);
    fView->SetSelection(QRect(QPoint(0, 0), s));
    fView->setToolTip(hint);
}

void TViewCropViewer::EndCropSelection() {
    fView->ClearSelection();
    fView->setToolTip(QString());
    fView->SetMouseInteract(TImageEnView::miScroll);
}

}  // namespace tavelo
