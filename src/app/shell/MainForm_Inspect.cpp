// The Image menu's inspection windows: each is shown on the photo as the
// viewer shows it now.
#include "app/edit/ViewerPane.h"
#include "app/inspect/HistogramForm.h"
#include "app/inspect/ImageInfoForm.h"
#include "app/inspect/RGBChannelsForm.h"
#include "app/shell/MainForm.h"
#include "app/widgets/ImageView.h"

namespace tavelo {

void TMainForm::ActionGeneralEXIFIPTCInfoExecute() {
    if (!fViewer->NewImageView->HasImage() && fViewer->NewImageView->TheFileName.isEmpty()) return;
    fImageInfo->Execute(fViewer->NewImageView);
}

void TMainForm::ActionHistogramExecute() {
    if (!fViewer->NewImageView->HasImage()) return;
    TfrmHistogram::Execute(this, *fViewer->NewImageView);
}

void TMainForm::ActionShowChannelsExecute() {
    if (!fViewer->NewImageView->HasImage()) return;
    fChannels->Execute(fViewer->NewImageView);
}

}  // namespace tavelo
