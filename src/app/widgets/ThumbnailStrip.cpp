/*
 * Shows a folder's files as one sideways-scrolling row of thumbnails, each painted by a delegate
 * as the image, a loading sheet or a broken sheet, with rating stars, a colour label, an edited
 * mark, a frame when selected and a check box. Listing and rating reads run on a global thread
 * pool thread, and their results are posted back tagged with fGeneration, so anything from an
 * older listing is dropped. Images come from TThumbnailPool through ready/failed and go into
 * fCache, checked against each file's size and times. fRequested holds the paths asked for and not
 * yet answered, and painting a missing image both requests it and posts one PrioritizeVisible
 * call. The rating thread waits after a screenful for the fFirstScreenIn flag that
 * CheckFirstScreen sets, so thumbnail work gets the cores first.
 */
#include "app/widgets/ThumbnailStrip.h"

#include "app/widgets/Chessboard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

#include "app/widgets/Icons.h"
#include "app/widgets/ThumbnailPool.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

namespace {

// Extra cell width beyond the square thumbnail side, split half to each side in paint and
// CheckBoxRect; a side of 96 gives cells 104 wide.
constexpr int kHorizontalBorder = 8;
constexpr int kLeftGap = 6;

// A sheet of paper with a folded corner: the picture of a file without a thumbnail.
void DrawSheet(QPainter& p, const QRectF& r, const QColor& line) {
    // The sheet is half the rect's width and 62% of its height, and the fold is 30% of the sheet's
    // width; a 100×100 rect gives a 50×62 sheet with a 15-pixel fold.
    const qreal w = r.width() * 0.5, h = r.height() * 0.62, fold = w * 0.3;
    const QRectF s(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
    QPainterPath path;
    path.moveTo(s.topLeft());
    path.lineTo(s.right() - fold, s.top());
    path.lineTo(s.right(), s.top() + fold);
    path.lineTo(s.bottomRight());
    path.lineTo(s.bottomLeft());
    path.closeSubpath();
    // The pen grows with the rect but never drops below 1 pixel: 96 wide gives 2.
    p.setPen(QPen(line, std::max(1.0, r.width() / 48)));
    p.setBrush(QColor(58, 61, 66));
    p.drawPath(path);
    // These two lines draw the inner edges of the folded corner, which the outline alone does not
    // show.
    p.drawLine(QPointF(s.right() - fold, s.top()), QPointF(s.right() - fold, s.top() + fold));
    p.drawLine(QPointF(s.right() - fold, s.top() + fold), QPointF(s.right(), s.top() + fold));
}

// Placeholder for a row whose image has not arrived yet.
void DrawLoading(QPainter& p, const QRectF& r) {
    DrawSheet(p, r, QColor(110, 113, 118));
    // Three dots: something is on its way.
    const qreal d = std::max(2.0, r.width() / 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 153, 158));
    // Three dots spaced 3d apart, one d below the centre; at width 96, d is 4 and the dots sit at
    // x offsets −12, 0 and 12.
    for (int i = -1; i <= 1; ++i) p.drawEllipse(r.center() + QPointF(i * 3 * d, d), d, d);
}

// Marks a file the pool could not read: a lighter sheet crossed in red.
void DrawBrokenSheet(QPainter& p, const QRectF& r) {
    DrawSheet(p, r, QColor(150, 153, 158));
    // The arms of the cross reach 12% of the width, and its centre sits 4% of the height below the
    // middle.
    const qreal k = r.width() * 0.12;
    const QPointF c = r.center() + QPointF(0, r.height() * 0.04);
    p.setPen(QPen(QColor(214, 72, 72), std::max(2.0, r.width() / 28), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-k, -k), c + QPointF(k, k));
    p.drawLine(c + QPointF(-k, k), c + QPointF(k, -k));
}

// None falls through to a default, invalid colour; DrawRating checks for None before asking, so it
// never paints with it.
QColor LabelColor(TColorLabel label) {
    switch (label) {
    case TColorLabel::Red: return QColor(224, 62, 62);
    case TColorLabel::Yellow: return QColor(236, 200, 40);
    case TColorLabel::Green: return QColor(70, 180, 80);
    case TColorLabel::Blue: return QColor(60, 130, 230);
    case TColorLabel::Other: return QColor(150, 153, 158);
    case TColorLabel::None: break;
    }
    return {};
}

// A five-pointed star of outer radius r around c.
QPainterPath StarPath(const QPointF& c, qreal r) {
    // Ten points alternate between the outer radius and 0.42 of it, 36 degrees apart, starting
    // straight up.
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / 5, rr = (i % 2) ? r * 0.42 : r;
        const QPointF p(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        if (i == 0) path.moveTo(p);
        else path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// Stars or the reject cross along the thumbnail's lower edge, the colour label in its
// lower right corner. Drawn as paths, so they stay sharp at every screen scale.
void DrawRating(QPainter& p, const QRectF& r, const TPhotoRating& rating) {
    // The width of one star slot is a eighth of the rect, kept between 7 and 14: 90 wide gives
    // 11.25, and 200 wide gives 14.
    const qreal unit = std::clamp(r.width() / 8.0, 7.0, 14.0);  // one star's width
    const qreal margin = std::max(2.0, unit / 4);
    // The vertical centre of the marks, a margin above the bottom edge.
    const qreal y = r.bottom() - margin - unit / 2;
    if (rating.rating != 0) {
        // A negative rating is a reject and gets a single slot for its cross; a positive one gets
        // one slot per star.
        const int n = rating.rating > 0 ? rating.rating : 1;
        // The dark backing spans n slots plus a margin, so 3 stars at unit 12 with margin 3 give a
        // 39×15 box.
        const QRectF back(r.left() + margin, y - unit / 2 - margin / 2, n * unit + margin, unit + margin);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 22, 170));
        p.drawRoundedRect(back, margin, margin);
        if (rating.rating > 0) {
            p.setBrush(QColor(250, 204, 60));
            // Each star is centred in its own slot, half a margin in from the backing's left edge.
            for (int i = 0; i < n; ++i)
                p.drawPath(StarPath(QPointF(back.left() + margin / 2 + unit * (i + 0.5), y), unit * 0.48));
        } else {
            // The reject cross is centred on the one-slot backing, with arms 0.3 of a slot.
            const qreal k = unit * 0.3;
            const QPointF c(back.center().x(), y);
            p.setPen(QPen(QColor(235, 70, 70), std::max(1.5, unit / 6), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(-k, -k), c + QPointF(k, k));
            p.drawLine(c + QPointF(-k, k), c + QPointF(k, -k));
        }
    }
    if (rating.label != TColorLabel::None) {
        // The label dot is 0.8 of a slot wide, on the same line as the stars, at the right edge.
        const qreal d = unit * 0.8;
        const QRectF dot(r.right() - margin - d, y - d / 2, d, d);
        p.setPen(QPen(QColor(20, 20, 22, 200), std::max(1.0, unit / 10)));
        p.setBrush(LabelColor(rating.label));
        p.drawEllipse(dot);
    }
}

// The mark of a thumbnail showing the photo's adjustments: a small pencil on a
// dark disc in the image's top right corner, drawn as paths (sharp at any scale).
void DrawEditedMark(QPainter& p, const QRectF& image) {
    // The disc is 22% of the image's shorter side, kept between 10 and 18: an 80×60 image gives
    // 13.2.
    const qreal d = std::clamp(std::min(image.width(), image.height()) * 0.22, 10.0, 18.0);
    const QRectF disc(image.right() - d - 2, image.top() + 2, d, d);
    // The painter is the delegate's and is used afterwards, so the pen, brush and hints changed
    // here are restored.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 22, 225));
    p.drawEllipse(disc);
    const QPointF c = disc.center();
    // The pencil's body is a diagonal from lower left to upper right; the triangle built below is
    // its point at the lower-left end.
    const qreal k = d * 0.26;
    p.setPen(QPen(QColor(250, 204, 60), std::max(1.6, d / 6), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-k, k), c + QPointF(k, -k));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 204, 60));
    QPainterPath tip;
    tip.moveTo(c + QPointF(-k * 1.35, k * 1.35));
    tip.lineTo(c + QPointF(-k * 1.2, k * 0.6));
    tip.lineTo(c + QPointF(-k * 0.6, k * 1.2));
    tip.closeSubpath();
    p.drawPath(tip);
    p.restore();
}

// Paints each row from the strip's state and cache; the model supplies only the indexes.
class TThumbnailDelegate : public QStyledItemDelegate {
public:
    explicit TThumbnailDelegate(TImageEnFolderMView* strip) : QStyledItemDelegate(strip), fStrip(strip) {}

    // Every cell has the same size, which matches the view's uniform item sizes; a change of side
    // only shows after the relayout that UpdateCellSize schedules.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const int side = fStrip->CellSide();
        return QSize(side + kHorizontalBorder, side);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        const int row = index.row();
        // The cell is the item rect less half the border on each side, so neighbouring thumbnails
        // keep a gap.
        const QRect cell = opt.rect.adjusted(kHorizontalBorder / 2, 0, -kHorizontalBorder / 2, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->fillRect(cell, selected ? QColor(61, 111, 180, 90) : QColor(38, 40, 43));
        // The picture keeps a 3-pixel inset inside the cell's background.
        const QRectF inner = QRectF(cell).adjusted(3, 3, -3, -3);
        // Unreadable wins over any cached image. Calling Thumbnail in the next branch may queue a
        // request, so painting is what asks for missing thumbnails.
        const TThumbItem::TState state = fStrip->ThumbState(row);
        if (state == TThumbItem::Unreadable) {
            DrawBrokenFile(*p, inner);
        } else if (const QImage* img = fStrip->Thumbnail(row); img && !img->isNull()) {
            // Small images are stretched to fill the cell, keeping their shape.
            QSizeF s = img->size();
            // Scaling keeps the aspect ratio in both directions: a 160×120 image in a 90×90 inner
            // rect becomes 90×67.5, centred.
            s.scale(inner.size(), Qt::KeepAspectRatio);
            const QRectF target(inner.center().x() - s.width() / 2, inner.center().y() - s.height() / 2, s.width(),
                                s.height());
            // A chessboard under the exact image rect shows where the image is transparent.
            if (img->hasAlphaChannel()) p->fillRect(target, ChessboardBrush(target.topLeft()));
            p->drawImage(target, *img);
            // The mark is placed on the image's rect rather than the cell's, so it stays on the
            // picture when the picture is narrower than the cell.
            if (fStrip->ThumbnailEdited(row)) DrawEditedMark(*p, target);
        } else {
            // No usable image yet, and not unreadable: the loading sheet, until ready or failed
            // repaints the row.
            DrawLoading(*p, inner);
        }
        // Rating marks are drawn over the image or over either placeholder.
        if (const TPhotoRating& rating = fStrip->Rating(row); rating.rating != 0 || rating.label != TColorLabel::None)
            DrawRating(*p, inner, rating);
        if (selected) {
            p->setPen(QPen(QColor(96, 150, 222), 2));
            p->setBrush(Qt::NoBrush);
            p->drawRect(QRectF(cell).adjusted(1, 1, -1, -1));
        }
        // The check box shows for marked rows always, and for other rows only while the pointer is
        // over them.
        const bool marked = fStrip->Checked(row);
        if (marked || fStrip->Hovered(row)) {
            QStyleOptionButton box;
            box.rect = fStrip->CheckBoxRect(opt.rect);
            box.state = QStyle::State_Enabled | (marked ? QStyle::State_On : QStyle::State_Off);
            // A dark backing 2 pixels wider than the box keeps it readable over light images;
            // mousePressEvent hits the same enlarged area.
            p->fillRect(box.rect.adjusted(-2, -2, 2, 2), QColor(20, 20, 22, 170));
            fStrip->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, fStrip);
        }
        p->restore();
    }

private:
    TImageEnFolderMView* fStrip;
};

}  // namespace

// A public name for the broken-sheet drawing, so code outside this unit can paint the same mark.
void DrawBrokenFile(QPainter& p, const QRectF& r) { DrawBrokenSheet(p, r); }

TImageEnFolderMView::TImageEnFolderMView(QWidget* parent) : QListView(parent) {
    fModel = new TThumbnailModel(this);
    setModel(fModel);
    setItemDelegate(new TThumbnailDelegate(this));
    // One unwrapped left-to-right row of equal cells.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(true);
    setSpacing(0);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // The gap is a viewport margin, so indexAt and visualRect stay in viewport coordinates that
    // exclude it.
    setViewportMargins(kLeftGap, 0, 0, 0);
    // Mouse tracking and hover let mouseMoveEvent follow the pointer without a pressed button, so
    // the hovered row's check box appears.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // Layout runs in batches of 2000 rows, so a large folder does not block the window while it is
    // laid out.
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
    horizontalScrollBar()->setSingleStep(24);
    // The pool is a child of the strip and is destroyed with it.
    fPool = new TThumbnailPool(this);
    connect(fPool, &TThumbnailPool::ready, this, &TImageEnFolderMView::OnReady);
    connect(fPool, &TThumbnailPool::failed, this, &TImageEnFolderMView::OnFailed);
    // A scroll bar that appears or goes changes ClientHeightForThumbnails, so listeners hear
    // resized then as well.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { emit resized(); });
}

TImageEnFolderMView::~TImageEnFolderMView() {
    // Raising the generation and clearing the shared live value makes a running rating thread stop
    // at its next check; results it already posted are dropped by the QPointer guard in post.
    ++fGeneration;
    fLiveListing->store(0);
}

// An explicitly set resolution wins; zero or less falls back to the screen's logical DPI.
int TImageEnFolderMView::PixelsPerInch() const { return fPixelsPerInch > 0 ? fPixelsPerInch : logicalDpiY(); }

// The thumbnail side in logical pixels after Scale, rounded and at least 1: a side of 96 at scale
// 1.25 gives 120.
int TImageEnFolderMView::CellSide() const { return std::max(1, int(std::lround(fThumbSide * Scale()))); }

int TImageEnFolderMView::ClientHeightForThumbnails() const {
    const QScrollBar* bar = horizontalScrollBar();
    // When the widget is hidden the bar is hidden too, so a bar with a scroll range counts as one
    // that will show.
    const bool shown = bar->isVisible() || (isVisible() == false && bar->maximum() > 0);
    return contentsRect().height() - (shown ? bar->sizeHint().height() : 0);
}

int TImageEnFolderMView::NeededPixels() const {
    // Device pixels needed for one cell, rounded up: a 120 cell at ratio 1.5 needs 180.
    return int(std::ceil(CellSide() * devicePixelRatioF()));
}

void TImageEnFolderMView::SetThumbSize(int side) {
    // Sides below 1 become 1, and setting the current side again does nothing.
    side = std::max(1, side);
    if (side == fThumbSide) return;
    fThumbSide = side;
    UpdateCellSize();
}

void TImageEnFolderMView::UpdateCellSize() {
    // Uniform item sizes are measured once; a new size needs a new layout.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// The box sits 5 pixels inside the top-left corner of the thumbnail area, sized by the style's
// indicator width.
QRect TImageEnFolderMView::CheckBoxRect(const QRect& cell) const {
    const int s = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    return QRect(cell.left() + kHorizontalBorder / 2 + 5, cell.top() + 5, s, s);
}

void TImageEnFolderMView::SetFolder(const QString& folder) {
    // A new folder is listed without keeping marks, so ListingDone also resets the scroll position
    // and fChosen.
    fFolder = folder;
    StartListing(false);
}

// Lists the same folder again, keeping marks, known ratings and the selection.
void TImageEnFolderMView::ReadFolder() { StartListing(true); }

void TImageEnFolderMView::SetFileTypesMask(const QString& mask) {
    // An unchanged mask triggers no relisting.
    if (mask == fIncludeMask) return;
    fIncludeMask = mask;
    StartListing(true);
}

void TImageEnFolderMView::SetExclusionMask(const QString& mask) {
    if (mask == fExcludeMask) return;
    fExcludeMask = mask;
    StartListing(true);
}

void TImageEnFolderMView::SetSortBy(TIESortBy by) {
    fSortBy = by;
    // The model re-sorts what it holds; fSortBy is also handed to later listings so their order
    // matches.
    fModel->Sort(by);
    viewport()->update();
}

void TImageEnFolderMView::StartListing(bool keepMarks) {
    // Each listing gets a new generation; ListingDone and RatingsDone ignore results whose
    // generation is no longer current.
    const quint64 generation = ++fGeneration;
    if (fFolder.isEmpty()) {
        // With no folder the strip is emptied at once, on this thread, without starting a thread.
        ListingDone(generation, {}, false);
        return;
    }
    fListing = true;
    // Counts the listings whose rating reads are still out; RatingsDone lowers it when a batch
    // arrives with last set.
    ++fRatingsPending;
    const QString folder = fFolder;
    // Masks, folder and sort order are copied into the task before it starts, so later changes to
    // the members do not reach it.
    const QStringList include = MaskExtensions(fIncludeMask), exclude = MaskExtensions(fExcludeMask);
    const TIESortBy by = fSortBy;
    // Ratings the strip already holds (set here or read before) are not read again when
    // the same folder is listed anew; the strip's own are newer than any file.
    QSet<QString> known;
    if (keepMarks)
        for (const TThumbItem& it : fModel->AllItems())
            if (it.ratingKnown) known.insert(it.path);
    // With a rating filter the ratings decide what is shown, so they come with the list;
    // without one the list is shown first and the ratings follow.
    const bool ratingsFirst = fModel->Filtered() && ReadsRatings;
    const bool readRatings = ReadsRatings;
    QPointer<TImageEnFolderMView> self(this);
    // Queues a call onto the application object's thread; the QPointer skips the call when the
    // strip is already gone.
    auto post = [self](auto f) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, f = std::move(f)]() mutable {
            if (self) f(self.data());
        }, Qt::QueuedConnection);
    };
    // A folder of many thousand files takes a while to read; the window goes on meanwhile.
    fLiveListing->store(generation);
    // The thread keeps its own reference to the shared counter, so it can compare generations
    // after the strip is destroyed.
    std::shared_ptr<std::atomic<quint64>> live = fLiveListing;
    // A fresh flag per listing; CheckFirstScreen sets the current one, and an older thread waits
    // on its own.
    fFirstScreenIn = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> firstScreen = fFirstScreenIn;
    // About a screenful of thumbnails: their ratings are read before anything waits.
    const size_t screenful = size_t(std::max(16, width() / std::max(1, CellSide() + kHorizontalBorder) + 2));
    QThreadPool::globalInstance()->start([post, live, generation, folder, include, exclude, by, keepMarks, known,
                                          ratingsFirst, readRatings, firstScreen, screenful] {
        std::vector<TThumbItem> items = ListFolder(folder, include, exclude, by);
        // Reads one file's rating into the item and marks it known, so ListingDone will not take
        // it over from the old item.
        auto readOne = [&](TThumbItem& it) -> TRatingRead {
            TRatingRead r = ReadPhotoRating(LocalPath(it.path));
            it.rating = r.value;
            it.ratingKnown = true;
            return r;
        };
        TReadRatings damaged;
        // Rows whose rating the strip already holds are skipped; the rest are read before the list
        // is posted, collecting damaged sidecars.
        if (ratingsFirst) {
            for (TThumbItem& it : items) {
                if (known.contains(it.path)) continue;
                TRatingRead r = readOne(it);
                if (!r.damagedSidecar.empty()) damaged.emplace_back(it.path, std::move(r));
            }
        }
        std::vector<QString> paths;
        // Without a rating filter only the paths still unknown are queued for reading after the
        // list.
        if (!ratingsFirst && readRatings) {
            paths.reserve(items.size());
            for (const TThumbItem& it : items)
                if (!known.contains(it.path)) paths.push_back(it.path);
        }
        // The list is posted before any rating batch, so the rows exist when their ratings arrive.
        post([generation, items = std::move(items), keepMarks](TImageEnFolderMView* s) mutable {
            s->ListingDone(generation, std::move(items), keepMarks);
        });
        if (ratingsFirst) {
            // The ratings already travel inside the items, so this final batch carries only the
            // damaged sidecars to report.
            post([generation, damaged](TImageEnFolderMView* s) { s->RatingsDone(generation, damaged, true); });
            return;
        }
        // In strip order, in batches that reach the window a few times a second.
        TReadRatings batch;
        QElapsedTimer sent;
        sent.start();
        for (size_t i = 0; i < paths.size(); ++i) {
            // Reaching a screenful flushes what is read so far, then waits until the first screen
            // is in, a newer listing starts, or 3 seconds pass.
            if (i == screenful) {
                // The rest wait until the first screen of thumbnails is in (or a few
                // seconds at most), so the thumbnail workers have the cores meanwhile.
                post([generation, batch](TImageEnFolderMView* s) { s->RatingsDone(generation, batch, false); });
                batch.clear();
                QElapsedTimer waited;
                waited.start();
                while (!firstScreen->load() && live->load() == generation && waited.elapsed() < 3000)
                    QThread::msleep(10);
                sent.restart();
            }
            // A newer listing, or the strip gone: these ratings are wanted no more.
            if (live->load() != generation) return;
            batch.emplace_back(paths[i], ReadPhotoRating(LocalPath(paths[i])));
            // A batch goes out after 100 ms of reading, except at the last path, which the final
            // post below carries.
            if (sent.elapsed() >= 100 && i + 1 < paths.size()) {
                post([generation, batch](TImageEnFolderMView* s) { s->RatingsDone(generation, batch, false); });
                batch.clear();
                sent.restart();
            }
        }
        // The final batch, possibly empty, is the one with last set that lowers fRatingsPending.
        post([generation, batch](TImageEnFolderMView* s) { s->RatingsDone(generation, batch, true); });
    });
}

void TImageEnFolderMView::RatingsDone(quint64 generation, const TReadRatings& ratings, bool last) {
    // Counted even for an old generation, so a stale listing's final batch still lowers the count;
    // it never drops below 0.
    if (last) fRatingsPending = std::max(0, fRatingsPending - 1);
    if (generation == fGeneration) {
        for (const auto& [path, read] : ratings) {
            // A damaged sidecar is reported even when the rating itself is not taken.
            if (!read.damagedSidecar.empty()) emit damagedSidecar(PathFromLocal(read.damagedSidecar));
            const TThumbItem* it = fModel->Find(path);
            // A rating set meanwhile in the window is newer than the file's.
            if (it && !it->ratingKnown) fModel->SetRating(path, read.value, false);
        }
        // One repaint for the batch instead of one notice per file.
        if (!ratings.empty()) viewport()->update();
        // Ratings can change which rows pass the filter, so the model is refiltered with the
        // selection kept.
        if (fModel->Filtered() && !ratings.empty()) KeepSelectionAcross([this] { fModel->Refilter(); });
    }
    if (RatingsRead()) emit ratingsRead();
}

void TImageEnFolderMView::SetRating(const QString& path, const TPhotoRating& rating) {
    fModel->SetRating(path, rating);
    // A changed rating may hide or show the row under a filter.
    if (fModel->Filtered()) KeepSelectionAcross([this] { fModel->Refilter(); });
}

void TImageEnFolderMView::SetRatingFilter(TThumbnailModel::TFilter filter) {
    // The filter is moved into the model inside the change, which runs before KeepSelectionAcross
    // returns.
    KeepSelectionAcross([this, &filter] { fModel->SetFilter(std::move(filter)); });
}

void TImageEnFolderMView::KeepSelectionAcross(const std::function<void()>& change) {
    // Selection is remembered by path, because rows shift when the filter or list changes.
    const int currentRow = SelectedImage();
    const QString current = currentRow >= 0 ? ImageFileName(currentRow) : QString();
    QStringList selected;
    for (int row : SelectedRows()) selected << ImageFileName(row);
    const int countBefore = fModel->Count();
    const int markedBefore = fModel->MarkedCount();
    change();
    // The early exit needs the same row count, marked count and row for the current photo, and the
    // current photo still equal to fChosen.
    if (fModel->Count() == countBefore && fModel->MarkedCount() == markedBefore && current == fChosen &&
        (current.isEmpty() || (fModel->RowOf(current) == currentRow && currentIndex().isValid())))
        return;  // nothing moved
    {
        // Signals are blocked while the selection is rebuilt, so restoring it does not reach
        // currentChanged and announce a new photo.
        QSignalBlocker block(selectionModel());
        selectionModel()->clear();
        QItemSelection sel;
        for (const QString& p : selected)
            if (const int row = fModel->RowOf(p); row >= 0) sel.select(fModel->index(row), fModel->index(row));
        selectionModel()->select(sel, QItemSelectionModel::Select);
        if (!current.isEmpty() && fModel->RowOf(current) >= 0)
            selectionModel()->setCurrentIndex(fModel->index(fModel->RowOf(current)), QItemSelectionModel::Current);
    }
    // The current photo was filtered out: the row at its old index, clamped to the list, is
    // chosen; with row 7 current and 5 rows left, row 4 is chosen, and this selection goes through
    // currentChanged.
    if (!current.isEmpty() && fModel->RowOf(current) < 0 && fModel->Count() > 0) {
        // The photo on screen is no longer shown: the one that took its place is chosen.
        SetSelectedImage(std::clamp(currentRow, 0, fModel->Count() - 1));
    }
    viewport()->update();
    emit changed();
    emit marksChanged();
}

void TImageEnFolderMView::ListingDone(quint64 generation, std::vector<TThumbItem> items, bool keepMarks) {
    if (generation != fGeneration) return;  // a newer listing is on its way
    fListing = false;
    // The current path is read before SetItems replaces the rows under it.
    const QString current = SelectedImage() >= 0 ? ImageFileName(SelectedImage()) : QString();
    for (TThumbItem& it : items) {
        // Files the pool has given up on this session start as unreadable.
        if (fPool->IsKnownUnreadable(it.path)) it.state = TThumbItem::Unreadable;
        if (const TThumbItem* was = fModel->Find(it.path)) {
            // Marks and known ratings carry over only on a re-read of the same folder.
            if (keepMarks) it.marked = was->marked;
            if (keepMarks && was->ratingKnown) {
                it.rating = was->rating;
                it.ratingKnown = true;
            }
            // An unchanged file keeps its original size and its unreadable state; a changed one
            // starts over.
            if (was->SameVersion(it)) {
                it.original = was->original;
                if (was->state == TThumbItem::Unreadable) it.state = was->state;
            }
        }
    }
    // Every queued request and fRequested are cleared, because the loop below asks again for all
    // that is needed.
    fPool->CancelPending();
    fRequested.clear();
    // Only re-reads of the current folder keep marks, so the flag also tells whether the folder
    // stayed the same.
    const bool sameFolder = keepMarks;
    fModel->SetItems(std::move(items));
    if (!sameFolder) horizontalScrollBar()->setValue(0);
    // The selection survives a re-read of the same folder, without loading again.
    if (sameFolder && !current.isEmpty() && fModel->RowOf(current) >= 0) {
        // Blocked so that keeping the selection does not announce the photo again.
        QSignalBlocker block(selectionModel());
        selectionModel()->setCurrentIndex(fModel->index(fModel->RowOf(current)), QItemSelectionModel::ClearAndSelect);
    } else {
        // Without a kept selection fChosen is emptied, so the next selection counts as a new
        // photo.
        fChosen.clear();
    }
    // Every thumbnail is asked for now; painting moves the visible ones to the front.
    const int px = NeededPixels();
    for (int r = 0; r < fModel->Count(); ++r) {
        const TThumbItem& it = fModel->Item(r);
        if (it.state == TThumbItem::Unreadable) continue;
        // A cached image of the same version that is large enough is not requested again.
        if (Serves(fCache.object(it.path), it, px)) continue;
        fRequested.insert(it.path);
        fPool->Request(it.path, px);
    }
    emit changed();
    emit folderChanged();
    // The first screen may already be fully cached, which frees the rating thread at once.
    CheckFirstScreen();
    // A pending selection meant for another folder is dropped.
    if (!fSelectFolder.isEmpty() && QDir::cleanPath(fSelectFolder) != QDir::cleanPath(fFolder)) {
        fSelectWhenListed.clear();
        fFirstWhenListed = false;
        fSelectFolder.clear();
    }
    if (!fSelectWhenListed.isEmpty() || fFirstWhenListed) {
        fSelectFolder.clear();
        // The file to select is looked up by its absolute path; if it is missing, the first row is
        // used when that was asked for.
        int row = fSelectWhenListed.isEmpty() ? -1 : fModel->RowOf(QFileInfo(fSelectWhenListed).absoluteFilePath());
        if (row < 0 && fFirstWhenListed && fModel->Count() > 0) row = 0;
        fSelectWhenListed.clear();
        fFirstWhenListed = false;
        if (row >= 0) SetSelectedImage(row);
    }
}

bool TImageEnFolderMView::Serves(const TCached* c, const TThumbItem& it, int px) {
    // The cache serves when the version matches and the image is large enough: requested at px or
    // more, a side reaching px, or already as wide as the original. At px 180, a 120×90 entry
    // serves only if the original is at most 120 wide.
    return c && c->size == it.size && c->modified == it.modified && c->changed == it.changed && (c->px >= px || c->image.width() >= px || c->image.height() >= px ||
                 (it.original.isValid() && c->image.width() >= it.original.width()));
}

const QImage* TImageEnFolderMView::Thumbnail(int row) {
    const TThumbItem& it = fModel->Item(row);
    TCached* c = fCache.object(it.path);
    // Compared field by field against the item, so a file changed since the entry was made loses
    // it.
    if (c && !(c->size == it.size && c->modified == it.modified && c->changed == it.changed)) {
        // Another version of the file: its old picture is not shown.
        fCache.remove(it.path);
        c = nullptr;
    }
    const int px = NeededPixels();
    const bool enough = Serves(c, it, px);
    // One request per path until ready or failed clears it; unreadable files are never asked for.
    if (!enough && !fRequested.contains(it.path) && it.state != TThumbItem::Unreadable) {
        fRequested.insert(it.path);
        fPool->Request(it.path, px);
    }
    // However many rows paint without an image, one PrioritizeVisible call is queued for the event
    // loop's next pass.
    if (!enough && !fPrioritizePosted) {
        fPrioritizePosted = true;
        QTimer::singleShot(0, this, [this] { PrioritizeVisible(); });
    }
    // An undersized entry is still returned, so a smaller picture shows until the larger one
    // arrives.
    return c ? &c->image : nullptr;
}

bool TImageEnFolderMView::ThumbnailEdited(int row) const {
    // Out-of-range rows report no mark.
    if (row < 0 || row >= fModel->Count()) return false;
    const TCached* c = fCache.object(fModel->Item(row).path);
    return c && c->edited;
}

void TImageEnFolderMView::PrioritizeVisible() {
    fPrioritizePosted = false;
    if (fModel->Count() == 0) return;
    const QRect vr = viewport()->rect();
    // The first visible row is the one under the middle of the viewport's left edge, or row 0 when
    // nothing is there.
    QModelIndex first = indexAt(QPoint(vr.left() + 1, vr.center().y()));
    if (!first.isValid()) first = fModel->index(0);
    QStringList paths;
    // The visible ones, then a screenful ahead.
    const int visible = std::max(1, vr.width() / std::max(1, CellSide() + kHorizontalBorder) + 1);
    for (int r = first.row(); r < std::min(fModel->Count(), first.row() + 2 * visible); ++r)
        paths << fModel->Item(r).path;
    fPool->Prioritize(paths);
}

void TImageEnFolderMView::OnReady(const QString& path, const QImage& image, const QSize& original, int px,
                                  bool edited) {
    // Cleared before the row check, so a later listing may request the path again.
    fRequested.remove(path);
    const int row = fModel->RowOf(path);
    // A file no longer in the list is dropped.
    if (row < 0) return;
    const TThumbItem& it = fModel->Item(row);
    // The cache drops the thumbnails used longest ago; those on screen are
    // used again first, so a folder larger than the cache never takes them.
    const QRect vr = viewport()->rect();
    const QModelIndex first = indexAt(QPoint(vr.left() + 1, vr.center().y()));
    const int from = first.isValid() ? first.row() : 0;
    const int visible = vr.width() / std::max(1, CellSide() + kHorizontalBorder) + 2;
    for (int r = from; r < std::min(fModel->Count(), from + visible); ++r) fCache.object(fModel->Item(r).path);
    // The entry records the pixels asked for and the version it was made from, which Serves and
    // Thumbnail check.
    fCache.insert(path, new TCached{image, px, it.size, it.modified, it.changed, edited});
    // The row becomes Ready and learns the original size, which Serves uses as an upper bound.
    fModel->SetState(row, TThumbItem::Ready, original);
    CheckFirstScreen();
}

void TImageEnFolderMView::CheckFirstScreen() {
    // Once set for this listing it stays set until StartListing makes a new flag.
    if (fFirstScreenIn->load()) return;
    const int n = fModel->Count();
    const QRect vr = viewport()->rect();
    const QModelIndex first = indexAt(QPoint(vr.left() + 1, vr.center().y()));
    const int from = first.isValid() ? first.row() : 0;
    const int visible = std::max(1, vr.width() / std::max(1, CellSide() + kHorizontalBorder) + 1);
    for (int r = from; r < std::min(n, from + visible); ++r) {
        const TThumbItem& it = fModel->Item(r);
        // A visible row still waiting with nothing cached means the first screen is not in.
        if (it.state == TThumbItem::Waiting && !fCache.contains(it.path)) return;
    }
    fFirstScreenIn->store(true);
}

// The path is cleared from the requests and its row marked unreadable, so painting never asks for
// it again.
void TImageEnFolderMView::OnFailed(const QString& path) {
    fRequested.remove(path);
    const int row = fModel->RowOf(path);
    if (row < 0) return;
    fModel->SetState(row, TThumbItem::Unreadable);
    CheckFirstScreen();
}

void TImageEnFolderMView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                      const QList<int>& roles) {
    // The list view lays every row out again on each change; in a folder of
    // thousands of files, with thumbnails arriving many times a second, that
    // layout never got to its end and the strip was painted blank meanwhile.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

bool TImageEnFolderMView::IsKnownUnreadable(const QString& path) const { return fPool->IsKnownUnreadable(path); }

int TImageEnFolderMView::SelectedImage() const {
    const QModelIndex i = currentIndex();
    // -1 when there is no current row.
    return i.isValid() ? i.row() : -1;
}

void TImageEnFolderMView::SetSelectedImage(int row) {
    // Out-of-range rows are ignored; a valid one goes through currentChanged.
    if (row < 0 || row >= fModel->Count()) return;
    const QModelIndex i = fModel->index(row);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

QList<int> TImageEnFolderMView::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows << i.row();
    // Selected indexes come in no set order, so rows are sorted.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TImageEnFolderMView::SetChecked(int row, bool marked) {
    if (row < 0 || row >= fModel->Count()) return;
    fModel->SetMarked(row, marked);
}

void TImageEnFolderMView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The base runs first; everything below only concerns a valid new current row.
    QListView::currentChanged(current, previous);
    if (!current.isValid()) return;
    // The file is checked on disk first, so a changed file gets a new thumbnail.
    RefreshFile(current.row());
    const QString path = fModel->Item(current.row()).path;
    // Moving back onto the photo already chosen announces nothing.
    if (path == fChosen) return;
    // A refusal puts the chosen photo back after the click is done, because the view is still
    // handling it now.
    if (CanLeaveSelection && !CanLeaveSelection()) {
        // The photo on screen stays, and so does the selection: after the
        // view has finished with the click that moved it.
        QTimer::singleShot(0, this, [this] { ReselectChosen(); });
        return;
    }
    emit selectionChanging();
    // The photo left has its adjustments saved by now: its thumbnail is made
    // again with them (from the cache when they did not change).
    if (!fChosen.isEmpty() && fModel->RowOf(fChosen) >= 0 && !fPool->IsKnownUnreadable(fChosen)) {
        fRequested.insert(fChosen);
        fPool->Request(fChosen, NeededPixels());
    }
    // fChosen changes only after the old photo's thumbnail has been asked for again.
    fChosen = path;
    emit imageSelected(path);
}

void TImageEnFolderMView::RefreshFile(int row) {
    const TThumbItem& it = fModel->Item(row);
    TThumbItem now;
    // Nothing happens when the file cannot be read from disk or is unchanged.
    if (!StatThumbItem(it.path, now) || it.SameVersion(now)) return;
    const QString path = it.path;
    fModel->SetVersion(row, now);
    // The old picture is dropped and a new one requested.
    fCache.remove(path);
    fRequested.insert(path);
    fPool->Request(path, NeededPixels());
}

void TImageEnFolderMView::ReselectChosen() {
    // When the chosen photo is gone, the selection and the current index are both cleared.
    const int row = fChosen.isEmpty() ? -1 : fModel->RowOf(fChosen);
    if (row >= 0) {
        const QModelIndex i = fModel->index(row);
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        scrollTo(i);
    } else {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

void TImageEnFolderMView::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    emit resized();
}

void TImageEnFolderMView::wheelEvent(QWheelEvent* e) {
    // One row only: the wheel scrolls sideways.
    const QPoint d = e->angleDelta();
    // The axis that moved more decides, so both horizontal and vertical wheels scroll the row.
    const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
    QScrollBar* bar = horizontalScrollBar();
    // A 120-unit notch moves one cell: with 128-pixel cells the row shifts 136 pixels.
    bar->setValue(bar->value() - delta * (CellSide() + kHorizontalBorder) / 120);
    e->accept();
}

void TImageEnFolderMView::mousePressEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    // The hit area is the same 2-pixel enlarged box that paint draws behind the check box.
    if (e->button() == Qt::LeftButton && i.isValid() &&
        CheckBoxRect(visualRect(i)).adjusted(-2, -2, 2, 2).contains(e->position().toPoint())) {
        // The check box marks the thumbnail without selecting it.
        SetChecked(i.row(), !Checked(i.row()));
        // The base view saw no press, so the release is kept from it too; afterEvent is still
        // emitted.
        fSwallowRelease = true;
        emit marksChanged();
        e->accept();
        return;
    }
    QListView::mousePressEvent(e);
}

void TImageEnFolderMView::mouseReleaseEvent(QMouseEvent* e) {
    if (fSwallowRelease) fSwallowRelease = false;
    else QListView::mouseReleaseEvent(e);
    // Emitted after every release, including the swallowed ones.
    emit afterEvent();
}

void TImageEnFolderMView::mouseMoveEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    const int row = i.isValid() ? i.row() : -1;
    // Only a change of hovered row repaints, the old row and the new one, so the check box appears
    // and goes.
    if (row != fHoverRow) {
        const int old = fHoverRow;
        fHoverRow = row;
        // The old row is bounds-checked because the list may have shrunk since it was hovered.
        if (old >= 0 && old < fModel->Count()) fModel->Touch(old);
        if (row >= 0) fModel->Touch(row);
    }
    QListView::mouseMoveEvent(e);
}

void TImageEnFolderMView::leaveEvent(QEvent* e) {
    // The last hovered row is repainted without its check box.
    if (fHoverRow >= 0 && fHoverRow < fModel->Count()) fModel->Touch(fHoverRow);
    fHoverRow = -1;
    QListView::leaveEvent(e);
}

void TImageEnFolderMView::keyReleaseEvent(QKeyEvent* e) {
    QListView::keyReleaseEvent(e);
    emit afterEvent();
}

}  // namespace tavelo
