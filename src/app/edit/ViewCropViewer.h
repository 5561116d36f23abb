#pragma once
#include "app/edit/CropTool.h"

namespace tavelo {

class TImageEnView;

// The crop tool's view of the main viewer: its selection in displayed-image
// pixels and the chain's unadjusted source for the preview scale.
class TViewCropViewer : public TCropViewer {
public:
    explicit TViewCropViewer(TImageEnView* view) : fView(view) {}
    bool HasSelection() const override;
    QRectF Selection() const override;
    QSize DisplayedSize() const override;
    QSize OriginalSize() const override;
    void RedrawNow() override;
    void BeginCropSelection(const QString& hint) override;
    void EndCropSelection() override;

private:
    TImageEnView* fView;
};

}  // namespace tavelo
