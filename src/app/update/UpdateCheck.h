#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

class QNetworkReply;

namespace tavelo {

// Where updates come from and how they are checked. Read from the settings key
// ("UpdateServer", "UpdatePublicKey"), with built-in defaults; tests set it directly.
struct TUpdateConfig {
    QString BaseUrl;          // scheme and host of the vendor's server, no trailing "/"
    QByteArray PublicKey;     // raw 32-byte Ed25519 key that signs installers
    int ReadTimeoutMs = 10000;
    int MaxRedirects = 10;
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

// Asks the server for the newest version; true when the new-version window is to
// be shown (UpdateMessage and perhaps MandatoryUpdate are set then). Never throws.
bool CheckForNewVersion();

// A blocking GET that keeps the event loop running: the body, or nothing with
// error set. maxRedirects < 0 leaves the client's default redirect handling.
std::optional<QByteArray> HttpGet(const QString& url, int timeoutMs, int maxRedirects, QString* error);

}  // namespace tavelo
