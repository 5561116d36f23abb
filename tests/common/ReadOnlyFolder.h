#pragma once
// Makes a folder unwritable for the life of the object. Permission bits do not
// stop root, so as root the folder is also made immutable where the file system
// allows it; `ok` tells whether writing into it now fails.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tavelo::fixture {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder) : fFolder(folder.string()) {
        std::error_code ec;
        std::filesystem::permissions(folder, std::filesystem::perms(0555), ec);
        if (::geteuid() == 0)
            fImmutable = std::system(("chattr +i '" + fFolder + "' >/dev/null 2>&1").c_str()) == 0;
        const std::string probe = fFolder + "/.probe";
        ok = !std::ofstream(probe).is_open();
        if (!ok) std::filesystem::remove(probe, ec);
    }
    ~ReadOnlyFolder() {
        if (fImmutable) (void)std::system(("chattr -i '" + fFolder + "' >/dev/null 2>&1").c_str());
        std::error_code ec;
        std::filesystem::permissions(fFolder, std::filesystem::perms(0755), ec);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ok = false;

private:
    std::string fFolder;
    bool fImmutable = false;
};

}  // namespace tavelo::fixture
