/*
 * Runs one GET with a size cap, a read time-out and a whole-request deadline. Start builds the
 * request and wires the reply's signals; the size checks and the deadline call Fail, which keeps
 * the first reason and aborts, and the reply's finished signal ends in Done, which drops the
 * reply, collects the rest and emits finished once. FetchAndWait runs one fetch in a local event
 * loop.
 */
#include "app/update/HttpFetch.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/i18n/Translate.h"
#include "app/update/UpdateCheck.h"

namespace tavelo {

THttpFetch::THttpFetch(QObject* parent) : QObject(parent) {
    fDeadline.setSingleShot(true);
    connect(&fDeadline, &QTimer::timeout, this, [this] { Fail(QStringLiteral("The server did not answer in time.")); });
}

THttpFetch::~THttpFetch() {
    if (fReply) {
        // Disconnected first, so the finished that abort emits never reaches Done on an object
        // being destroyed.
        fReply->disconnect(this);
        fReply->abort();
        fReply->deleteLater();
    }
}

void THttpFetch::Start(const QString& url, const THttpLimits& limits) {
    fLimits = limits;
    fBody.clear();
    fFailure.clear();
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, kUpdateUserAgent);
    if (limits.maxRedirects >= 0) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(limits.maxRedirects);
    }
    if (limits.readTimeoutMs > 0) request.setTransferTimeout(limits.readTimeoutMs);
    fReply = fManager.get(request);
    // Qt's own buffer stays small too: what arrives is taken at once below.
    fReply->setReadBufferSize(64 * 1024);
    connect(fReply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!fReply) return;
        const QVariant length = fReply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length over the cap fails before any body arrives.
        if (length.isValid() && length.toLongLong() > fLimits.maxBytes) Fail(QStringLiteral("The answer is too large."));
    });
    connect(fReply, &QNetworkReply::readyRead, this, [this] {
        if (!fReply) return;
        // Reads at most one byte past the cap: with maxBytes 65536 and 65000 held it asks for 537,
        // and getting all of them makes 65537, which fails.
        fBody += fReply->read(fLimits.maxBytes + 1 - fBody.size());
        if (fBody.size() > fLimits.maxBytes) Fail(QStringLiteral("The answer is too large."));
    });
    connect(fReply, &QNetworkReply::finished, this, [this] { Done(); });
    if (limits.deadlineMs > 0) fDeadline.start(limits.deadlineMs);
}

void THttpFetch::Fail(const QString& why) {
    // After Done fReply is null, so a late deadline or size check does nothing.
    if (!fReply) return;
    if (fFailure.isEmpty()) fFailure = why;
    fReply->abort();  // emits finished, which ends the fetch
}

void THttpFetch::Done() {
    QNetworkReply* reply = fReply;
    if (!reply) return;
    // Cleared first, so Running turns false and any Fail or Done reached from here returns at
    // once.
    fReply = nullptr;
    fDeadline.stop();
    reply->disconnect(this);
    if (fFailure.isEmpty() && reply->error() != QNetworkReply::NoError) fFailure = reply->errorString();
    if (fFailure.isEmpty()) {
        fBody += reply->read(fLimits.maxBytes + 1 - fBody.size());
        if (fBody.size() > fLimits.maxBytes) fFailure = QStringLiteral("The answer is too large.");
    }
    reply->deleteLater();
    const bool ok = fFailure.isEmpty();
    emit finished(ok, ok ? fBody : QByteArray(), fFailure);
}

bool FetchAndWait(const QString& url, const THttpLimits& limits, QByteArray* body, QString* error) {
    THttpFetch fetch;
    QEventLoop loop;
    bool result = false;
    QObject::connect(&fetch, &THttpFetch::finished, &loop, [&](bool ok, const QByteArray& b, const QString& e) {
        result = ok;
        if (body) *body = b;
        if (error) *error = e;
        loop.quit();
    });
    fetch.Start(url, limits);
    // The loop is entered only while the fetch runs, since only finished quits it; user input is
    // held back meanwhile.
    if (fetch.Running()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

}  // namespace tavelo
