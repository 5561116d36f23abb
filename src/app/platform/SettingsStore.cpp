/*
 * Wraps QSettings for the program's per-user store, opened in native format under user scope, with
 * the application title as the organisation and an empty application name. Every open builds a
 * fresh QSettings through MakeSettings. Reads and writes go through the held object; with none
 * open, writes do nothing and reads are absent. Close syncs, reports the status and drops the
 * object. Exists and OpenExisting look for the store without creating it.
 */
#include "app/platform/SettingsStore.h"

#include <QFileInfo>
#include <QSettings>

#include "app/platform/KnownFolders.h"

namespace tavelo {

static std::unique_ptr<QSettings> MakeSettings() {
    auto s = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kAppTitle, QString());
    // Only the user's own key counts; system-wide defaults would fake a "second run".
    s->setFallbacksEnabled(false);
    // QSettings writes through QSaveFile (temporary file + rename); never fall back to
    // rewriting the file in place.
    s->setAtomicSyncRequired(true);
    return s;
}

TSettingsKey::TSettingsKey() = default;
TSettingsKey::~TSettingsKey() = default;

// Builds a throwaway QSettings only to ask it for its file name.
QString TSettingsKey::Location() { return MakeSettings()->fileName(); }

bool TSettingsKey::Exists() {
#ifdef Q_OS_WIN
    // On Windows the store is a registry key, so it is looked for among the children of
    // HKCU\Software, ignoring case.
    QSettings root(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat);
    return root.childGroups().contains(kAppTitle, Qt::CaseInsensitive);
#else
    return QFileInfo::exists(Location());
#endif
}

bool TSettingsKey::OpenExisting() {
    if (!Exists()) return false;
#ifndef Q_OS_WIN
    QFileInfo info(Location());
    // A path that is a directory, or that can't be read, counts as missing.
    if (!info.isFile() || !info.isReadable()) return false;
#endif
    fSettings = MakeSettings();
    // A store that QSettings reports an error on is dropped, which leaves the key closed.
    if (fSettings->status() != QSettings::NoError) {
        fSettings.reset();
        return false;
    }
    return true;
}

bool TSettingsKey::OpenForWrite() {
    fSettings = MakeSettings();
    // Success is QSettings' own writability check, and the object stays open even when it returns
    // false.
    return fSettings->isWritable();
}

std::optional<int32_t> TSettingsKey::ReadInteger(const QString& name) const {
    if (!fSettings || !fSettings->contains(name)) return std::nullopt;
    const QVariant v = fSettings->value(name);
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            // Any value that fits 32 bits, signed or unsigned, is taken and reinterpreted:
            // 4294967295 reads as -1, and 3000000000 reads as -1294967296.
            if (!ok || n < INT32_MIN || n > UINT32_MAX) return std::nullopt;
            return static_cast<int32_t>(static_cast<uint32_t>(n));
        }
        case QMetaType::QString: {
            // The Linux file stores integers as their decimal text.
            bool ok = false;
            const QString text = v.toString();
            const int n = text.toInt(&ok, 10);
            // Text with surrounding spaces, such as " 12", reads as absent.
            if (!ok || text.trimmed() != text) return std::nullopt;
            return n;
        }
        default: return std::nullopt;
    }
}

std::optional<QString> TSettingsKey::ReadString(const QString& name) const {
    if (!fSettings || !fSettings->contains(name)) return std::nullopt;
    const QVariant v = fSettings->value(name);
    // Only a value that QSettings hands back as a string is returned.
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

void TSettingsKey::WriteInteger(const QString& name, int32_t value) {
    if (fSettings) fSettings->setValue(name, value);
}

void TSettingsKey::WriteString(const QString& name, const QString& value) {
    if (fSettings) fSettings->setValue(name, value);
}

bool TSettingsKey::Close() {
    if (!fSettings) return false;
    fSettings->sync();
    // The status is taken after sync, so a failed write reports false; the object is dropped
    // either way.
    const bool ok = fSettings->status() == QSettings::NoError;
    fSettings.reset();
    return ok;
}

std::optional<int32_t> ReadIntegerIn(const TSettingsKey& key, const QString& name, int32_t lo, int32_t hi) {
    auto v = key.ReadInteger(name);
    // Both bounds are inclusive, and an absent value stays absent.
    if (v && (*v < lo || *v > hi)) return std::nullopt;
    return v;
}

}  // namespace tavelo
