#pragma once
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>


namespace tavelo {

// Limits of one request. The read time-out restarts with every block received; the
// deadline covers the whole request, so a server that trickles bytes cannot hold
// it up; an answer larger than maxBytes is dropped as soon as that is known.
struct THttpLimits {
    int readTimeoutMs = 10000;
    int deadlineMs = 10000;
    qint64 maxBytes = 64 * 1024;
    int maxRedirects = 10;  // < 0: the client's default redirect handling
};

// One GET that never blocks: Finished comes once, from the event loop.
class THttpFetch : public QObject {
    Q_OBJECT
public:
    explicit THttpFetch(QObject* parent = nullptr);
    ~THttpFetch() override;

    void Start(const QString& url, const THttpLimits& limits);
    bool Running() const { return fReply != nullptr; }

signals:
    // ok: body is the whole answer; otherwise error says why.
    void finished(bool ok, const QByteArray& body, const QString& error);

private:
    void Fail(const QString& why);
    void Done();

    QNetworkAccessManager fManager;
    QPointer<QNetworkReply> fReply;
    QTimer fDeadline;
    THttpLimits fLimits;
    QByteArray fBody;
    QString fFailure;
};

// Waits for one fetch while the event loop runs without user input; for the
// few callers that must have the answer before they go on.
bool FetchAndWait(const QString& url, const THttpLimits& limits, QByteArray* body, QString* error);

}  // namespace tavelo
