#include "app/edit/CropTool.h"

#include <QAbstractButton>
#include <algorithm>
#include <cmath>

#include "app/edit/Panels.h"
#include "app/i18n/Translate.h"

namespace tavelo {

bool TCropTool::CropHintShown = false;

double PreviewScaleFactor(int w, int h) {
    if (w <= 0 || h <= 0) return 1;
    const double area = double(w) * double(h);
    if (area <= 2000000.0 && w <= 1600 && h <= 1600) return 1;
    double k = std::sqrt(2000000.0 / area);
    if (w > 1600) k = std::min(k, 1600.0 / w);
    if (h > 1600) k = std::min(k, 1600.0 / h);
    return k > 0 ? 1 / k : 1;
}

TCropMargins CropMarginsOfSelection(const QRectF& s, QSize displayed, double f) {
    auto r = [](double v) { return int(std::nearbyint(v)); };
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
    EndSelectionMode(1);
    return true;
}

bool TCropTool::EscapePressed() {
    if (!fViewer || !fViewer->HasSelection()) return false;
    EndSelectionMode(1);
    return true;
}

void TCropTool::PhotoChanged() {
    if (fViewer && fViewer->HasSelection()) EndSelectionMode(2);
}

void TCropTool::EndSelectionMode(int handClicks) {
    if (fViewer) fViewer->EndCropSelection();
    fHandTool->setChecked(true);
    for (int i = 0; i < handClicks; ++i) emit HandToolChosen();
}

}  // namespace tavelo
