/*
 * Routes the Image menu's three inspection commands to their windows after checking the viewer.
 * The information and channels windows are made once here, with window as parent, and re-used; the
 * histogram window is made per call.
 */
#include "app/inspect/InspectPane.h"

#include "app/inspect/HistogramForm.h"
#include "app/inspect/ImageInfoForm.h"
#include "app/inspect/RGBChannelsForm.h"
#include "app/widgets/ImageView.h"

namespace tavelo {

TInspectPane::TInspectPane(TImageEnView* viewer, QWidget* window)
    : QObject(window),
      fViewer(viewer),
      fWindow(window),
      fImageInfo(new TFormImageInfo(window)),
      fChannels(new TFormRGBChannels(window)) {}

void TInspectPane::ActionGeneralEXIFIPTCInfoExecute() {
    // Information opens when the viewer has an image or at least a file name; histogram and
    // channels need an image.
    if (!fViewer->HasImage() && fViewer->TheFileName.isEmpty()) return;
    fImageInfo->Execute(fViewer);
}

void TInspectPane::ActionHistogramExecute() {
    if (!fViewer->HasImage()) return;
    TfrmHistogram::Execute(fWindow, *fViewer);
}

void TInspectPane::ActionShowChannelsExecute() {
    if (!fViewer->HasImage()) return;
    fChannels->Execute(fViewer);
}

}  // namespace tavelo
