#pragma once
// The status line below the strip: the size of the photo on screen, the marked
// count, and the progress bar with its cancel button for long jobs.
#include <QFrame>

class QLabel;
class QProgressBar;
class QToolButton;
class QTimer;

namespace tavelo {

class TStatusBar : public QFrame {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent);

    // "Size: WxH" for a shown photo; empty text when size is empty. A photo
    // that could only partly be read is marked damaged.
    void ShowPhotoSize(const QSize& size, bool anyPhotos, bool damaged = false);
    // The name of a photo that could not be shown, and why.
    void ShowPhotoFailure(const QString& name);
    // "Marked: N from M".
    void ShowMarks(int marked, int total);
    // A message that stays for a while (a file that could not be saved or read).
    void ShowMessage(const QString& text);

    QLabel* lblImageInfo = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* lblMessage = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QToolButton* SpeedButton62 = nullptr;  // cancels the running job

private:
    QTimer* fMessageTimer = nullptr;
};

}  // namespace tavelo
