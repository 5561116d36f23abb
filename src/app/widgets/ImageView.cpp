/*
 * Shows one TIEBitmap in a scroll area with zoom, panning, rectangle selection, a before view and
 * a failure screen. Every whole-image replacement resets the bitmap's effects chain and passes
 * through ImageReplaced, which bumps the generation counters and drops cached display pictures,
 * any full-resolution frame and the selection. A paint first renders any pending chain change,
 * lets SyncSize adjust the zoom to a changed bitmap size, then draws either a current
 * full-resolution frame or the bitmap through DrawBitmap. DrawBitmap caches display pictures in a
 * TDisplayCache as one picture or as tiles. fGeneration is part of every cache key, so anything
 * that alters how pixels look bumps it.
 */
#include "app/widgets/ImageView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/view/DisplayImage.h"
#include "app/widgets/Chessboard.h"
#include "app/widgets/Icons.h"
#include "core/effects/EffectsList.h"
#include "core/io/ColorProfile.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

namespace {
// Each wheel notch or zoom click multiplies or divides by 1.25. Zoom is a percentage of logical
// pixels per bitmap pixel, clamped to 1–6400 by ZoomAt and SyncSize.
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 1.0, kMaxZoom = 6400.0;
}  // namespace

// The view owns its bitmap and registers itself with it, so the bitmap can reach the viewer.
TImageEnView::TImageEnView(QWidget* parent) : QAbstractScrollArea(parent), fBitmap(std::make_unique<TIEBitmap>()) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    fBitmap->SetViewer(this);
    // After motion stops, the single-shot timer clears fFast and repaints, so the filtered picture
    // is built once.
    fSettle.setSingleShot(true);
    connect(&fSettle, &QTimer::timeout, this, [this] {
        fFast = false;
        viewport()->update();
    });
    UpdateCursor();
}

TImageEnView::~TImageEnView() {
    // The chain may outlive nothing here, but never let it call back into a dying view.
    fBitmap->SetViewer(nullptr);
}

// ---------------------------------------------------------------- the image

void TImageEnView::AssignLoaded(TIEBitmap& decoded, const TIOParams& params, bool fit) {
    // LoadFromFile passes IO.Params itself, so the copy is skipped when source and target are the
    // same object.
    if (&params != &IO.Params) IO.Params = params;
    // A new image empties and disables the chain of the previous one.
    if (fBitmap->EffectsChain_Enabled()) fBitmap->EffectsChain().IE_Reset(true);
    // The old width keeps the apparent size. For example, 4000 pixels at 25% replaced by 2000
    // pixels gives 25·4000/2000 = 50%.
    const QSize before(fBitmap->Width(), fBitmap->Height());
    fBitmap->SwapPixels(decoded);
    ImageReplaced();
    if (fit || fAutoFit) Fit();
    else if (before.width() > 0) SetZoom(fZoom * before.width() / std::max(1, fBitmap->Width()));
    viewport()->update();
    emit imageLoaded();
}

void TImageEnView::AdoptPrepared(std::unique_ptr<TIEBitmap> prepared, const TIOParams& params) {
    IO.Params = params;
    if (fBitmap->EffectsChain_Enabled()) fBitmap->EffectsChain().IE_Reset(true);
    // The outgoing bitmap is unhooked before the move destroys it, and the new one is hooked. An
    // adopted image is always fitted.
    fBitmap->SetViewer(nullptr);
    fBitmap = std::move(prepared);
    fBitmap->SetViewer(this);
    ImageReplaced();
    Fit();
    viewport()->update();
    emit imageLoaded();
}

void TImageEnView::ShowPreview(TIEBitmap& preview) {
    if (fBitmap->EffectsChain_Enabled()) fBitmap->EffectsChain().IE_Reset(true);
    fBitmap->SwapPixels(preview);
    ImageReplaced();
    Fit();
    viewport()->update();
}

// The failure is drawn only while there is no image. ImageReplaced clears it once an image is
// present.
void TImageEnView::ShowFailure(const QString& name, const QString& reason) {
    fFailureName = name;
    fFailureReason = reason;
    viewport()->update();
}

void TImageEnView::Clear() {
    fFailureName.clear();
    fFailureReason.clear();
    if (fBitmap->EffectsChain_Enabled()) fBitmap->EffectsChain().IE_Reset(true);
    fBitmap->FreeImage();
    // Without a profile, UpdateShownTransform derives the screen transform from an empty source
    // profile.
    fIcc.reset();
    UpdateShownTransform();
    TheFileName.clear();
    ImageReplaced();
    UpdateScrollBars();
    viewport()->update();
}

// What every replacement of the whole image shares (after the old chain was
// emptied): the zoom refers to the new size, the display images and the
// selection belong to the old image.
void TImageEnView::ImageReplaced() {
    // A replacement that leaves the bitmap empty keeps any failure message on screen.
    if (HasImage()) {
        fFailureName.clear();
        fFailureReason.clear();
    }
    fShownSize = QSize(fBitmap->Width(), fBitmap->Height());
    // The generation bump makes every display cache and tile miss. fImageSerial counts whole-image
    // replacements separately.
    ++fGeneration;
    ++fImageSerial;
    fDisplay = TDisplayCache{};
    fBefore = TDisplayCache{};
    DropFullFrame();
    ClearSelection();
}

QImage TImageEnView::Image() const { return BitmapToQImage(*fBitmap); }

void TImageEnView::LoadFromFile(const QString& file) {
    TIEBitmap decoded;
    IO.LoadFromFile(LocalPath(file), decoded);
    AssignLoaded(decoded, IO.Params);
}

void TImageEnView::LoadFromFileRAW(const QString& file) {
    TIEBitmap decoded;
    IO.LoadFromFileRAW(LocalPath(file), decoded);
    AssignLoaded(decoded, IO.Params);
}

void TImageEnView::SetDisplayTransform(std::shared_ptr<const TDisplayTransform> t) {
    fIcc = std::move(t);
    UpdateShownTransform();
}

void TImageEnView::SetScreenProfile(const std::string& icc) {
    if (icc == fScreenProfile) return;
    fScreenProfile = icc;
    UpdateShownTransform();
}

void TImageEnView::UpdateShownTransform() {
    // The image's transform combined with the screen profile. When ToScreen yields nothing, the
    // image's own transform is used as it stands.
    fShownIcc = TDisplayTransform::ToScreen(fIcc ? fIcc->SourceProfile() : std::string(), fScreenProfile);
    if (!fShownIcc) fShownIcc = fIcc;
    ++fGeneration;
    viewport()->update();
}

// With a ChainRenderRequest handler the render is left to it, and asked tells it whether the call
// came from Update (true) or from a paint (false). Without a handler the chain renders here,
// synchronously.
void TImageEnView::RenderChain(bool asked) {
    if (!fBitmap->EffectsChain_Enabled()) return;
    if (fBitmap->EffectsChain().ChangeState() == eccNoChange) return;
    if (ChainRenderRequest) ChainRenderRequest(asked);
    else RenderChainNow();
}

void TImageEnView::RenderChainNow() {
    if (!fBitmap->EffectsChain_Enabled()) return;
    TIEImageEffectsList& chain = fBitmap->EffectsChain();
    if (chain.ChangeState() == eccNoChange) return;
    chain.Update(false, RenderContext());
    ++fGeneration;
    // A render can change the bitmap's size, for example with a reduced preview, so the zoom is
    // reconciled at once.
    SyncSize();
}


// Adopts a frame rendered elsewhere for the given slot state. It returns false when the chain has
// nothing pending or AdoptRenderedFrame refuses the state.
bool TImageEnView::TakeChainFrame(TIEBitmap& frame, const std::vector<int32_t>& state) {
    if (!fBitmap->EffectsChain_Enabled()) return false;
    TIEImageEffectsList& chain = fBitmap->EffectsChain();
    // A render here has already shown the newest slots.
    if (chain.ChangeState() == eccNoChange) return false;
    if (!chain.AdoptRenderedFrame(frame, state)) return false;
    ++fGeneration;
    SyncSize();
    emit imageChanged();
    viewport()->update();
    return true;
}

bool TImageEnView::TakeFullFrame(std::shared_ptr<const TIEBitmap> full, const std::vector<int32_t>& state) {
    if (!full || full->IsEmpty() || !fBitmap->EffectsChain_Enabled()) return false;
    TIEImageEffectsList& chain = fBitmap->EffectsChain();
    // Only for the slots as they are now and as the layer shows them.
    if (chain.ChangeState() != eccNoChange || chain.RenderedState() != state) return false;
    fFull = std::move(full);
    fFullState = state;
    fFullDisplay = TDisplayCache{};
    viewport()->update();
    return true;
}

void TImageEnView::DropFullFrame() {
    fFull.reset();
    fFullState.clear();
    fFullDisplay = TDisplayCache{};
}

bool TImageEnView::FullFrameCurrent() const {
    if (!fFull || !fBitmap->EffectsChain_Enabled()) return false;
    TIEImageEffectsList& chain = fBitmap->EffectsChain();
    return chain.ChangeState() == eccNoChange && chain.RenderedState() == fFullState;
}

bool TImageEnView::NeedsFullResolution() const {
    if (!HasImage() || !fBitmap->EffectsChain_Enabled()) return false;
    // Full resolution is needed when the bitmap is a reduced copy and each bitmap pixel covers
    // more than one device pixel. At 50% on a ratio-2 screen that is exactly 1.0, so no full frame
    // is needed; 60% gives 1.2, so one is.
    return PhotoScale() > 1.0 + 1e-9 && fZoom / 100.0 * Dpr() > 1.0 + 1e-9;
}

double TImageEnView::PhotoScale() const {
    if (!HasImage() || !fBitmap->EffectsChain_Enabled()) return 1.0;
    TIEImageEffectsList& chain = fBitmap->EffectsChain();
    const TIEBitmap* reduced = chain.FastPreviewBitmap();
    if (!reduced || reduced->IsEmpty() || !chain.HasOriginalBitmap()) return 1.0;
    // The photo's own width, also while a reduced first decode stands in for it.
    const int32_t photoWidth = chain.PhotoWidth();
    if (chain.OriginalBitmap().IsEmpty() || reduced->Width() >= photoWidth) return 1.0;
    // Photo pixels per bitmap pixel. A 6000-wide photo shown through a 1500-wide reduced copy
    // gives 4.
    return double(photoWidth) / double(reduced->Width());
}

// Photo pixels per device pixel, as a percentage. fZoom 100 on a ratio-2 screen with PhotoScale 4
// gives 50.
double TImageEnView::PhotoZoom() const { return fZoom * Dpr() / PhotoScale(); }

void TImageEnView::SetPhotoZoom(double percent) { SetZoom(percent * PhotoScale() / Dpr()); }

void TImageEnView::PhotoZoomAt(double percent, const QPointF& pos) { ZoomAt(percent * PhotoScale() / Dpr(), pos); }

void TImageEnView::ToggleFitAt(const QPointF& pos) {
    if (!HasImage()) return;
    // A view already at 100% of the photo and not fitted goes back to fit. Any other state, fitted
    // included, goes to 100% of the photo around pos.
    if (!fAutoFit && std::abs(PhotoZoom() - 100.0) < 1e-6) Fit();
    else PhotoZoomAt(100.0, pos);
}

void TImageEnView::SetShowBefore(bool on) {
    if (fShowBefore == on) return;
    fShowBefore = on;
    viewport()->update();
}

void TImageEnView::SetClippingWarnings(bool on) {
    if (fClipping == on) return;
    fClipping = on;
    viewport()->update();
}

bool TImageEnView::PaintBefore(QPainter& p) {
    if (!fBitmap->EffectsChain_Enabled()) return false;
    TIEImageEffectsList& chain = fBitmap->EffectsChain();
    if (!chain.HasOriginalBitmap() || chain.OriginalBitmap().IsEmpty()) return false;
    const TIEBitmap& original = chain.OriginalBitmap();
    // Logical pixels per original pixel: the rendered image's zoom, whose
    // pixels are the reduced copy's for a large photo, so both look the same size.
    const double k = PhotoScale(), dpr = Dpr();
    const QSize vp = viewport()->size();
    // Fitted as the after view is: the whole photo in the view, never beyond
    // one photo pixel per device pixel (cap in logical pixels per pixel of b).
    auto fitOf = [&](const TIEBitmap& b, double cap) {
        if (vp.width() <= 0 || vp.height() <= 0) return cap;
        return std::min({cap, double(vp.width()) / b.Width(), double(vp.height()) / b.Height()});
    };
    // Fitted: as large as the view allows, but at most one original pixel per device pixel.
    // Zoomed: fZoom is per reduced pixel, so 50% with k=4 gives 0.125 logical pixels per original
    // pixel.
    const double scale = fAutoFit ? fitOf(original, 1.0 / dpr) : fZoom / 100.0 / k;
    // The reduced copy serves while it has as many pixels as the screen shows;
    // beyond that the original is drawn.
    const TIEBitmap* reduced = chain.FastPreviewBitmap();
    // The reduced copy is used only for a large photo whose auto-enhance state is 0, and only
    // while its pixels are no larger than device pixels.
    const bool useReduced = reduced && !reduced->IsEmpty() && chain.FastPreviewAutoEnhanceState() == 0 && k > 1.0 &&
                            scale * k * dpr <= 1.0 + 1e-9;
    const TIEBitmap& before = useReduced ? *reduced : original;
    // Fitted on the reduced copy's own size, exactly as the rendered image is.
    const double drawScale = useReduced ? (fAutoFit ? fitOf(*reduced, k / dpr) : fZoom / 100.0) : scale;
    const QSizeF size(before.Width() * drawScale, before.Height() * drawScale);
    // Centred in the view when fitted; else where the rendered image's centre lies.
    // (A fitted side equals the view's up to rounding: no pixel off for that.)
    auto margin = [](double free) { return std::max(0.0, std::floor(free / 2.0 + 1e-6)); };
    const QPointF centre = fAutoFit ? QPointF(margin(vp.width() - size.width()), margin(vp.height() - size.height())) +
                                          QPointF(size.width() / 2, size.height() / 2)
                                    : ImageRect().center();
    const QRectF image(centre - QPointF(size.width() / 2, size.height() / 2), size);
    DrawBitmap(p, fBefore, before, image, drawScale);
    return true;
}

QRectF TImageEnView::DrawBitmap(QPainter& p, TDisplayCache& cache, const TIEBitmap& src, const QRectF& image,
                                double scale) {
    // The return value is the drawn area in logical coordinates, and the selection overlay is
    // clipped to it. When it is empty nothing is drawn.
    const QRectF visible = image.intersected(QRectF(viewport()->rect()));
    if (visible.isEmpty()) return visible;
    const double dpr = Dpr();
    // Chessboard behind transparent areas, fixed to the image so it scrolls with it.
    if (src.HasAlpha()) p.fillRect(visible, ChessboardBrush(image.topLeft()));
    const QSize vp = viewport()->size();
    // Half a pixel of tolerance, so a fitted image that misses the view by a rounding error does
    // not count as overflowing.
    const bool overflows = image.left() < -0.5 || image.top() < -0.5 || image.right() > vp.width() + 0.5 ||
                           image.bottom() > vp.height() + 0.5;
    TDisplayRequest nearest;
    nearest.scale = scale * dpr;
    nearest.filter = fDisplayFilter;
    nearest.fast = fFast && DelayZoomFilter;
    if (overflows && SamplesNearest(nearest)) {
        // Only part of it in view, sampled pixel by pixel: tiles, so that
        // panning builds only what comes into view (a filtered picture is
        // built once the view settles, as a whole, so no tile seams show).
        DrawTiles(p, cache, src, image, scale);
        return visible;
    }
    // In single-picture mode any tiles from a previous tiled paint are dropped.
    cache.tiles.clear();
    TDisplayRequest r;
    r.scale = scale * dpr;
    // The origin is in bitmap pixels and the size in device pixels, rounded up so the last partial
    // pixel is covered.
    r.origin = (visible.topLeft() - image.topLeft()) / scale;
    r.size = QSize(int(std::ceil(visible.width() * dpr)), int(std::ceil(visible.height() * dpr)));
    r.filter = fDisplayFilter;
    r.fast = fFast && DelayZoomFilter;
    r.clipping = fClipping;
    // Drawn one device pixel per image pixel: no scaling by the painter.
    p.drawImage(visible.topLeft(), CachedDisplay(cache, src, visible, r));
    return visible;
}

void TImageEnView::DrawTiles(QPainter& p, TDisplayCache& c, const TIEBitmap& src, const QRectF& image,
                             double scale) {
    const double dpr = Dpr();
    TDisplayRequest r;
    r.scale = scale * dpr;
    r.filter = fDisplayFilter;
    // One device pixel per bitmap pixel samples the nearest pixel either way.
    const bool oneToOne = std::abs(r.scale - 1.0) < 1e-9;
    r.fast = fFast && DelayZoomFilter && !oneToOne;
    r.clipping = fClipping;
    const TDisplayRequest& o = c.request;
    // The cache must not hold a single picture: CachedDisplay fills image and clears tiles, so the
    // two modes never share one cache.
    const bool same = c.source == &src && c.bits == src.Bits() && c.generation == fGeneration &&
                      o.scale == r.scale && o.filter == r.filter && o.fast == r.fast && o.clipping == r.clipping &&
                      c.image.isNull();
    if (!same) {
        // Any key change discards every tile and starts a fresh tile set.
        c = TDisplayCache{};
        c.source = &src;
        c.bits = src.Bits();
        c.generation = fGeneration;
        c.request = r;
        ++fBuilds;
    }
    // The image's device pixels, from its top-left corner.
    const int64_t devW = std::max<int64_t>(1, int64_t(std::ceil(src.Width() * r.scale - 1e-6)));
    const int64_t devH = std::max<int64_t>(1, int64_t(std::ceil(src.Height() * r.scale - 1e-6)));
    const QPointF origin = image.topLeft() * dpr;
    const QRectF view(QPointF(0, 0), QSizeF(viewport()->width() * dpr, viewport()->height() * dpr));
    const QRectF seen = view.intersected(QRectF(origin, QSizeF(double(devW), double(devH))));
    if (seen.isEmpty()) return;
    const int T = kTileSize;
    // The range of tile columns and rows touched by the seen area. The 1e-6 keeps a view edge
    // exactly at a multiple of T from pulling in the next tile.
    const int c0 = int(std::floor((seen.left() - origin.x()) / T)), c1 = int(std::floor((seen.right() - 1e-6 - origin.x()) / T));
    const int r0 = int(std::floor((seen.top() - origin.y()) / T)), r1 = int(std::floor((seen.bottom() - 1e-6 - origin.y()) / T));
    // Negative indices come from an image scrolled past the view's top or left edge, and are
    // skipped.
    for (int ty = std::max(0, r0); ty <= r1; ++ty) {
        for (int tx = std::max(0, c0); tx <= c1; ++tx) {
            QImage& tile = c.tiles[{tx, ty}];
            if (tile.isNull()) {
                TDisplayRequest t = r;
                // The tile origin is converted back to bitmap pixels, and tiles at the right and
                // bottom edges are trimmed to the image.
                t.origin = QPointF(double(tx) * T / r.scale, double(ty) * T / r.scale);
                t.size = QSize(int(std::min<int64_t>(T, devW - int64_t(tx) * T)), int(std::min<int64_t>(T, devH - int64_t(ty) * T)));
                if (t.size.isEmpty()) continue;
                tile = RenderDisplayImage(src, t, fShownIcc.get());
                tile.setDevicePixelRatio(dpr);
                ++fTilesBuilt;
            }
            // Tile positions are in device pixels and divided by dpr back to logical coordinates.
            // The tile's own ratio makes the painter draw it one-to-one.
            p.drawImage(QPointF(origin.x() + double(tx) * T, origin.y() + double(ty) * T) / dpr, tile);
        }
    }
    // Tiles far out of view go; a band of two around the view stays for panning back.
    for (auto it = c.tiles.begin(); it != c.tiles.end();) {
        const auto [tx, ty] = it->first;
        if (tx < c0 - 2 || tx > c1 + 2 || ty < r0 - 2 || ty > r1 + 2) it = c.tiles.erase(it);
        else ++it;
    }
}

const QImage& TImageEnView::CachedDisplay(TDisplayCache& c, const TIEBitmap& src, const QRectF& visible,
                                          const TDisplayRequest& r) {
    const TDisplayRequest& o = c.request;
    // The visible rectangle is part of the key, so any pan rebuilds the whole picture. This is why
    // DrawBitmap switches to tiles when the image overflows the view.
    const bool same = !c.image.isNull() && c.source == &src && c.bits == src.Bits() &&
                      c.generation == fGeneration && c.rect == visible && o.scale == r.scale &&
                      o.origin == r.origin && o.size == r.size && o.filter == r.filter && o.fast == r.fast &&
                      o.clipping == r.clipping;
    if (!same) {
        c.tiles.clear();
        c.image = RenderDisplayImage(src, r, fShownIcc.get());
        c.image.setDevicePixelRatio(Dpr());
        c.rect = visible;
        c.source = &src;
        c.bits = src.Bits();
        c.generation = fGeneration;
        c.request = r;
        ++fBuilds;
    }
    return c.image;
}


void TImageEnView::SyncSize() {
    const QSize now(fBitmap->Width(), fBitmap->Height());
    if (now == fShownSize) return;
    // The chain's reduced preview (or a geometry effect) changed the bitmap's
    // size: a fitted view fits again, a zoomed one keeps the same part in view.
    const QSize before = fShownSize;
    fShownSize = now;
    // A fitted view, or one without a usable old or new width, fits again.
    if (fAutoFit || before.width() <= 0 || now.width() <= 0) {
        Fit();
        return;
    }
    // Keeps the on-screen size. A bitmap going from 1500 to 6000 pixels wide at 40% becomes 10%,
    // clamped to the zoom range.
    const double f = double(before.width()) / now.width();
    fZoom = std::clamp(fZoom * f, kMinZoom, kMaxZoom);
    UpdateScrollBars();
}

void TImageEnView::Update() {
    // Renders with asked set, then repaints. RequestRedraw only schedules a paint, which renders
    // the chain with asked cleared.
    RenderChain(true);
    viewport()->update();
}

// Deferred: the paint renders the chain once, however many changes came first.
void TImageEnView::RequestRedraw() { viewport()->update(); }

// Pixels changed in place: caches are invalidated, the size is reconciled and listeners are told.
void TImageEnView::ImageChangedByChain() {
    ++fGeneration;
    SyncSize();
    emit imageChanged();
}

// ---------------------------------------------------------------- zoom and view

double TImageEnView::Dpr() const { return viewport()->devicePixelRatioF(); }

QSizeF TImageEnView::ContentSize() const {
    return QSizeF(fBitmap->Width() * fZoom / 100.0, fBitmap->Height() * fZoom / 100.0);
}

// An image smaller than the view is centred on a whole pixel; a larger one is offset by the scroll
// bars.
QRectF TImageEnView::ImageRect() const {
    const QSizeF c = ContentSize();
    const QSize vp = viewport()->size();
    const double x = c.width() < vp.width() ? std::floor((vp.width() - c.width()) / 2.0)
                                            : -double(horizontalScrollBar()->value());
    const double y = c.height() < vp.height() ? std::floor((vp.height() - c.height()) / 2.0)
                                              : -double(verticalScrollBar()->value());
    return QRectF(QPointF(x, y), c);
}

QPointF TImageEnView::ViewToBitmap(const QPointF& p) const {
    const QRectF r = ImageRect();
    return (p - r.topLeft()) / (fZoom / 100.0);
}

QPointF TImageEnView::BitmapToView(const QPointF& p) const { return ImageRect().topLeft() + p * (fZoom / 100.0); }

void TImageEnView::UpdateScrollBars() {
    const QSizeF c = ContentSize();
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setPageStep(vp.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    // The scroll range is the content size, rounded up, minus the view, and never below 0.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(c.width())) - vp.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(c.height())) - vp.height()));
}

void TImageEnView::MarkMoving() {
    // While moving, display pictures use the fast path. Each call restarts the timer, so filtering
    // waits until motion has stopped for SettleDelay.
    if (DelayZoomFilter) {
        fFast = true;
        fSettle.start(SettleDelay);
    }
    viewport()->update();
}

void TImageEnView::SetZoom(double percent) {
    const QPointF centre(viewport()->width() / 2.0, viewport()->height() / 2.0);
    ZoomAt(percent, centre);
}

void TImageEnView::ZoomAt(double percent, const QPointF& pos) {
    // Rejects zero, negative and NaN zooms.
    if (!(percent > 0)) return;
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    const double old = fZoom;
    // The anchor is taken under the old zoom. After the scroll bars change, the scroll is shifted
    // by however far that point moved.
    const QPointF anchor = ViewToBitmap(pos);
    fZoom = percent;
    fAutoFit = false;
    UpdateScrollBars();
    // Keep the bitmap point under pos where it was.
    const QPointF now = BitmapToView(anchor);
    // When the content is smaller than the view the range is 0, the value clamps, and ImageRect
    // centres the image instead.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::lround(now.x() - pos.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(now.y() - pos.y())));
    MarkMoving();
    if (fZoom > old) emit zoomIn(fZoom);
    else if (fZoom < old) emit zoomOut(fZoom);
}

void TImageEnView::Fit() {
    double z = 100.0;
    const QSize vp = viewport()->size();
    if (HasImage() && vp.width() > 0 && vp.height() > 0) {
        const double zx = 100.0 * vp.width() / fBitmap->Width();
        const double zy = 100.0 * vp.height() / fBitmap->Height();
        // Never beyond one photo pixel per device pixel.
        z = std::min({100.0 * PhotoScale() / Dpr(), zx, zy});
    }
    const double old = fZoom;
    // Fit does not clamp to kMinZoom, so a tiny view can fit below 1%, down to 0.01.
    fZoom = std::max(z, 0.01);
    fAutoFit = true;
    // fShownSize is recorded so that the next SyncSize does not see a change and fit again.
    fShownSize = QSize(fBitmap->Width(), fBitmap->Height());
    UpdateScrollBars();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    viewport()->update();
    if (fZoom > old) emit zoomIn(fZoom);
    else if (fZoom < old) emit zoomOut(fZoom);
}

void TImageEnView::SetBackground(const QColor& c) {
    fBackground = c;
    viewport()->update();
}

void TImageEnView::SetDisplayFilter(int filter) {
    fDisplayFilter = filter;
    // A new filter bumps fGeneration, so all display pictures rebuild.
    ++fGeneration;
    viewport()->update();
}

void TImageEnView::SetMouseInteract(TMouseTool tool) {
    fTool = tool;
    UpdateCursor();
}

void TImageEnView::UpdateCursor() {
    switch (fTool) {
        case miZoom: viewport()->setCursor(Qt::CrossCursor); break;
        case miScroll: viewport()->setCursor(fDragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor); break;
        case miSelect: viewport()->setCursor(Qt::CrossCursor); break;
    }
}

void TImageEnView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // A fitted view refits on every resize, while a zoomed one only gets new scroll ranges.
    if (fAutoFit && HasImage()) Fit();
    else UpdateScrollBars();
    MarkMoving();
}

// No pixels are scrolled: ImageRect reads the scroll values at paint time, so a repaint is enough.
void TImageEnView::scrollContentsBy(int, int) { MarkMoving(); }

void TImageEnView::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    if (dy == 0 || !HasImage()) return e->ignore();
    // Inverted direction: turning the wheel towards the user zooms in.
    const double steps = -dy / 120.0;
    ZoomAt(fZoom * std::pow(kZoomStep, steps), e->position());
    e->accept();
}

// ---------------------------------------------------------------- mouse tools

void TImageEnView::SetSelection(const QRect& r) {
    const QRect bounds(0, 0, fBitmap->Width(), fBitmap->Height());
    // Normalised and clipped to the bitmap. An unchanged rectangle emits nothing.
    const QRect s = r.normalized().intersected(bounds);
    if (s == fSelection) return;
    fSelection = s;
    viewport()->update();
    emit selectionChanged();
}

void TImageEnView::ClearSelection() {
    if (fSelection.isNull()) return;
    fSelection = QRect();
    viewport()->update();
    emit selectionChanged();
}

void TImageEnView::mousePressEvent(QMouseEvent* e) {
    if (!HasImage()) return;
    const QPointF pos = e->position();
    // The middle button toggles fit with any tool.
    if (e->button() == Qt::MiddleButton) {
        ToggleFitAt(pos);
        return;
    }
    if (fTool == miZoom) {
        // With the zoom tool, left clicks zoom in around the pointer, right clicks zoom out, and
        // no drag starts.
        if (e->button() == Qt::LeftButton) ZoomAt(fZoom * kZoomStep, pos);
        else if (e->button() == Qt::RightButton) ZoomAt(fZoom / kZoomStep, pos);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    fDragging = true;
    fDragStart = pos.toPoint();
    // The scroll position at the press, so a pan drag moves by its total offset instead of adding
    // up small moves.
    fScrollStart = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (fTool == miSelect) {
        const QPointF b = ViewToBitmap(pos);
        // The selection start is clamped to the bitmap, so a drag begun outside the image starts
        // on its edge.
        fSelStart = QPointF(std::clamp(b.x(), 0.0, double(fBitmap->Width())),
                            std::clamp(b.y(), 0.0, double(fBitmap->Height())));
        ClearSelection();
    }
    UpdateCursor();
}

void TImageEnView::mouseMoveEvent(QMouseEvent* e) {
    if (!fDragging) return;
    const QPoint pos = e->position().toPoint();
    if (fTool == miScroll) {
        const QPoint d = pos - fDragStart;
        // The content follows the mouse: dragging right lowers the horizontal scroll value.
        horizontalScrollBar()->setValue(fScrollStart.x() - d.x());
        verticalScrollBar()->setValue(fScrollStart.y() - d.y());
        return;
    }
    if (fTool == miSelect) {
        QPointF b = ViewToBitmap(e->position());
        b.setX(std::clamp(b.x(), 0.0, double(fBitmap->Width())));
        b.setY(std::clamp(b.y(), 0.0, double(fBitmap->Height())));
        double w = b.x() - fSelStart.x(), h = b.y() - fSelStart.y();
        if (SelectionAspectRatio > 0 && w != 0 && h != 0) {
            // Shrink the longer side so that width / height is the ratio; the
            // rectangle stays inside the image because it only shrinks.
            const double aw = std::abs(w), ah = std::abs(h);
            // For example, w=100, h=40 and ratio 1.5: 100/40 = 2.5 exceeds 1.5, so w becomes 60.
            if (aw / ah > SelectionAspectRatio) w = std::copysign(ah * SelectionAspectRatio, w);
            else h = std::copysign(aw / SelectionAspectRatio, h);
        }
        const QPointF end(fSelStart.x() + w, fSelStart.y() + h);
        SetSelection(QRectF(fSelStart, end).normalized().toRect());
    }
}

void TImageEnView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && fDragging) {
        fDragging = false;
        UpdateCursor();
    }
}

// ---------------------------------------------------------------- painting

void TImageEnView::PaintFailure(QPainter& p) {
    const QRectF area(viewport()->rect());
    // The sheet's side is a quarter of the view's shorter side, kept between 48 and 160. It sits a
    // little above centre, leaving room for the text below.
    const qreal side = std::clamp(std::min(area.width(), area.height()) / 4, 48.0, 160.0);
    const QRectF sheet(area.center().x() - side / 2, area.center().y() - side * 0.75, side, side);
    DrawBrokenFile(p, sheet);
    p.setPen(QColor(220, 222, 226));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    const QRectF text(area.left() + 16, sheet.bottom() + 12, area.width() - 32, area.height());
    const QFontMetricsF m(f);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, fFailureName);
    p.setFont(font());
    p.setPen(QColor(180, 182, 188));
    // The reason is set 1.6 bold line heights below the top of the name, in the normal font.
    p.drawText(text.adjusted(0, m.height() * 1.6, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               fFailureReason);
}

void TImageEnView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), fBackground);
    if (!HasImage()) {
        if (HasFailure()) PaintFailure(p);
        return;
    }
    // The before view replaces the whole paint: the chain is not rendered and no selection is
    // drawn.
    if (fShowBefore && PaintBefore(p)) return;
    RenderChain(false);
    // The chain is rendered before ImageRect is computed, so the zoom has already been adapted to
    // any change in the bitmap's size.
    SyncSize();
    const QRectF image = ImageRect();
    QRectF visible;
    const bool needFull = NeedsFullResolution();
    if (needFull && FullFrameCurrent()) {
        // The full render lies where the layer would, at the photo's own scale.
        const double s = fZoom / 100.0 / PhotoScale();
        visible = DrawBitmap(p, fFullDisplay, *fFull, QRectF(image.topLeft(), QSizeF(fFull->Width() * s, fFull->Height() * s)), s);
    } else {
        // A full render of another state is of no more use.
        if (fFull && !FullFrameCurrent()) DropFullFrame();
        visible = DrawBitmap(p, fDisplay, *fBitmap, image, fZoom / 100.0);
        // The reduced bitmap is drawn at once, and a full-resolution render is asked for.
        // TakeFullFrame later delivers it.
        if (needFull && FullRenderRequest) FullRenderRequest();
    }
    if (visible.isEmpty()) return;

    if (!fSelection.isNull()) {
        // The selection is mapped to view coordinates. Everything drawn outside it is darkened and
        // a dashed border is drawn just inside its edge.
        const QRectF s(BitmapToView(fSelection.topLeft()), BitmapToView(fSelection.topLeft() + QPoint(fSelection.width(), fSelection.height())));
        QPainterPath outside;
        outside.addRect(visible);
        QPainterPath inside;
        inside.addRect(s);
        p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.drawRect(s.adjusted(0, 0, -1, -1));
    }
}

}  // namespace tavelo
