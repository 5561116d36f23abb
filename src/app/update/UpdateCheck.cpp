/*
 * Checks the vendor's server for a newer program version in two chained downloads, the version
 * file and then the change list, and builds the text of the new-version window. LoadUpdateConfig
 * fills the shared configuration first. TUpdateCheck then runs its two steps on one reused fetcher
 * and leaves its result in the globals MandatoryUpdate and UpdateMessage, which the window reads
 * after finished(true). CheckForNewVersion runs the same check inside a local event loop for
 * callers that must wait for the answer.
 */
#include "app/update/UpdateCheck.h"

#include <QEventLoop>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/i18n/Translate.h"
#include "app/platform/SettingsStore.h"
#include "core/update/Signature.h"
#include "core/update/VersionInfo.h"

namespace tavelo {

// Set in EvaluateAnswers, and only ever to true, when the server's lowest accepted version is
// above this program's.
bool MandatoryUpdate = false;
QString UpdateMessage;

// The vendor's signing key for installers (Ed25519, base64 of the raw 32 bytes).
static const char kDefaultPublicKey[] = "e8a1W1rRy6I1S3RUa+LwcdbflTE/Uq8mK6cCb0pPSm8=";
static const char kDefaultUpdateServer[] = "https://www.tavelo.app";

// A function-local static, so the configuration exists on first use and every caller shares the
// same object.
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

// THttpLimits is filled by position: read time-out, the configured overall deadline, the answer
// size cap, then the redirect count.
THttpLimits UpdateLimits(int readTimeoutMs, int maxRedirects) {
    const TUpdateConfig& c = UpdateConfig();
    return THttpLimits{readTimeoutMs, c.DeadlineMs, c.MaxAnswerBytes, maxRedirects};
}

std::optional<QByteArray> HttpGet(const QString& url, int timeoutMs, int maxRedirects, QString* error) {
    QByteArray body;
    if (!FetchAndWait(url, UpdateLimits(timeoutMs, maxRedirects), &body, error)) return std::nullopt;
    return body;
}

namespace {

// Turns the two answers into the window's message; false when nothing is to be shown.
bool EvaluateAnswers(const QByteArray& version, const QByteArray& changes) {
    // Only the first line of the version answer counts; an empty answer or an unparsable line
    // means nothing is shown.
    const std::vector<std::string> lines = SplitTextLines(version.toStdString());
    if (lines.empty()) return false;
    const auto v = ParseVersionLine(lines[0]);
    if (!v) return false;
    const QString versionText = QString::fromStdString(VersionText(v->Newest));
    QString message;
    // Lowest is tested before Newest, so an out-of-date program gets the mandatory text even when
    // Newest is also above it.
    if (v->Lowest > kProgramVersion) {
        MandatoryUpdate = true;
        message = TranslateText("This version of the software is out of date. You must download the current "
                                "version %s to continue using the software.");
    } else if (v->Newest > kProgramVersion) {
        message = TranslateText("The new version %s is available");
    } else {
        return false;
    }
    // Every "%s" in the translated text becomes the newest version's text; the change list then
    // follows, one entry per line.
    message.replace(QStringLiteral("%s"), versionText);
    message += "\n\n" + TranslateText("What's new:") + "\n";
    for (const std::string& change : ChangeList(changes.toStdString()))
        message += QString::fromStdString(change) + "\n";
    UpdateMessage = message;
    return true;
}

}  // namespace

TUpdateCheck::TUpdateCheck(QObject* parent) : QObject(parent) {
    // One fetcher serves both requests. fStep says which answer has arrived (1 is the version, 2
    // the change list); an answer arriving at step 0 is dropped, and the error text is not used.
    connect(&fFetch, &THttpFetch::finished, this, [this](bool ok, const QByteArray& body, const QString&) {
        if (fStep == 1) VersionArrived(ok, body);
        else if (fStep == 2) ChangesArrived(ok, body);
    });
}

void TUpdateCheck::Start() {
    const TUpdateConfig& c = UpdateConfig();
    if (c.BaseUrl.isEmpty()) {
        // Still from the event loop, as callers expect.
        QTimer::singleShot(0, this, [this] { emit finished(false); });
        return;
    }
    fStep = 1;
    fFetch.Start(c.BaseUrl + kVersionFilePath, UpdateLimits(c.ReadTimeoutMs, c.MaxRedirects));
}

void TUpdateCheck::VersionArrived(bool ok, const QByteArray& body) {
    if (!ok) {
        // Back to idle; a failed version request ends the check without asking for the change
        // list.
        fStep = 0;
        emit finished(false);
        return;
    }
    // Kept until the change list arrives, because EvaluateAnswers needs both answers together.
    fVersion = body;
    fStep = 2;
    const TUpdateConfig& c = UpdateConfig();
    fFetch.Start(c.BaseUrl + kChangesFilePath, UpdateLimits(c.ReadTimeoutMs, c.MaxRedirects));
}

void TUpdateCheck::ChangesArrived(bool ok, const QByteArray& body) {
    // Idle again before anything else, so any later finished from the fetcher is ignored.
    fStep = 0;
    bool show = false;
    try {
        // A failed change list shows nothing even when the version is newer, and anything
        // EvaluateAnswers throws counts as nothing to show.
        show = ok && EvaluateAnswers(fVersion, body);
    } catch (...) {
        show = false;
    }
    emit finished(show);
}

bool CheckForNewVersion() {
    try {
        TUpdateCheck check;
        QEventLoop loop;
        bool show = false;
        QObject::connect(&check, &TUpdateCheck::finished, &loop, [&](bool s) {
            show = s;
            loop.quit();
        });
        // finished must arrive only after exec has started, because a quit before exec would leave
        // the loop running. For that reason Start never emits it directly: even the empty-server
        // case goes through a zero timer.
        check.Start();
        // User input events wait in the queue while this loop runs and are delivered after the
        // check ends.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        return show;
    } catch (...) {
        return false;
    }
}

}  // namespace tavelo
