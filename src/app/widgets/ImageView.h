#pragma once
#include <QAbstractScrollArea>
#include <QPainter>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/view/DisplayImage.h"
#include "core/base/Bitmap.h"
#include "core/effects/ChainRenderContext.h"
#include "core/io/ImageIO.h"

namespace tavelo {

class TDisplayTransform;

// The photo viewer. It shows its layer bitmap, whose effects chain renders
// (Update(false)) at every display update, on a surround colour with a
// chessboard behind transparent areas; zooms (internally in percent of the
// layer bitmap per logical pixel; to the user in the photo's own pixels, 100 %
// = one photo pixel per device pixel); paints at the screen's device
// resolution, from a full-resolution render of the chain when the layer's
// reduced copy has fewer pixels than the screen shows;
// scrolls with the hand tool; zooms with the wheel and the zoom tool; draws a
// selection rectangle for the crop tool. Its input/output object (Params,
// Aborting, LoadFromFileRAW) is the one the photo is loaded with.
class TImageEnView : public QAbstractScrollArea, public IBitmapViewer {
    Q_OBJECT
public:
    enum TMouseTool { miZoom, miScroll, miSelect };

    explicit TImageEnView(QWidget* parent = nullptr);
    ~TImageEnView() override;

    // --- the image ---
    TIEBitmap& Bitmap() { return *fBitmap; }
    const TIEBitmap& Bitmap() const { return *fBitmap; }
    bool HasImage() const { return !fBitmap->IsEmpty(); }
    // Takes a decoded image: the chain of the previous one is emptied and
    // disabled, the view fits the new image and ImageLoaded is raised.
    void AssignLoaded(TIEBitmap& decoded, const TIOParams& params, bool fit = true);
    // Shows an image that is not the photo itself (a RAW file's embedded
    // preview while it is developed): no chain, no ImageLoaded.
    void ShowPreview(TIEBitmap& preview);
    // Takes a decoded image whose chain was already restored and rendered in
    // the background: the bitmap itself becomes the layer, chain included.
    void AdoptPrepared(std::unique_ptr<TIEBitmap> prepared, const TIOParams& params);
    void Clear();
    // With no image: the broken-file picture with the file's name and the
    // reason it could not be shown; cleared by the next image or Clear.
    void ShowFailure(const QString& name, const QString& reason);
    bool HasFailure() const { return !fFailureName.isEmpty(); }
    QString FailureName() const { return fFailureName; }
    QString FailureReason() const { return fFailureReason; }
    // The displayed image as a QImage (printing, tests).
    QImage Image() const;

    // --- the input/output object ---
    TIEImageIO IO;
    TIOParams& Params() { return IO.Params; }
    bool Aborting() const { return IO.Aborting; }
    bool EnableAdjustOrientation() const { return IO.Params.EnableAdjustOrientation; }
    void SetEnableAdjustOrientation(bool v) { IO.Params.EnableAdjustOrientation = v; }
    // Synchronous decodes into the layer (both raise ImageLoaded); errors are
    // thrown after Aborting is set.
    void LoadFromFile(const QString& file);
    void LoadFromFileRAW(const QString& file);
    QString TheFileName;

    // Colour management of the display only; null shows the pixels as they are.
    void SetDisplayTransform(std::shared_ptr<const TDisplayTransform> t);
    const TDisplayTransform* DisplayTransform() const { return fIcc.get(); }
    std::shared_ptr<const TDisplayTransform> DisplayTransformShared() const { return fIcc; }
    // The screen's colour profile the picture is converted to (empty: sRGB,
    // the photo's own transform alone applies).
    void SetScreenProfile(const std::string& icc);
    const std::string& ScreenProfile() const { return fScreenProfile; }
    // What the display applies: the photo's transform, or the one to the screen's profile.
    const TDisplayTransform* ShownTransform() const { return fShownIcc.get(); }

    // Renders the chain (when it changed) and repaints. With a background
    // renderer attached the chain is handed to it and its frame shown later.
    void Update();
    // Renders the chain here and now, whatever renders it otherwise.
    void RenderChainNow();
    // Set by a background renderer: asked for a frame whenever the chain
    // changed; asked is true from Update (a render asked for), false from a paint.
    std::function<void(bool asked)> ChainRenderRequest;
    // Shows a frame rendered elsewhere for the chain's slots in state (their
    // hashes); false when the chain is off or already shows its newest state.
    bool TakeChainFrame(TIEBitmap& frame, const std::vector<int32_t>& state);
    // A render of the chain at full resolution for the slots in state (their
    // hashes): painted instead of the layer while it shows more device pixels
    // than the layer has and the chain is still in that state. False (and
    // nothing kept) when the chain is off or no longer in that state.
    bool TakeFullFrame(std::shared_ptr<const TIEBitmap> full, const std::vector<int32_t>& state);
    void DropFullFrame();
    // The full-resolution frame, whatever its state (null when none).
    const TIEBitmap* FullFrame() const { return fFull.get(); }
    // The full frame is for the chain's slots as they are now.
    bool FullFrameCurrent() const;
    // The view shows the layer at more device pixels than it has, and the
    // layer is a reduced copy of a larger photo: a full render would be sharper.
    bool NeedsFullResolution() const;
    // The full frame is what is painted.
    bool ShowsFullFrame() const { return NeedsFullResolution() && FullFrameCurrent(); }
    // Asked at a paint that would show a full render that is not there (set
    // by the owner of the renders; cheap to call often).
    std::function<void()> FullRenderRequest;
    // Before/after: shows the photo as it was before its chain (the chain's
    // original, at the scale of the rendered image, centred where it is).
    void SetShowBefore(bool on);
    bool ShowBefore() const { return fShowBefore; }
    // Clipping warnings over the shown image: channels at 255 in red, at 0 in blue.
    void SetClippingWarnings(bool on);
    bool ClippingWarnings() const { return fClipping; }
    // Changes whenever another image is put into the view.
    uint64_t ImageSerial() const { return fImageSerial; }

    // --- zoom and view ---
    double Zoom() const { return fZoom; }
    void SetZoom(double percent);
    // Photo pixels (after the adjustments) per layer pixel: above 1 while the
    // layer is the chain's reduced copy of a larger photo.
    double PhotoScale() const;
    // The zoom in the photo's own pixels: 100 % = one photo pixel per device pixel.
    double PhotoZoom() const;
    void SetPhotoZoom(double percent);
    void PhotoZoomAt(double percent, const QPointF& pos);
    // Fit and 100 % in turn, 100 % keeping the photo point under pos in place.
    void ToggleFitAt(const QPointF& pos);
    // Zooms keeping the bitmap point under pos (viewport coordinates) in place.
    void ZoomAt(double percent, const QPointF& pos);
    // Large images shrink into the view; small ones are not enlarged beyond
    // one photo pixel per device pixel.
    void Fit();
    bool AutoFit() const { return fAutoFit; }
    QColor Background() const { return fBackground; }
    void SetBackground(const QColor& c);
    int DisplayFilter() const { return fDisplayFilter; }
    void SetDisplayFilter(int filter);
    bool DelayZoomFilter = true;  // filter after zooming has finished
    uint32_t Tag = 0;
    // How the chain renders for this viewer: the tag decides on the reduced copy.
    TChainRenderContext RenderContext() const { return {Tag}; }
    TMouseTool MouseInteract() const { return fTool; }
    void SetMouseInteract(TMouseTool tool);
    // Milliseconds without zooming or panning before the display filter applies.
    int SettleDelay = 150;
    bool Settled() const { return !fFast; }

    // Viewport <-> bitmap coordinates (logical pixels).
    QPointF ViewToBitmap(const QPointF& p) const;
    QPointF BitmapToView(const QPointF& p) const;
    QRectF ImageRect() const;  // where the bitmap lies in the viewport

    // --- selection (bitmap pixels of the displayed image) ---
    // Width / height kept while drawing; 0 draws freely.
    double SelectionAspectRatio = 0.0;
    QRect Selection() const { return fSelection; }
    void SetSelection(const QRect& r);
    void ClearSelection();

    // --- IBitmapViewer ---
    void RequestRedraw() override;
    void ImageChangedByChain() override;
    TIEBitmap* IEBitmap() override { return HasImage() ? fBitmap.get() : nullptr; }

    // Painting statistics for benchmarks: paints that built a new display
    // image, and display tiles built.
    int DisplayBuilds() const { return fBuilds; }
    int TilesBuilt() const { return fTilesBuilt; }
    // Side of a display tile in device pixels: a view larger than the viewport
    // is painted from tiles kept while only the scroll position changes.
    static constexpr int kTileSize = 256;

signals:
    void zoomIn(double zoom);
    void zoomOut(double zoom);
    void imageLoaded();
    void imageChanged();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();
    void MarkMoving();
    void UpdateCursor();
    void RenderChain(bool asked);
    void SyncSize();
    bool PaintBefore(QPainter& p);
    void PaintFailure(QPainter& p);
    void ImageReplaced();
    // A display image for the request, reused while nothing it depends on changed.
    struct TDisplayCache {
        QImage image;
        QRectF rect;
        const TIEBitmap* source = nullptr;
        const uint8_t* bits = nullptr;
        uint64_t generation = 0;
        TDisplayRequest request;
        // Tiles of the whole image at request's scale, by column and row.
        std::map<std::pair<int, int>, QImage> tiles;
    };
    const QImage& CachedDisplay(TDisplayCache& cache, const TIEBitmap& src, const QRectF& visible,
                                const TDisplayRequest& r);
    // Draws src lying at image (viewport coordinates, scale logical pixels per
    // bitmap pixel) through cache; returns the part of it inside the viewport.
    QRectF DrawBitmap(QPainter& p, TDisplayCache& cache, const TIEBitmap& src, const QRectF& image, double scale);
    void DrawTiles(QPainter& p, TDisplayCache& cache, const TIEBitmap& src, const QRectF& image, double scale);
    QSizeF ContentSize() const;
    double Dpr() const;

    std::unique_ptr<TIEBitmap> fBitmap;
    std::shared_ptr<const TDisplayTransform> fIcc;
    std::string fScreenProfile;
    std::shared_ptr<const TDisplayTransform> fShownIcc;
    void UpdateShownTransform();
    double fZoom = 100.0;
    QSize fShownSize;  // the bitmap size the zoom refers to
    bool fAutoFit = true;
    QColor fBackground{32, 34, 36};
    int fDisplayFilter = 9;
    TMouseTool fTool = miScroll;

    // The display images of the rendered and of the unadjusted photo.
    TDisplayCache fDisplay, fBefore, fFullDisplay;
    // The full-resolution render and the slots' state it was made for.
    std::shared_ptr<const TIEBitmap> fFull;
    std::vector<int32_t> fFullState;
    int fTilesBuilt = 0;
    uint64_t fGeneration = 1;
    uint64_t fImageSerial = 1;
    bool fShowBefore = false;
    bool fClipping = false;
    bool fFast = false;  // zooming or panning: nearest sampling until settled
    QTimer fSettle;
    int fBuilds = 0;

    // Mouse state.
    bool fDragging = false;
    QPoint fDragStart;
    QPoint fScrollStart;
    QPointF fSelStart;
    QRect fSelection;

    QString fFailureName, fFailureReason;
};

}  // namespace tavelo
