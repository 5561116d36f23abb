#include "app/export/ExportController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QEventLoop>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <thread>

#include "app/browse/BrowserPane.h"
#include "app/export/FolderAndFormatSelection.h"
#include "app/export/OutputParamsPages.h"
#include "app/i18n/Translate.h"
#include "app/platform/ErrorReport.h"
#include "app/platform/KnownFolders.h"
#include "app/platform/SettingsStore.h"
#include "app/widgets/FolderTree.h"
#include "app/widgets/ImageView.h"
#include "app/widgets/ThumbnailStrip.h"
#include "core/effects/EffectsList.h"
#include "core/export/ExportFormatParams.h"
#include "core/export/ExportPhoto.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

namespace {

// "%d" and "%s" of a translated text filled in order.
QString FillIn(QString format, const QStringList& values) {
    qsizetype at = 0;
    for (const QString& v : values) {
        const qsizetype d = format.indexOf(QLatin1String("%d"), at);
        const qsizetype s = format.indexOf(QLatin1String("%s"), at);
        at = d < 0 ? s : s < 0 ? d : std::min(d, s);
        if (at < 0) break;
        format.replace(at, 2, v);
        at += v.size();
    }
    return format;
}

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// The photo's own size: before its adjustments when its chain is on.
QSize PhotoSize(TImageEnView* view) {
    if (!view || !view->HasImage()) return QSize(0, 0);
    TIEBitmap& bitmap = view->Bitmap();
    if (bitmap.EffectsChain_Enabled() && bitmap.EffectsChain().HasOriginalBitmap()) {
        TIEImageEffectsList& chain = bitmap.EffectsChain();
        if (!chain.OriginalBitmap().IsEmpty()) return QSize(chain.PhotoWidth(), chain.PhotoHeight());
    }
    return QSize(bitmap.Width(), bitmap.Height());
}

}  // namespace

TExportController::TExportController(const TExportControls& controls)
    : QObject(controls.window), fControls(controls) {
    setObjectName(QStringLiteral("ExportController"));
    fDialog = new TFormFolderAndFormatSelection(controls.window);
    // "Parameters..." previews the settings on the photo on screen, at its own
    // resolution: a large photo is shown as the chain's reduced copy, whose file
    // size and 1:1 detail would mislead, so its full-size original is used then.
    fDialog->EditParameters = [this](QWidget* parent, const QString& extension, TIOParams& params) {
        // The photo's full decode, should it still be on its way.
        if (NeedFullPhoto) NeedFullPhoto();
        TImageEnView* view = fControls.viewer;
        const TIEBitmap* photo = nullptr;
        if (view && view->HasImage()) {
            TIEBitmap& shown = view->Bitmap();
            photo = &shown;
            if (shown.EffectsChain_Enabled() && shown.EffectsChain().HasOriginalBitmap()) {
                const TIEBitmap& original = shown.EffectsChain().OriginalBitmap();
                if (original.Width() > shown.Width()) photo = &original;
            }
        }
        return EditOutputParams(parent, extension, params, photo);
    };
    if (fControls.SpeedButton62) {
        fControls.SpeedButton62->setEnabled(false);
        connect(fControls.SpeedButton62, &QAbstractButton::clicked, this, &TExportController::SpeedButton62Click);
    }
}

TExportController::~TExportController() = default;

void TExportController::Retranslate() {
    if (fControls.SpeedButton62) fControls.SpeedButton62->setToolTip(TranslateText("Cancel"));
    fDialog->Retranslate();
}

void TExportController::LoadSettings(const TSettingsKey& key) {
    if (auto s = key.ReadString(QStringLiteral("SaveFile_RecentExtension"))) fSaveFile_RecentExtension = *s;
    if (auto s = key.ReadString(QStringLiteral("SaveFile_RecentFolder"))) fSaveFile_RecentFolder = *s;
    // Values out of range (a hand-edited file) are brought into it.
    TModernFormatOptions& m = fDialog->ModernOptions;
    if (auto v = key.ReadInteger(QStringLiteral("Export_ModernQuality")))
        m.quality = std::clamp<int32_t>(int32_t(*v), kModernQualityMin, kModernQualityMax);
    if (auto v = key.ReadInteger(QStringLiteral("Export_ModernLossless"))) m.lossless = *v != 0;
    if (auto v = key.ReadInteger(QStringLiteral("Export_ModernEffort")))
        m.effort = std::clamp<int32_t>(int32_t(*v), kModernEffortMin, kModernEffortMax);
    fDialog->LoadSettings(key);
}

void TExportController::SaveSettings(TSettingsKey& key) const {
    key.WriteString(QStringLiteral("SaveFile_RecentExtension"), fSaveFile_RecentExtension);
    key.WriteString(QStringLiteral("SaveFile_RecentFolder"), fSaveFile_RecentFolder);
    const TModernFormatOptions& m = fDialog->ModernOptions;
    key.WriteInteger(QStringLiteral("Export_ModernQuality"), m.quality);
    key.WriteInteger(QStringLiteral("Export_ModernLossless"), m.lossless ? 1 : 0);
    key.WriteInteger(QStringLiteral("Export_ModernEffort"), m.effort);
    fDialog->SaveSettings(key);
}

void TExportController::SpeedButton62Click() { ExportCancelled = true; }

bool TExportController::eventFilter(QObject* watched, QEvent* e) {
    // Loading a photo or updating the commands enables the adjustment column
    // and the folder tree again; while the export runs they stay off.
    if (fRunning && e->type() == QEvent::EnabledChange && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isEnabled()) w->setEnabled(false);
    }
    return QObject::eventFilter(watched, e);
}

// The dialog as each export finds it: the recent folder, the photo's size, no
// size change, the stored output parameters.
bool TExportController::PrepareDialog() {
    TFormFolderAndFormatSelection* d = fDialog;
    if (IsFolder(fSaveFile_RecentFolder)) d->IEFolderTree1->SetFolder(fSaveFile_RecentFolder);
    for (QWidget* w : std::initializer_list<QWidget*>{d->PanFormat, d->PanParameters, d->Panel3, d->cmbImageFormats})
        w->show();
    d->chSizeDontChange->setChecked(true);
    const QSize size = PhotoSize(fControls.viewer);
    d->EdWidth->setText(QString::number(size.width()));
    d->EdHeight->setText(QString::number(size.height()));
    d->cmbSizeType->setCurrentIndex(0);
    d->chSizeDontChangeClick();
    d->btnLink->setChecked(false);
    d->ActualBitmapWidth = size.width();
    d->ActualBitmapHeight = size.height();
    if (!AppDataFolder.isEmpty()) {
        try {
            LoadFormatParams(AppDataFolder.toStdString(), d->ImageIO1.Params);
        } catch (const std::exception& e) {
            // A damaged file would stop every later export too: it is said once and
            // replaced by the set chosen now.
            ShowTranslatedMessage(TranslateText("The stored output parameters could not be read; the defaults are used.") +
                                      QStringLiteral("\n\n") + QString::fromUtf8(e.what()),
                                  mtWarning, mbOK, 0, fControls.window);
            d->ImageIO1.Params = TIOParams();
        }
    }
    return true;
}

void TExportController::ActionExportAllToFolderExecute() {
    if (fRunning) return;
    TBrowserPane* browser = fControls.browser;
    const QStringList files = browser->MarkedFiles();
    if (files.isEmpty()) {
        ShowTranslatedMessage(TranslateText("Please mark at least one photo"), mtWarning, mbOK, 0, fControls.window);
        return;
    }
    PrepareDialog();
    TFormFolderAndFormatSelection* d = fDialog;
    d->exec();
    if (fControls.viewer) fControls.viewer->SetEnableAdjustOrientation(true);
    if (d->Tag != 1) return;

    QString folder = d->SelectedFolder();
    if (!IsFolder(folder)) folder = QDir::fromNativeSeparators(d->Edit1->text());
    fSaveFile_RecentFolder = folder;
    fSaveFile_RecentExtension = d->Extension();
    if (!AppDataFolder.isEmpty()) {
        try {
            SaveFormatParams(AppDataFolder.toStdString(), d->ImageIO1.Params);
        } catch (const std::exception& e) {
            // The export itself does not need the stored copy.
            ShowGeneralError(QString::fromUtf8(e.what()));
        }
    }
    if (SaveSettingsInRegistry) SaveSettingsInRegistry();

    // Everything the photos are built from is on disk before the first one starts.
    try {
        if (SaveCurrentAdjustments) SaveCurrentAdjustments();
    } catch (const std::exception& e) {
        ShowGeneralError(QString::fromUtf8(e.what()));
        return;
    }

    TExportJob job;
    for (const QString& f : files) job.sources.push_back(LocalPath(f));
    job.adjustmentFolder = AdjustmentFolder.toStdString();
    job.outputFolder = LocalPath(folder);
    job.extension = fSaveFile_RecentExtension.toStdString();
    if (!d->chSizeDontChange->isChecked()) {
        switch (d->cmbSizeType->currentIndex()) {
            case TFormFolderAndFormatSelection::kUnitPercent: job.size.unit = esuPercent; break;
            case TFormFolderAndFormatSelection::kUnitFit: job.size.unit = esuFit; break;
            default: job.size.unit = esuPixels; break;
        }
        job.size.width = d->EdWidth->text().trimmed().toInt();
        job.size.height = d->EdHeight->text().trimmed().toInt();
    }
    // A RAW photo is developed with its own stored settings over the RAW panel's
    // defaults, as the viewer develops it.
    job.inputParams = std::make_shared<const TIOParams>(DefaultInputParams());
    job.outputParams = std::make_shared<const TIOParams>(d->ImageIO1.Params);
    job.modernOptions = d->ModernOptions;
    job.conflict = d->CheckBox1->isChecked() ? ecrKeepBoth : ecrAsk;
    job.workers = Workers;
    job.stopOnError = false;
    job.keepMetadata = d->chKeepMetadata->isChecked();
    job.removeLocation = job.keepMetadata && d->chRemoveLocation->isChecked();
    Run(std::move(job), files);
}

void TExportController::SetWorking(bool working) {
    fRunning = working;
    for (QWidget* w : {fControls.panelRight, static_cast<QWidget*>(fControls.browser->IEFolderTree1)}) {
        if (!w) continue;
        if (working) {
            w->setEnabled(false);
            w->installEventFilter(this);
        } else {
            w->removeEventFilter(this);
            w->setEnabled(true);
        }
    }
    if (fControls.SpeedButton62) {
        fControls.SpeedButton62->setEnabled(working);
        fControls.SpeedButton62->repaint();
    }
    if (working) QApplication::setOverrideCursor(Qt::BusyCursor);
    else QApplication::restoreOverrideCursor();
}

void TExportController::ShowProgress(int done, int total, const QStringList& files) {
    if (fControls.ProgressBar2) fControls.ProgressBar2->setValue(done);
    if (done >= total || done >= files.size()) return;
    if (fControls.lblImageInfo)
        fControls.lblImageInfo->setText(
            FillIn(TranslateText("Processing Image %d of %d"), {QString::number(done + 1), QString::number(total)}));
    if (fControls.Label14) fControls.Label14->clear();
    // The strip shows which photo is handled; the viewer is not needed to build
    // it, so choosing it there loads nothing.
    SelectInStrip(files[done]);
}

void TExportController::SelectInStrip(const QString& path) {
    TImageEnFolderMView* strip = fControls.browser->FolderMView1;
    const int row = path.isEmpty() ? -1 : strip->Model()->RowOf(path);
    if (row < 0) return;
    const QSignalBlocker block(strip);
    strip->SetSelectedImage(row);
}

TOverwriteAnswer TExportController::AskOverwrite(const std::string& fileName) {
    const QString text = FillIn(TranslateText("File \"%s\" already exists. Rewrite?"), {QString::fromStdString(fileName)});
    switch (ShowTranslatedMessage(text, mtConfirmation, mbYes | mbNo | mbNoToAll | mbYesToAll, 0, fControls.window)) {
        case mrYes: return eaYes;
        case mrNo: return eaNo;
        case mrNoToAll: return eaNoToAll;
        case mrYesToAll: return eaYesToAll;
        default: return eaCancel;  // closed without an answer: the export stops
    }
}

void TExportController::Run(TExportJob job, const QStringList& files) {
    ExportCancelled = false;
    fSummary = TExportSummary();
    if (fControls.ProgressBar2) {
        fControls.ProgressBar2->setMaximum(int(files.size()));
        fControls.ProgressBar2->setValue(0);
    }
    SetWorking(true);
    emit started();

    // The photos are built and written on threads of their own; the window's
    // thread only shows the progress and answers the overwrite question, so it
    // never waits for a photo.
    TExportCallbacks cb;
    cb.progress = [this, files](int done, int total) {
        QMetaObject::invokeMethod(this, [this, done, total, files] { ShowProgress(done, total, files); },
                                  Qt::QueuedConnection);
    };
    cb.question = [this](const std::string& name) {
        TOverwriteAnswer answer = eaCancel;
        QMetaObject::invokeMethod(this, [&] { answer = AskOverwrite(name); }, Qt::BlockingQueuedConnection);
        return answer;
    };
    cb.cancelled = [this] { return ExportCancelled.load(); };

    std::atomic<bool> ended{false};
    TExportSummary summary;
    QString error;
    std::thread runner([&] {
        try {
            summary = RunExportJob(job, cb);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what()[0] ? e.what() : "Unknown error");
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        ended = true;
        // Wakes the loop below.
        QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
    });
    while (!ended) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    runner.join();
    QCoreApplication::sendPostedEvents(this);
    fSummary = std::move(summary);
    emit finished();
    ReportEnd(error);
}

void TExportController::ReportEnd(const QString& error) {
    SetWorking(false);
    QProgressBar* bar = fControls.ProgressBar2;

    // Every photo that could not be written, with its reason.
    QStringList failures;
    QString lastShown;
    for (const TExportPhotoResult& r : fSummary.photos) {
        if (r.outcome == eoFailed)
            failures << DisplayName(QFileInfo(PathFromLocal(r.source)).fileName()) + QStringLiteral(": ") +
                            QString::fromStdString(r.error);
        else lastShown = PathFromLocal(r.source);
    }
    // The strip chooses again the photo the viewer will show (nothing handled:
    // the one it shows now), so choosing a thumbnail later loads it as always.
    SelectInStrip(lastShown.isEmpty() && fControls.viewer ? fControls.viewer->TheFileName : lastShown);
    // The last photo handled stays chosen in the strip and is shown; the end
    // is told once the viewer has it, so its size does not replace the outcome
    // in the status line.
    if (!lastShown.isEmpty() && ShowPhoto && fControls.viewer && fControls.viewer->TheFileName != lastShown) {
        QEventLoop wait;
        bool loaded = false;
        const auto c = connect(fControls.viewer, &TImageEnView::imageLoaded, &wait, [&] {
            loaded = true;
            wait.quit();
        });
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        ShowPhoto(lastShown);
        if (!loaded) wait.exec();
        disconnect(c);
    }
    const QString failureText =
        failures.isEmpty() ? QString()
                           : TranslateText("These photos could not be exported:") + QStringLiteral("\n\n") +
                                 failures.join(QLatin1Char('\n'));
    QLabel* status = fControls.lblImageInfo;

    if (!error.isEmpty()) {
        if (bar) bar->setValue(0);
        ShowGeneralError(error);
        if (status) status->clear();
    } else if (fSummary.cancelled) {
        if (bar) bar->setValue(0);
        ShowTranslatedMessage(TranslateText("Cancelled!") + (failureText.isEmpty() ? QString() : "\n\n" + failureText),
                              mtWarning, mbOK, 0, fControls.window);
        if (status) status->setText(TranslateText("Cancelled!"));
    } else {
        if (bar) bar->setValue(bar->maximum());
        if (failures.isEmpty()) {
            ShowTranslatedMessage(TranslateText("Operation ended successfully"), mtInformation, mbOK, 0,
                                  fControls.window);
            if (status) status->setText(TranslateText("Operation ended successfully"));
        } else {
            ShowTranslatedMessage(failureText, mtWarning, mbOK, 0, fControls.window);
            if (status) status->setText(TranslateText("The export ended with errors"));
        }
        if (bar) bar->setValue(0);
    }
}

}  // namespace tavelo
