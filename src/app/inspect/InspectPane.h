#pragma once
// The Image menu's inspection windows (information, histogram, channels),
// each shown on the photo as the viewer shows it now.
#include <QObject>

class QWidget;

namespace tavelo {

class TFormImageInfo;
class TFormRGBChannels;
class TImageEnView;

class TInspectPane : public QObject {
    Q_OBJECT
public:
    TInspectPane(TImageEnView* viewer, QWidget* window);

    TFormImageInfo* ImageInfo() const { return fImageInfo; }
    TFormRGBChannels* Channels() const { return fChannels; }

    void ActionGeneralEXIFIPTCInfoExecute();
    void ActionHistogramExecute();
    void ActionShowChannelsExecute();

private:
    TImageEnView* fViewer;
    QWidget* fWindow;
    // Made once and kept; the histogram window is made anew for each showing.
    TFormImageInfo* fImageInfo;
    TFormRGBChannels* fChannels;
};

}  // namespace tavelo
