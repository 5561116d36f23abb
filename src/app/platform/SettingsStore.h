#pragma once
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QSettings;

namespace tavelo {

// The per-user settings key of the program: on Linux the file
// $XDG_CONFIG_HOME/Tavelo.conf, on Windows HKCU\Software\Tavelo. Integers are
// 32-bit, texts strings. Values of the wrong type read as absent.
class TSettingsKey {
public:
    TSettingsKey();
    ~TSettingsKey();

    // Whether the key exists at all (the file or registry key is there).
    static bool Exists();
    // The file behind the key (for messages and tests).
    static QString Location();

    // Opening without creating: false when the key is missing or unreadable.
    bool OpenExisting();
    // Opening for writing, creating the key when needed.
    bool OpenForWrite();

    std::optional<int32_t> ReadInteger(const QString& name) const;
    std::optional<QString> ReadString(const QString& name) const;
    void WriteInteger(const QString& name, int32_t value);
    void WriteString(const QString& name, const QString& value);

    // Writes pending changes: the file is replaced through a temporary file and a
    // rename, so a crash leaves either the old or the new file. False on failure.
    bool Close();

private:
    std::unique_ptr<QSettings> fSettings;
};

// An integer that counts as absent when it lies outside lo..hi (or has the wrong type).
std::optional<int32_t> ReadIntegerIn(const TSettingsKey& key, const QString& name, int32_t lo, int32_t hi);

}  // namespace tavelo
