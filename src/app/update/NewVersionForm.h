#pragma once
#include <QDialog>
#include <QFile>

class QLabel;
class QProgressBar;
class QPushButton;
class QNetworkReply;

namespace tavelo {

// The new-version window: offers the update, downloads the installer with
// progress and Abort, checks its signature and starts it.
class TfrmNewVersion : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewVersion(QWidget* parent = nullptr);

    int Tag = 1;  // read at start-up: 0 ends the program
    QLabel* Label1 = nullptr;
    QLabel* ImageIcon = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btUpdateNow = nullptr;
    QPushButton* btCancel = nullptr;

    void FormShow();
    void btUpdateNowClick();
    void btCancelClick();
    bool Downloading() const { return fDownloading; }
    // Set by Abort; read by the progress handler.
    bool CancelRequest = false;

    // Showing fills in the texts and centres the window on the screen.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    // Downloads url into path; throws std::runtime_error with a readable reason.
    void DownloadTo(const QString& url, const QString& path);
    void ProgressHandler(QNetworkReply* reply, qint64 received);
    void FormClose();

    bool fDownloading = false;
    bool fClosed = false;
};

}  // namespace tavelo
