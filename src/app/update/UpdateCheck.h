#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

#include "app/update/HttpFetch.h"

class QNetworkReply;

namespace tavelo {

// Where updates come from and how they are checked. Read from the settings key
// ("UpdateServer", "UpdatePublicKey"), with built-in defaults; tests set it directly.
struct TUpdateConfig {
    QString BaseUrl;          // scheme and host of the vendor's server, no trailing "/"
    QByteArray PublicKey;     // raw 32-byte Ed25519 key that signs installers
    int ReadTimeoutMs = 10000;
    int MaxRedirects = 10;
    // The version line and the change list are small texts: each request ends after
    // DeadlineMs whatever the server does, and an answer larger than MaxAnswerBytes fails.
    int DeadlineMs = 10000;
    qint64 MaxAnswerBytes = 64 * 1024;
};
TUpdateConfig& UpdateConfig();
// Fills UpdateConfig() from the settings and the defaults.
void LoadUpdateConfig();

inline const QByteArray kUpdateUserAgent = QByteArrayLiteral("Mozilla/4.0 (compatible; MyApp)");
inline const QString kVersionFilePath = QStringLiteral("/download/version/tavelo-version.html");
inline const QString kChangesFilePath = QStringLiteral("/download/version/tavelo-changes.html");
inline const QString kInstallerPath = QStringLiteral("/download/tavelo.exe");
inline const QString kInstallerFileName = QStringLiteral("qzl_update.exe");

extern bool MandatoryUpdate;
extern QString UpdateMessage;

// The limits of UpdateConfig() with the given read time-out and redirects.
THttpLimits UpdateLimits(int readTimeoutMs, int maxRedirects);

// Asks the server for the newest version without blocking: the version file, then
// the change list, each within the limits of UpdateConfig(). Finished(show) comes
// once; show is true when the new-version window is to be shown (UpdateMessage and
// perhaps MandatoryUpdate are set then). Any failure is a quiet false.
class TUpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit TUpdateCheck(QObject* parent = nullptr);
    void Start();

signals:
    void finished(bool show);

private:
    void VersionArrived(bool ok, const QByteArray& body);
    void ChangesArrived(bool ok, const QByteArray& body);

    THttpFetch fFetch;
    QByteArray fVersion;
    int fStep = 0;
};

// The same check, waiting for its answer (user input is held meanwhile). Never throws.
bool CheckForNewVersion();

// A GET that waits for its answer within the configured deadline and size cap:
// the body, or nothing with error set. maxRedirects < 0 leaves the client's
// default redirect handling.
std::optional<QByteArray> HttpGet(const QString& url, int timeoutMs, int maxRedirects, QString* error);

}  // namespace tavelo
