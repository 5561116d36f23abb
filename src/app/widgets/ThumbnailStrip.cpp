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
#include <QThreadPool>
#include <QTimer>
#include <cmath>

#include "app/widgets/Icons.h"
#include "app/widgets/ThumbnailPool.h"

namespace tavelo {

namespace {

constexpr int kHorizontalBorder = 8;
constexpr int kLeftGap = 6;

// A sheet of paper with a folded corner: the picture of a file without a thumbnail.
void DrawSheet(QPainter& p, const QRectF& r, const QColor& line) {
    const qreal w = r.width() * 0.5, h = r.height() * 0.62, fold = w * 0.3;
    const QRectF s(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
    QPainterPath path;
    path.moveTo(s.topLeft());
    path.lineTo(s.right() - fold, s.top());
    path.lineTo(s.right(), s.top() + fold);
    path.lineTo(s.bottomRight());
    path.lineTo(s.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(line, std::max(1.0, r.width() / 48)));
    p.setBrush(QColor(58, 61, 66));
    p.drawPath(path);
    p.drawLine(QPointF(s.right() - fold, s.top()), QPointF(s.right() - fold, s.top() + fold));
    p.drawLine(QPointF(s.right() - fold, s.top() + fold), QPointF(s.right(), s.top() + fold));
}

void DrawLoading(QPainter& p, const QRectF& r) {
    DrawSheet(p, r, QColor(110, 113, 118));
    // Three dots: something is on its way.
    const qreal d = std::max(2.0, r.width() / 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 153, 158));
    for (int i = -1; i <= 1; ++i) p.drawEllipse(r.center() + QPointF(i * 3 * d, d), d, d);
}

void DrawBrokenSheet(QPainter& p, const QRectF& r) {
    DrawSheet(p, r, QColor(150, 153, 158));
    const qreal k = r.width() * 0.12;
    const QPointF c = r.center() + QPointF(0, r.height() * 0.04);
    p.setPen(QPen(QColor(214, 72, 72), std::max(2.0, r.width() / 28), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-k, -k), c + QPointF(k, k));
    p.drawLine(c + QPointF(-k, k), c + QPointF(k, -k));
}

class TThumbnailDelegate : public QStyledItemDelegate {
public:
    explicit TThumbnailDelegate(TImageEnFolderMView* strip) : QStyledItemDelegate(strip), fStrip(strip) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const int side = fStrip->CellSide();
        return QSize(side + kHorizontalBorder, side);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        const int row = index.row();
        const QRect cell = opt.rect.adjusted(kHorizontalBorder / 2, 0, -kHorizontalBorder / 2, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->fillRect(cell, selected ? QColor(61, 111, 180, 90) : QColor(38, 40, 43));
        const QRectF inner = QRectF(cell).adjusted(3, 3, -3, -3);
        const TThumbItem::TState state = fStrip->ThumbState(row);
        if (state == TThumbItem::Unreadable) {
            DrawBrokenFile(*p, inner);
        } else if (const QImage* img = fStrip->Thumbnail(row); img && !img->isNull()) {
            // Small images are stretched to fill the cell, keeping their shape.
            QSizeF s = img->size();
            s.scale(inner.size(), Qt::KeepAspectRatio);
            const QRectF target(inner.center().x() - s.width() / 2, inner.center().y() - s.height() / 2, s.width(),
                                s.height());
            if (img->hasAlphaChannel()) p->fillRect(target, ChessboardBrush(target.topLeft()));
            p->drawImage(target, *img);
        } else {
            DrawLoading(*p, inner);
        }
        if (selected) {
            p->setPen(QPen(QColor(96, 150, 222), 2));
            p->setBrush(Qt::NoBrush);
            p->drawRect(QRectF(cell).adjusted(1, 1, -1, -1));
        }
        const bool marked = fStrip->Checked(row);
        if (marked || fStrip->Hovered(row)) {
            QStyleOptionButton box;
            box.rect = fStrip->CheckBoxRect(opt.rect);
            box.state = QStyle::State_Enabled | (marked ? QStyle::State_On : QStyle::State_Off);
            p->fillRect(box.rect.adjusted(-2, -2, 2, 2), QColor(20, 20, 22, 170));
            fStrip->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, fStrip);
        }
        p->restore();
    }

private:
    TImageEnFolderMView* fStrip;
};

}  // namespace

void DrawBrokenFile(QPainter& p, const QRectF& r) { DrawBrokenSheet(p, r); }

TImageEnFolderMView::TImageEnFolderMView(QWidget* parent) : QListView(parent) {
    fModel = new TThumbnailModel(this);
    setModel(fModel);
    setItemDelegate(new TThumbnailDelegate(this));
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
    setViewportMargins(kLeftGap, 0, 0, 0);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
    horizontalScrollBar()->setSingleStep(24);
    fPool = new TThumbnailPool(this);
    connect(fPool, &TThumbnailPool::ready, this, &TImageEnFolderMView::OnReady);
    connect(fPool, &TThumbnailPool::failed, this, &TImageEnFolderMView::OnFailed);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { emit resized(); });
}

TImageEnFolderMView::~TImageEnFolderMView() { ++fGeneration; }

int TImageEnFolderMView::PixelsPerInch() const { return fPixelsPerInch > 0 ? fPixelsPerInch : logicalDpiY(); }

int TImageEnFolderMView::CellSide() const { return std::max(1, int(std::lround(fThumbSide * Scale()))); }

int TImageEnFolderMView::ClientHeightForThumbnails() const {
    const QScrollBar* bar = horizontalScrollBar();
    const bool shown = bar->isVisible() || (isVisible() == false && bar->maximum() > 0);
    return contentsRect().height() - (shown ? bar->sizeHint().height() : 0);
}

int TImageEnFolderMView::NeededPixels() const {
    return int(std::ceil(CellSide() * devicePixelRatioF()));
}

void TImageEnFolderMView::SetThumbSize(int side) {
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

QRect TImageEnFolderMView::CheckBoxRect(const QRect& cell) const {
    const int s = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    return QRect(cell.left() + kHorizontalBorder / 2 + 5, cell.top() + 5, s, s);
}

void TImageEnFolderMView::SetFolder(const QString& folder) {
    fFolder = folder;
    StartListing(false);
}

void TImageEnFolderMView::ReadFolder() { StartListing(true); }

void TImageEnFolderMView::SetFileTypesMask(const QString& mask) {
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
    fModel->Sort(by);
    viewport()->update();
}

void TImageEnFolderMView::StartListing(bool keepMarks) {
    const quint64 generation = ++fGeneration;
    if (fFolder.isEmpty()) {
        ListingDone(generation, {}, false);
        return;
    }
    fListing = true;
    const QString folder = fFolder;
    const QStringList include = MaskExtensions(fIncludeMask), exclude = MaskExtensions(fExcludeMask);
    const TIESortBy by = fSortBy;
    QPointer<TImageEnFolderMView> self(this);
    // A folder of many thousand files takes a while to read; the window goes on meanwhile.
    QThreadPool::globalInstance()->start([self, generation, folder, include, exclude, by, keepMarks] {
        std::vector<TThumbItem> items = ListFolder(folder, include, exclude, by);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, items = std::move(items), keepMarks]() mutable {
                if (self) self->ListingDone(generation, std::move(items), keepMarks);
            },
            Qt::QueuedConnection);
    });
}

void TImageEnFolderMView::ListingDone(quint64 generation, std::vector<TThumbItem> items, bool keepMarks) {
    if (generation != fGeneration) return;  // a newer listing is on its way
    fListing = false;
    const QString current = SelectedImage() >= 0 ? ImageFileName(SelectedImage()) : QString();
    for (TThumbItem& it : items) {
        if (fPool->IsKnownUnreadable(it.path)) it.state = TThumbItem::Unreadable;
        const int old = fModel->RowOf(it.path);
        if (old >= 0) {
            const TThumbItem& was = fModel->Item(old);
            if (keepMarks) it.marked = was.marked;
            if (was.modified == it.modified && was.size == it.size) {
                it.original = was.original;
                if (was.state == TThumbItem::Unreadable) it.state = was.state;
            }
        }
    }
    fPool->CancelPending();
    fRequested.clear();
    const bool sameFolder = keepMarks;
    fModel->SetItems(std::move(items));
    if (!sameFolder) horizontalScrollBar()->setValue(0);
    // The selection survives a re-read of the same folder, without loading again.
    if (sameFolder && !current.isEmpty() && fModel->RowOf(current) >= 0) {
        QSignalBlocker block(selectionModel());
        selectionModel()->setCurrentIndex(fModel->index(fModel->RowOf(current)), QItemSelectionModel::ClearAndSelect);
    } else {
        fChosen.clear();
    }
    // Every thumbnail is asked for now; painting moves the visible ones to the front.
    const int px = NeededPixels();
    for (int r = 0; r < fModel->Count(); ++r) {
        const TThumbItem& it = fModel->Item(r);
        if (it.state == TThumbItem::Unreadable) continue;
        if (Serves(fCache.object(it.path), it, px)) continue;
        fRequested.insert(it.path);
        fPool->Request(it.path, px);
    }
    emit changed();
    emit folderChanged();
    if (!fSelectFolder.isEmpty() && QDir::cleanPath(fSelectFolder) != QDir::cleanPath(fFolder)) {
        fSelectWhenListed.clear();
        fFirstWhenListed = false;
        fSelectFolder.clear();
    }
    if (!fSelectWhenListed.isEmpty() || fFirstWhenListed) {
        fSelectFolder.clear();
        int row = fSelectWhenListed.isEmpty() ? -1 : fModel->RowOf(QFileInfo(fSelectWhenListed).absoluteFilePath());
        if (row < 0 && fFirstWhenListed && fModel->Count() > 0) row = 0;
        fSelectWhenListed.clear();
        fFirstWhenListed = false;
        if (row >= 0) SetSelectedImage(row);
    }
}

bool TImageEnFolderMView::Serves(const TCached* c, const TThumbItem& it, int px) {
    return c && (c->px >= px || c->image.width() >= px || c->image.height() >= px ||
                 (it.original.isValid() && c->image.width() >= it.original.width()));
}

const QImage* TImageEnFolderMView::Thumbnail(int row) {
    const TThumbItem& it = fModel->Item(row);
    TCached* c = fCache.object(it.path);
    const int px = NeededPixels();
    const bool enough = Serves(c, it, px);
    if (!enough && !fRequested.contains(it.path) && it.state != TThumbItem::Unreadable) {
        fRequested.insert(it.path);
        fPool->Request(it.path, px);
    }
    if (!enough && !fPrioritizePosted) {
        fPrioritizePosted = true;
        QTimer::singleShot(0, this, [this] { PrioritizeVisible(); });
    }
    return c ? &c->image : nullptr;
}

void TImageEnFolderMView::PrioritizeVisible() {
    fPrioritizePosted = false;
    if (fModel->Count() == 0) return;
    const QRect vr = viewport()->rect();
    QModelIndex first = indexAt(QPoint(vr.left() + 1, vr.center().y()));
    if (!first.isValid()) first = fModel->index(0);
    QStringList paths;
    // The visible ones, then a screenful ahead.
    const int visible = std::max(1, vr.width() / std::max(1, CellSide() + kHorizontalBorder) + 1);
    for (int r = first.row(); r < std::min(fModel->Count(), first.row() + 2 * visible); ++r)
        paths << fModel->Item(r).path;
    fPool->Prioritize(paths);
}

void TImageEnFolderMView::OnReady(const QString& path, const QImage& image, const QSize& original, int px) {
    fRequested.remove(path);
    const int row = fModel->RowOf(path);
    if (row < 0) return;
    fCache.insert(path, new TCached{image, px});
    fModel->SetState(row, TThumbItem::Ready, original);
}

void TImageEnFolderMView::OnFailed(const QString& path) {
    fRequested.remove(path);
    const int row = fModel->RowOf(path);
    if (row < 0) return;
    fModel->SetState(row, TThumbItem::Unreadable);
}

bool TImageEnFolderMView::IsKnownUnreadable(const QString& path) const { return fPool->IsKnownUnreadable(path); }

int TImageEnFolderMView::SelectedImage() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TImageEnFolderMView::SetSelectedImage(int row) {
    if (row < 0 || row >= fModel->Count()) return;
    const QModelIndex i = fModel->index(row);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

QList<int> TImageEnFolderMView::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TImageEnFolderMView::SetChecked(int row, bool marked) {
    if (row < 0 || row >= fModel->Count()) return;
    fModel->SetMarked(row, marked);
}

void TImageEnFolderMView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (!current.isValid()) return;
    const QString path = fModel->Item(current.row()).path;
    if (path == fChosen) return;
    emit selectionChanging();
    fChosen = path;
    emit imageSelected(path);
}

void TImageEnFolderMView::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    emit resized();
}

void TImageEnFolderMView::wheelEvent(QWheelEvent* e) {
    // One row only: the wheel scrolls sideways.
    const QPoint d = e->angleDelta();
    const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - delta * (CellSide() + kHorizontalBorder) / 120);
    e->accept();
}

void TImageEnFolderMView::mousePressEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && i.isValid() &&
        CheckBoxRect(visualRect(i)).adjusted(-2, -2, 2, 2).contains(e->position().toPoint())) {
        // The check box marks the thumbnail without selecting it.
        SetChecked(i.row(), !Checked(i.row()));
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
    emit afterEvent();
}

void TImageEnFolderMView::mouseMoveEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    const int row = i.isValid() ? i.row() : -1;
    if (row != fHoverRow) {
        const int old = fHoverRow;
        fHoverRow = row;
        if (old >= 0 && old < fModel->Count()) fModel->Touch(old);
        if (row >= 0) fModel->Touch(row);
    }
    QListView::mouseMoveEvent(e);
}

void TImageEnFolderMView::leaveEvent(QEvent* e) {
    if (fHoverRow >= 0 && fHoverRow < fModel->Count()) fModel->Touch(fHoverRow);
    fHoverRow = -1;
    QListView::leaveEvent(e);
}

void TImageEnFolderMView::keyReleaseEvent(QKeyEvent* e) {
    QListView::keyReleaseEvent(e);
    emit afterEvent();
}

}  // namespace tavelo
