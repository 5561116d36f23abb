/*
 * Turns the rating filter combo box into a filter on the thumbnail strip, applies rating and
 * colour-label commands to the selected photos, and saves the changes to sidecar files. Each
 * command first updates the strip and emits one undo step, then queues a sidecar write on a pool
 * with a single thread. Each write reports its outcome back through a queued call to WriteDone.
 * Unreadable sidecars are reported once each.
 */
#include "app/browse/RatingPane.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "app/i18n/Translate.h"
#include "app/platform/SettingsStore.h"
#include "app/widgets/ThumbnailStrip.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

namespace {

// The filter's captions (translation keys) in list order.
const char* const kFilterCaptions[] = {"All",     "Rejected",        "1 star or more", "2 stars or more",
                                       "3 stars or more", "4 stars or more", "5 stars", "Unrated",
                                       "Red",     "Yellow",          "Green",          "Blue"};
// The combo box index is cast straight to TRatingFilter, so the captions must cover every filter
// value, in enum order.
static_assert(std::size(kFilterCaptions) == size_t(TRatingFilter::Count));

QStringList FilterItems() {
    QStringList items;
    for (const char* c : kFilterCaptions) items << TranslateText(c);
    return items;
}

const QString kFilterSetting = QStringLiteral("OpenDialog_RatingFilter");

// Only the first "%s" is replaced; a format without one comes back unchanged, e.g. "saved: %s"
// with "disk full" gives "saved: disk full".
QString FillFormat(QString format, const QString& value) {
    const qsizetype at = format.indexOf(QLatin1String("%s"));
    return at < 0 ? format : format.replace(at, 2, value);
}

}  // namespace

bool PassesRatingFilter(TRatingFilter filter, const TPhotoRating& r) {
    switch (filter) {
    case TRatingFilter::All: return true;
    case TRatingFilter::Rejected: return r.rating == kRatingRejected;
    case TRatingFilter::Stars1OrMore: return r.rating >= 1;
    case TRatingFilter::Stars2OrMore: return r.rating >= 2;
    case TRatingFilter::Stars3OrMore: return r.rating >= 3;
    case TRatingFilter::Stars4OrMore: return r.rating >= 4;
    case TRatingFilter::Stars5: return r.rating == 5;
    case TRatingFilter::Unrated: return r.rating == 0;
    case TRatingFilter::Red: return r.label == TColorLabel::Red;
    case TRatingFilter::Yellow: return r.label == TColorLabel::Yellow;
    case TRatingFilter::Green: return r.label == TColorLabel::Green;
    case TRatingFilter::Blue: return r.label == TColorLabel::Blue;
    // Count is not a real filter and falls through to accept every photo.
    case TRatingFilter::Count: break;
    }
    return true;
}

TRatingPane::TRatingPane(TImageEnFolderMView* strip, QWidget* parentOfControls)
    : QObject(strip), fStrip(strip) {
    setObjectName(QStringLiteral("RatingPane"));
    lblRatingFilter = new QLabel(QStringLiteral("Rating:"), parentOfControls);
    lblRatingFilter->setObjectName(QStringLiteral("lblRatingFilter"));
    cmbRatingFilter = new QComboBox(parentOfControls);
    cmbRatingFilter->setObjectName(QStringLiteral("cmbRatingFilter"));
    // The captions start untranslated; Retranslate replaces them with translated text in the same
    // order.
    for (const char* c : kFilterCaptions) cmbRatingFilter->addItem(QString::fromLatin1(c));
    fWriter = new QThreadPool(this);
    // One writer: the writes of one photo happen in the order they were asked for.
    fWriter->setMaxThreadCount(1);
    // A timeout of -1 keeps the single writer thread alive between writes.
    fWriter->setExpiryTimeout(-1);
    connect(cmbRatingFilter, &QComboBox::activated, this, &TRatingPane::cmbRatingFilterChange);
    connect(fStrip, &TImageEnFolderMView::damagedSidecar, this, &TRatingPane::ReportDamaged);
}

// Waiting here lets queued sidecar writes finish before the pane and its pool are destroyed.
TRatingPane::~TRatingPane() { fWriter->waitForDone(); }

void TRatingPane::Retranslate() {
    lblRatingFilter->setText(TranslateText("Rating") + QLatin1Char(':'));
    ReplaceItems(cmbRatingFilter, FilterItems());
}

void TRatingPane::LoadSettings(const TSettingsKey& key) {
    // The stored index is used only when it lies between 0 and Count-1; setCurrentIndex does not
    // emit activated, so the filter is applied by hand.
    if (auto v = ReadIntegerIn(key, kFilterSetting, 0, int(TRatingFilter::Count) - 1)) {
        cmbRatingFilter->setCurrentIndex(*v);
        cmbRatingFilterChange();
    }
}

void TRatingPane::SaveSettings(TSettingsKey& key) const { key.WriteInteger(kFilterSetting, int(fFilter)); }

void TRatingPane::cmbRatingFilterChange() {
    const int i = cmbRatingFilter->currentIndex();
    // Guards against index -1, which an empty combo box returns.
    if (i < 0 || i >= int(TRatingFilter::Count)) return;
    fFilter = TRatingFilter(i);
    if (fFilter == TRatingFilter::All) {
        // A null predicate lets the strip show every photo without testing each one.
        fStrip->SetRatingFilter(nullptr);
    } else {
        // The filter is copied by value, so a later change to fFilter cannot change a predicate
        // already installed.
        const TRatingFilter f = fFilter;
        fStrip->SetRatingFilter([f](const TThumbItem& it) { return PassesRatingFilter(f, it.rating); });
    }
}

void TRatingPane::RatingCommand(TRatingCommand command) {
    const QList<int> rows = fStrip->SelectedRows();
    if (rows.isEmpty()) return;
    QStringList paths;
    QList<TPhotoRating> before;
    for (int row : rows) {
        paths << fStrip->ImageFileName(row);
        before << fStrip->Rating(row);
    }
    // A key whose value every selected photo already has takes it off again.
    auto all = [&](auto pred) { return std::all_of(before.begin(), before.end(), pred); };
    QList<TPhotoRating> after = before;
    const bool isLabel = command >= TRatingCommand::LabelRed;
    if (isLabel) {
        // Label commands follow the rating commands in order, so LabelRed+1 maps to Red+1.
        const TColorLabel label = TColorLabel(int(TColorLabel::Red) + int(command) - int(TRatingCommand::LabelRed));
        const bool off = all([label](const TPhotoRating& r) { return r.label == label; });
        for (TPhotoRating& r : after) {
            r.label = off ? TColorLabel::None : label;
            r.labelText = ColorLabelName(r.label);
        }
    } else {
        int value = command == TRatingCommand::Reject ? kRatingRejected : int(command);
        // If three selected photos all have 3 stars, the 3-star command clears them to 0; if they
        // have 3 and 4 stars, all get 3. Unrating (0) never toggles.
        if (value != 0 && all([value](const TPhotoRating& r) { return r.rating == value; })) value = 0;
        for (TPhotoRating& r : after) r.rating = value;
    }
    // An unchanged selection produces neither an undo step nor any writes.
    if (after == before) return;
    const QString name = TranslateText(isLabel ? "Color Label" : "Rating");
    emit ratingStep(name, paths, before, after);
    for (int i = 0; i < paths.size(); ++i) {
        // Photos that already held the new value are skipped, so their sidecars are not rewritten;
        // a label command writes only the label and a rating command only the rating.
        if (after[i] == before[i]) continue;
        fStrip->SetRating(paths[i], after[i]);
        if (isLabel) Write(paths[i], std::nullopt, after[i].label);
        else Write(paths[i], after[i].rating, std::nullopt);
    }
}

void TRatingPane::Apply(const QStringList& paths, const QList<TPhotoRating>& values) {
    for (int i = 0; i < paths.size() && i < values.size(); ++i) {
        fStrip->SetRating(paths[i], values[i]);
        // Undo and redo write the rating and the label together, but a label of Other is passed as
        // nullopt so the stored label is left as it is.
        Write(paths[i], values[i].rating, values[i].label == TColorLabel::Other
                                              ? std::nullopt
                                              : std::optional<TColorLabel>(values[i].label));
    }
}

void TRatingPane::ActionMarkRatedExecute() {
    const int n = fStrip->ImageCount();
    if (n == 0) return;
    for (int row = 0; row < n; ++row) {
        const TPhotoRating& r = fStrip->Rating(row);
        // With no filter set, every rated photo is marked; otherwise each photo is marked exactly
        // when it passes the filter.
        fStrip->SetChecked(row, fFilter == TRatingFilter::All ? r.rating >= 1 : PassesRatingFilter(fFilter, r));
    }
    fStrip->viewport()->update();
    emit marksChanged();
}

void TRatingPane::Write(const QString& path, std::optional<int> rating, std::optional<TColorLabel> label) {
    // The completion holds a QPointer, so it is dropped if the pane is destroyed while the write
    // runs.
    QPointer<TRatingPane> self(this);
    fWriter->start([self, path, rating, label] {
        QString error;
        try {
            WritePhotoRating(LocalPath(path), rating, label);
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
            // An exception with an empty message would otherwise count as success, because ok is
            // derived from the error being empty.
            if (error.isEmpty()) error = path;
        }
        // Queuing the call on the application object runs WriteDone on that object's thread rather
        // than on the writer thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, error] {
                if (self) self->WriteDone(path, error.isEmpty(), error);
            },
            Qt::QueuedConnection);
    });
}

void TRatingPane::WriteDone(const QString& photo, bool ok, const QString& error) {
    if (!ok) emit statusMessage(FillFormat(TranslateText("The rating could not be saved: %s"), error));
    emit sidecarWritten(photo, ok);
}

void TRatingPane::ReportDamaged(const QString& sidecar) {
    // Each sidecar is reported once for the lifetime of the pane, however often the strip signals
    // it.
    if (fReportedSidecars.contains(sidecar)) return;
    fReportedSidecars.insert(sidecar);
    emit statusMessage(FillFormat(TranslateText("A sidecar file cannot be read and was left as it is: %s"), sidecar));
}

// Blocks until every write queued so far has completed.
void TRatingPane::WaitForWrites() { fWriter->waitForDone(); }

}  // namespace tavelo
