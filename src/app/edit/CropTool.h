#pragma once
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

class QAbstractButton;

namespace tavelo {

class TCropPanel;

// Ratio between the full-resolution image of w x h pixels and the reduced
// preview the viewer shows (at least 1); mirrors the chain's fast preview.
double PreviewScaleFactor(int w, int h);

struct TCropMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// The four crop margins in full-resolution pixels of a selection drawn on the
// displayed image, each rounded to the nearest integer.
TCropMargins CropMarginsOfSelection(const QRectF& selection, QSize displayed, double factor);

// What the crop tool needs from the viewer.
class TCropViewer {
public:
    virtual ~TCropViewer() = default;
    virtual bool HasSelection() const = 0;
    virtual QRectF Selection() const = 0;        // in displayed-image pixels
    virtual QSize DisplayedSize() const = 0;     // the displayed image's size
    virtual QSize OriginalSize() const = 0;      // the chain's unadjusted source; empty without one
    virtual void RedrawNow() = 0;
    // Rectangle selection keeping the displayed image's proportions, the whole image selected to start.
    virtual void BeginCropSelection(const QString& hint) = 0;
    // Removes the selection, switches hints and the mouse tool off.
    virtual void EndCropSelection() = 0;
};

// The interactive crop: started by the crop tool button, "Select..." and the
// Crop command; Enter writes the selection's margins into the crop boxes,
// Escape (or another photo) leaves the crop as it was.
class TCropTool : public QObject {
    Q_OBJECT
public:
    TCropTool(TCropPanel* panel, QAbstractButton* handTool, QObject* parent);
    void SetViewer(TCropViewer* viewer) { fViewer = viewer; }

    void btCropClick();
    // Both return whether the key was used (a selection existed).
    bool EnterPressed();
    bool EscapePressed();
    // Another photo was chosen: the selection mode ends without a change.
    void PhotoChanged();

    // Shown once per run of the program.
    static bool CropHintShown;
    static QString Instruction();

private:
    // Removes the selection and puts the hand tool down.
    void EndSelectionMode();
    TCropPanel* fPanel;
    QAbstractButton* fHandTool;
    TCropViewer* fViewer = nullptr;
};

}  // namespace tavelo
