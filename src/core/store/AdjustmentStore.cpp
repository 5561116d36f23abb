#include "core/store/AdjustmentStore.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/Stream.h"
#include "core/effects/EffectsList.h"
#include "core/io/FileMD5.h"
#include "core/io/IOParams.h"

namespace tavelo {

namespace fs = std::filesystem;

TAdjustmentStore::TAdjustmentStore(std::string folder) : fFolder(std::move(folder)) {
    // A save killed half-way leaves its temporary behind: the first store of
    // a folder in this process removes those whose writer is gone.
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> g(lock);
        if (fFolder.empty() || !swept.insert(fFolder).second) return;
    }
    RemoveStaleTemporaries(fFolder);
}

std::string TAdjustmentStore::KeyOf(const std::string& photoFile) { return FileMD5Hex(photoFile); }

std::string TAdjustmentStore::ChainPath(const std::string& key) const {
    if (key.empty()) return {};
    return (fs::path(fFolder) / (key + ".ndeg")).string();
}

std::string TAdjustmentStore::RawParamsPath(const std::string& key) const {
    if (key.empty()) return {};
    return (fs::path(fFolder) / (key + ".nder")).string();
}

bool TAdjustmentStore::HasEnabledEffect(const TIEImageEffectsList* chain) {
    if (!chain || !chain->Enabled()) return false;
    auto& list = const_cast<TIEImageEffectsList&>(*chain);
    // Items() moves the current-item marker; put it back afterwards.
    const int32_t current = list.CurrentItemIndex();
    bool found = false;
    for (int32_t i = 0; i < list.Count() && !found; ++i) found = list.Items(i).Enabled;
    if (current >= 0 && current < list.Count()) list.Items(current);
    return found;
}

static void RemoveIfExists(const std::string& path) {
    std::error_code ec;
    if (!fs::remove(path, ec) && ec)
        throw std::runtime_error("Cannot delete file \"" + path + "\": " + ec.message());
}

static void EnsureFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("Cannot create folder \"" + folder + "\": " + ec.message());
}

TAdjustmentStore::SaveResult TAdjustmentStore::Save(const std::string& key, const TIEImageEffectsList* chain,
                                                    bool isRAW, bool& rawSettingsChanged,
                                                    const ParamsWriter& writeRawParams) const {
    SaveResult r;
    if (key.empty() || !chain) return r;  // no photo, or no layer to take the chain from
    const std::string chainPath = ChainPath(key), rawPath = RawParamsPath(key);
    if (HasEnabledEffect(chain)) {
        EnsureFolder(fFolder);
        chain->SaveToFile(chainPath);  // through a temporary file and a rename
        r.chainWritten = true;
    } else {
        std::error_code ec;
        if (fs::exists(chainPath, ec)) {
            RemoveIfExists(chainPath);
            r.chainDeleted = true;
        }
    }
    if (isRAW && rawSettingsChanged) {
        if (!writeRawParams) throw std::invalid_argument("No writer for the RAW parameters");
        TMemoryStream m;
        writeRawParams(m);
        EnsureFolder(fFolder);
        WriteFileAtomic(rawPath, m.Data());
        rawSettingsChanged = false;
        r.rawParamsWritten = true;
    }
    return r;
}

bool TAdjustmentStore::RestoreChain(const std::string& key, TIEImageEffectsList& chain) const {
    const std::string path = ChainPath(key);
    std::error_code ec;
    if (!path.empty() && fs::is_regular_file(path, ec)) {
        if (!chain.Enabled()) chain.SetEnabled(true);
        chain.LoadFromFile(path);
        return true;
    }
    chain.SetEnabled(false);
    return false;
}

bool TAdjustmentStore::RestoreRawParams(const std::string& key, bool isRAW,
                                        const std::function<void(const std::string&)>& readParams) const {
    if (!isRAW) return false;
    const std::string path = RawParamsPath(key);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return false;
    readParams(path);
    return true;
}

TAdjustmentStore::SaveResult TAdjustmentStore::Save(const std::string& key, const TIEImageEffectsList* chain,
                                                    bool isRAW, bool& rawSettingsChanged,
                                                    const TIOParams& params) const {
    return Save(key, chain, isRAW, rawSettingsChanged, [&params](TStream& s) { params.SaveToStream(s); });
}

bool TAdjustmentStore::RestoreRawParams(const std::string& key, bool isRAW, TIOParams& params) const {
    return RestoreRawParams(key, isRAW, [&params](const std::string& path) { params.LoadFromFile(path, true); });
}

void TAdjustmentStore::DeleteAll(const std::string& key) const {
    if (key.empty()) return;
    RemoveIfExists(ChainPath(key));
    RemoveIfExists(RawParamsPath(key));
}

}  // namespace tavelo
