// Every test runs with HOME and the XDG folders inside a fresh temporary
// folder, so no test ever reads or writes a real user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "tavelo-test-XXXXXX").string();
    if (char* dir = ::mkdtemp(tmpl.data())) {
        const fs::path home(dir);
        for (const char* sub : {".config", ".local/share", ".cache", "Documents", "Pictures"})
            fs::create_directories(home / sub);
        ::setenv("HOME", dir, 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir, 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
