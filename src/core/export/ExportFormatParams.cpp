/*
 * Saves and loads TIOParams as the file formatparams.dt inside the given application-data folder.
 * Loading returns false and leaves the params untouched when no regular file is there. Saving
 * creates the folder, serialises the params into memory, then hands the bytes to WriteFileAtomic.
 */
#include "core/export/ExportFormatParams.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/Stream.h"
#include "core/io/IOParams.h"

namespace tavelo {

namespace fs = std::filesystem;

std::string FormatParamsPath(const std::string& appDataFolder) {
    return (fs::path(appDataFolder) / "formatparams.dt").string();
}

bool LoadFormatParams(const std::string& appDataFolder, TIOParams& params) {
    const std::string path = FormatParamsPath(appDataFolder);
    std::error_code ec;
    // An error while checking the path is treated the same as a missing file.
    if (!fs::is_regular_file(path, ec)) return false;
    params.LoadFromFile(path, true);
    return true;
}

void SaveFormatParams(const std::string& appDataFolder, const TIOParams& params) {
    std::error_code ec;
    fs::create_directories(appDataFolder, ec);
    // create_directories sets ec only on failure, so a folder that already exists passes.
    if (ec) throw std::runtime_error("Cannot create folder \"" + appDataFolder + "\": " + ec.message());
    TMemoryStream m;
    params.SaveToStream(m);
    WriteFileAtomic(FormatParamsPath(appDataFolder), m.Data());
}

}  // namespace tavelo
