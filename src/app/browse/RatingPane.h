#pragma once
// Culling: star ratings, the reject flag and colour labels of the photos selected in
// the strip, the rating filter beside the sort and filter boxes, and "Mark rated".
// The strip shows a change at once; the photo's XMP sidecar is written on a thread
// of its own, in order. A sidecar that cannot be written or read is reported in the
// status line and the rating stays in the strip for the session.
#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/io/PhotoRating.h"

class QThreadPool;

namespace tavelo {

class TImageEnFolderMView;
class TSettingsKey;
struct TThumbItem;

// What a rating key or menu entry does to the selected photos.
enum class TRatingCommand : uint8_t {
    Stars0, Stars1, Stars2, Stars3, Stars4, Stars5,  // 1..5 toggle that many stars, 0 clears
    Reject,                                          // toggles the reject flag
    LabelRed, LabelYellow, LabelGreen, LabelBlue,    // toggle that label
};

// The rating filter's items, in list order.
enum class TRatingFilter : uint8_t {
    All, Rejected, Stars1OrMore, Stars2OrMore, Stars3OrMore, Stars4OrMore, Stars5, Unrated,
    Red, Yellow, Green, Blue, Count
};
bool PassesRatingFilter(TRatingFilter filter, const TPhotoRating& rating);

class TRatingPane : public QObject {
    Q_OBJECT
public:
    TRatingPane(TImageEnFolderMView* strip, QWidget* parentOfControls);
    ~TRatingPane() override;

    QLabel* lblRatingFilter = nullptr;
    QComboBox* cmbRatingFilter = nullptr;

    // --- handlers ---
    // A rating key (or its menu entry) on every selected thumbnail: one undo step.
    void RatingCommand(TRatingCommand command);
    // Marks exactly the shown photos that pass the rating filter (with "All": those with
    // a star or more), so the export takes them.
    void ActionMarkRatedExecute();
    void cmbRatingFilterChange();

    // Sets ratings as a step of the history does (undo, redo): strip at once, sidecars after.
    void Apply(const QStringList& paths, const QList<TPhotoRating>& values);

    TRatingFilter Filter() const { return fFilter; }
    void Retranslate();
    void LoadSettings(const TSettingsKey& key);
    void SaveSettings(TSettingsKey& key) const;
    // Waits until every queued sidecar write is done (closing, tests).
    void WaitForWrites();

signals:
    // One change of ratings, for the undo history: the photos and their values before and after.
    void ratingStep(const QString& name, const QStringList& paths, const QList<TPhotoRating>& before,
                    const QList<TPhotoRating>& after);
    // A text for the status line.
    void statusMessage(const QString& text);
    void marksChanged();
    // A sidecar write finished (ok or not); for tests and timing.
    void sidecarWritten(const QString& photo, bool ok);

private:
    void Write(const QString& path, std::optional<int> rating, std::optional<TColorLabel> label);
    void WriteDone(const QString& photo, bool ok, const QString& error);
    void ReportDamaged(const QString& sidecar);

    TImageEnFolderMView* fStrip;
    TRatingFilter fFilter = TRatingFilter::All;
    QThreadPool* fWriter = nullptr;
    QSet<QString> fReportedSidecars;
};

}  // namespace tavelo
