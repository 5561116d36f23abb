#include "app/update/UpdateCheck.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/i18n/Translate.h"
#include "app/platform/SettingsStore.h"
#include "core/update/Signature.h"
#include "core/update/VersionInfo.h"

namespace tavelo {

bool MandatoryUpdate = false;
QString UpdateMessage;

// The vendor's signing key for installers (Ed25519, base64 of the raw 32 bytes).
static const char kDefaultPublicKey[] = "e8a1W1rRy6I1S3RUa+LwcdbflTE/Uq8mK6cCb0pPSm8=";
static const char kDefaultUpdateServer[] = "https://www.tavelo.app";

TUpdateConfig& UpdateConfig() {
    static TUpdateConfig config;
    return config;
}

void LoadUpdateConfig() {
    TUpdateConfig& c = UpdateConfig();
    c.BaseUrl = QString::fromLatin1(kDefaultUpdateServer);
    c.PublicKey = QByteArray::fromStdString(DecodePublicKey(kDefaultPublicKey));
    TSettingsKey key;
    if (key.OpenExisting()) {
        if (auto s = key.ReadString(QStringLiteral("UpdateServer")); s && !s->trimmed().isEmpty())
            c.BaseUrl = s->trimmed();
        if (auto s = key.ReadString(QStringLiteral("UpdatePublicKey"))) {
            const std::string raw = DecodePublicKey(s->trimmed().toStdString());
            if (!raw.empty()) c.PublicKey = QByteArray::fromStdString(raw);
        }
    }
    while (c.BaseUrl.endsWith('/')) c.BaseUrl.chop(1);
}

std::optional<QByteArray> HttpGet(const QString& url, int timeoutMs, int maxRedirects, QString* error) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, kUpdateUserAgent);
    if (maxRedirects >= 0) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(maxRedirects);
    }
    if (timeoutMs > 0) request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::optional<QByteArray> result;
    if (reply->error() == QNetworkReply::NoError) result = reply->readAll();
    else if (error) *error = reply->errorString();
    reply->deleteLater();
    return result;
}

bool CheckForNewVersion() {
    try {
        const TUpdateConfig& c = UpdateConfig();
        if (c.BaseUrl.isEmpty()) return false;
        auto version = HttpGet(c.BaseUrl + kVersionFilePath, c.ReadTimeoutMs, c.MaxRedirects, nullptr);
        if (!version) return false;
        auto changes = HttpGet(c.BaseUrl + kChangesFilePath, c.ReadTimeoutMs, c.MaxRedirects, nullptr);
        if (!changes) return false;
        const std::vector<std::string> lines = SplitTextLines(version->toStdString());
        if (lines.empty()) return false;
        const auto v = ParseVersionLine(lines[0]);
        if (!v) return false;
        const QString versionText = QString::fromStdString(VersionText(v->Newest));
        QString message;
        if (v->Lowest > kProgramVersion) {
            MandatoryUpdate = true;
            message = TranslateText("This version of the software is out of date. You must download the current "
                                    "version %s to continue using the software.");
        } else if (v->Newest > kProgramVersion) {
            message = TranslateText("The new version %s is available");
        } else {
            return false;
        }
        message.replace(QStringLiteral("%s"), versionText);
        message += "\n\n" + TranslateText("What's new:") + "\n";
        for (const std::string& change : ChangeList(changes->toStdString()))
            message += QString::fromStdString(change) + "\n";
        UpdateMessage = message;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tavelo
