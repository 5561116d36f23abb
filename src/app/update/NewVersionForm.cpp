/*
 * A dialog that offers a new version and, on Update Now, downloads the installer, checks its
 * Ed25519 signature against the configured public key and opens it; any failure removes the file
 * and opens the vendor's website instead. Showing fills the texts through FormShow and centres the
 * dialog. The download runs in a nested event loop inside btUpdateNowClick; while it runs, close
 * and done only set CancelRequest, which the read handler and a 100 ms poll turn into an aborted
 * download. Tag is 1 on each show, and FormClose sets it to 0 when MandatoryUpdate is set, which
 * Update Now always does.
 */
#include "app/update/NewVersionForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/platform/Shell.h"
#include "app/update/UpdateCheck.h"
#include "app/widgets/Icons.h"
#include "core/update/Signature.h"

namespace tavelo {

namespace {

// Thrown for the dialog's own download and check failures; what() carries the text shown to the
// user.
struct TDownloadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

TfrmNewVersion::TfrmNewVersion(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewVersion"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The designed client area is 420 x 189; the layout grows it where a language's
    // texts need more room, and the window keeps the size its contents ask for.
    ImageIcon = new QLabel(this);
    ImageIcon->setObjectName(QStringLiteral("ImageUpdateIcon"));
    ImageIcon->setFixedSize(70, 75);
    ImageIcon->setAlignment(Qt::AlignCenter);
    ImageIcon->setPixmap(MakePixmap(TIconKind::Update, 56));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The fixed width makes long messages wrap and grow the label downwards.
    Label1->setFixedWidth(327);
    Label1->setMinimumHeight(115);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setTextFormat(Qt::PlainText);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    // Hidden until a download starts, without the window changing size then.
    QSizePolicy keep = ProgressBar1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ProgressBar1->setSizePolicy(keep);
    ProgressBar1->hide();
    btUpdateNow = new QPushButton(this);
    btUpdateNow->setObjectName(QStringLiteral("btUpdateNow"));
    btUpdateNow->setMinimumSize(100, 25);
    btUpdateNow->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setMinimumSize(75, 25);

    auto* message = new QHBoxLayout;
    message->setSpacing(6);
    message->addWidget(ImageIcon, 0, Qt::AlignTop);
    message->addWidget(Label1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(btUpdateNow);
    buttons->addWidget(btCancel);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 12, 7, 8);
    root->setSpacing(0);
    root->addLayout(message);
    root->addSpacing(5);
    root->addWidget(ProgressBar1);
    root->addSpacing(7);
    root->addLayout(buttons);
    // The window takes the layout's size hint and cannot be resized.
    root->setSizeConstraint(QLayout::SetFixedSize);
    connect(btUpdateNow, &QPushButton::clicked, this, [this] { btUpdateNowClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

void TfrmNewVersion::setVisible(bool visible) {
    // Only on the change from hidden to shown, so showing a visible dialog again neither refills
    // its texts nor moves it.
    if (visible && !isVisible()) {
        // Texts first, so the window takes its size from them; then centre it on the
        // screen (of the window it belongs to), not on that window.
        FormShow();
        layout()->activate();
        QScreen* screen = parentWidget() ? parentWidget()->window()->screen() : QGuiApplication::primaryScreen();
        // For example, a 430 x 200 dialog on an available area of 1920 x 1040 at the origin goes
        // to (744, 419).
        if (screen) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::setVisible(visible);
}

void TfrmNewVersion::FormShow() {
    Tag = 1;
    setWindowTitle(' ' + kAppTitle);
    btUpdateNow->setText(TranslateText("Update Now"));
    btCancel->setText(MandatoryUpdate ? TranslateText("Exit") : TranslateText("Skip"));
    Label1->setText(UpdateMessage);
}

void TfrmNewVersion::FormClose() {
    // Runs once per dialog; with MandatoryUpdate set it leaves Tag 0 for the caller.
    if (fClosed) return;
    fClosed = true;
    if (MandatoryUpdate) Tag = 0;
}

void TfrmNewVersion::closeEvent(QCloseEvent* e) {
    // Closing during a download is an Abort; the download's error path closes the window.
    if (fDownloading) {
        CancelRequest = true;
        // The window stays open; the download loop sees the request and fails.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TfrmNewVersion::done(int r) {
    if (fDownloading) {
        // Escape or a reject during a download also only asks for cancellation.
        CancelRequest = true;
        return;
    }
    FormClose();
    QDialog::done(r);
}

void TfrmNewVersion::btCancelClick() {
    // The button reads Abort only while Update Now is running, where it asks to cancel instead of
    // closing.
    if (btCancel->text() == TranslateText("Abort")) CancelRequest = true;
    else close();
}

void TfrmNewVersion::ProgressHandler(QNetworkReply* reply, qint64 received) {
    // Thrown from inside the readyRead handler, which catches it and aborts the reply.
    if (CancelRequest) throw TDownloadError(TranslateText("Download is cancelled. Please download manually.").toStdString());
    const QByteArray encoding = reply->rawHeader("Transfer-Encoding").toLower();
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // A percentage only with a known length and no chunked body: 3,000,000 of 12,000,000 bytes
    // gives 25; the product is taken in 64 bits before dividing.
    if (!encoding.contains("chunked") && length > 0) {
        ProgressBar1->setValue(static_cast<int>(received * 100 / length));
        ProgressBar1->repaint();
        // Lets clicks, such as Abort, be handled between blocks.
        QCoreApplication::processEvents();
    }
}

void TfrmNewVersion::DownloadTo(const QString& url, const QString& path) {
    QFile file(path);
    // Truncate replaces any earlier file at path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TDownloadError(file.errorString().toStdString());
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, kUpdateUserAgent);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QString failure;
    qint64 received = 0;
    auto fail = [&](const QString& why) {
        if (failure.isEmpty()) failure = why;
        // Only the first reason is kept; abort makes the reply emit finished, which ends the loop.
        reply->abort();
    };
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (file.write(chunk) != chunk.size()) return fail(file.errorString());
        try {
            ProgressHandler(reply, received);
        } catch (const std::exception& e) {
            fail(QString::fromStdString(e.what()));
        }
    });
    // Abort must work even while no data arrives.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (CancelRequest) fail(TranslateText("Download is cancelled. Please download manually."));
    });
    poll.start(100);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply already finished would never deliver the quit, so the loop is skipped.
    if (!reply->isFinished()) loop.exec();
    poll.stop();
    // A reason set by fail wins over the abort's own error.
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError) failure = reply->errorString();
    if (failure.isEmpty()) {
        const QByteArray rest = reply->readAll();
        if (file.write(rest) != rest.size()) failure = file.errorString();
    }
    reply->deleteLater();
    // Closed before any throw so the caller can remove the file.
    file.close();
    if (!failure.isEmpty()) throw TDownloadError(failure.toStdString());
}

void TfrmNewVersion::btUpdateNowClick() {
    // From here any close ends with Tag 0 through FormClose, whether the update succeeds or fails.
    MandatoryUpdate = true;
    CancelRequest = false;
    btCancel->setText(TranslateText("Abort"));
    btUpdateNow->setEnabled(false);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    ProgressBar1->repaint();
    QCoreApplication::processEvents();

    const QString path = PathCombine(TemporaryLocation(), kInstallerFileName);
    const TUpdateConfig& config = UpdateConfig();
    // From here to either branch's reset, close and done only request cancellation.
    fDownloading = true;
    try {
        DownloadTo(config.BaseUrl + kInstallerPath, path);
        if (!QFileInfo::exists(path)) throw TDownloadError(TranslateText("Cannot find downloaded file.").toStdString());
        // Only an installer signed by the vendor's key is ever started.
        QString sigError;
        auto signature = HttpGet(config.BaseUrl + kInstallerPath + ".sig", config.ReadTimeoutMs, config.MaxRedirects,
                                 &sigError);
        if (!signature)
            throw TDownloadError(
                (TranslateText("The installer's signature could not be downloaded.") + "\n" + sigError).toStdString());
        QFile installer(path);
        if (!installer.open(QIODevice::ReadOnly)) throw TDownloadError(installer.errorString().toStdString());
        const QByteArray bytes = installer.readAll();
        installer.close();
        const std::string sig = DecodeSignatureFile(signature->toStdString());
        // An empty decoded signature counts as invalid without verifying.
        if (sig.empty() || !VerifyEd25519(bytes.toStdString(), sig, config.PublicKey.toStdString()))
            throw TDownloadError(TranslateText("The installer's signature is not valid.").toStdString());
        ShellOpenFile(path);
        fDownloading = false;
    } catch (const std::exception& e) {
        // Cleared before close below, which would otherwise only set CancelRequest.
        fDownloading = false;
        // Never leave an unverified installer behind.
        QFile::remove(path);
        QMessageBox::critical(this, kAppTitle,
                              TranslateText("Failed to download update. Please download manually on website.") +
                                  "\n\n" + QString::fromStdString(e.what()));
        ShellOpenUrl(VendorWebsite());
    }
    close();
}

}  // namespace tavelo
