/*
 * Turns a rectangle drawn on the viewer's preview into crop margins of the full-resolution photo.
 * Enter converts the selection and writes it to the panel; Escape and a photo change only end the
 * mode. Every way out goes through EndSelectionMode. Without a viewer, neither key is used.
 */
#include "app/edit/CropTool.h"

#include <QAbstractButton>
#include <algorithm>
#include <cmath>

#include "app/edit/Panels.h"
#include "app/i18n/Translate.h"
#include "core/effects/EffectsList.h"

namespace tavelo {

bool TCropTool::CropHintShown = false;

double PreviewScaleFactor(int w, int h) {
    // Non-positive sides, as from an empty original size, mean no scaling.
    if (w <= 0 || h <= 0) return 1;
    constexpr double kMaxPixels = double(TIEImageEffectsList::kFastPreviewMaxPixels);
    constexpr int32_t kMaxSide = TIEImageEffectsList::kFastPreviewMaxSide;
    const double area = double(w) * double(h);
    if (area <= kMaxPixels && w <= kMaxSide && h <= kMaxSide) return 1;
    // k is the preview's share of each side. For an area four times the pixel limit with both
    // sides in range, k is 0.5 and the factor is 2. A side over its limit shrinks k further.
    double k = std::sqrt(kMaxPixels / area);
    if (w > kMaxSide) k = std::min(k, double(kMaxSide) / w);
    if (h > kMaxSide) k = std::min(k, double(kMaxSide) / h);
    return k > 0 ? 1 / k : 1;
}

TCropMargins CropMarginsOfSelection(const QRectF& s, QSize displayed, double f) {
    auto r = [](double v) { return int(std::nearbyint(v)); };
    // Right and bottom are the gaps past the selection. A 1000-wide display with a selection at x
    // 100 and 700 wide, at factor 2, gives left 200 and right 400.
    return {r(s.x() * f), r(s.y() * f), r((displayed.width() - s.x() - s.width()) * f),
            r((displayed.height() - s.y() - s.height()) * f)};
}

TCropTool::TCropTool(TCropPanel* panel, QAbstractButton* handTool, QObject* parent)
    : QObject(parent), fPanel(panel), fHandTool(handTool) {}

QString TCropTool::Instruction() { return TranslateText("Select crop area and press ENTER to apply, or ESC to cancel"); }

void TCropTool::btCropClick() {
    // The whole uncropped frame is shown while the user draws.
    fPanel->SetMargins(0, 0, 0, 0);
    if (fViewer) fViewer->RedrawNow();
    // Because the flag is static, the message box appears for the first crop of the run only;
    // later crops get the hint in the viewer alone.
    if (!CropHintShown) {
        ShowTranslatedMessage(Instruction(), mtInformation, mbOK, 0, nullptr);
        CropHintShown = true;
    }
    if (fViewer) fViewer->BeginCropSelection(Instruction());
}

bool TCropTool::EnterPressed() {
    if (!fViewer || !fViewer->HasSelection()) return false;
    const QSize original = fViewer->OriginalSize();
    const double f = PreviewScaleFactor(original.width(), original.height());
    const TCropMargins m = CropMarginsOfSelection(fViewer->Selection(), fViewer->DisplayedSize(), f);
    fPanel->SetMargins(m.left, m.top, m.right, m.bottom);
    EndSelectionMode();
    return true;
}

bool TCropTool::EscapePressed() {
    if (!fViewer || !fViewer->HasSelection()) return false;
    EndSelectionMode();
    return true;
}

void TCropTool::PhotoChanged() {
    if (fViewer && fViewer->HasSelection()) EndSelectionMode();
}

void TCropTool::EndSelectionMode() {
    if (fViewer) fViewer->EndCropSelection();
    fHandTool->setChecked(true);
}

}  // namespace tavelo
