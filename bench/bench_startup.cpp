// Start-up time of the window program: from starting the process to the main
// window shown on screen (no network: the update server refuses at once).
// Runs on $DISPLAY, else on an Xvfb server of its own, else offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

std::string gProgram;
std::string gHome;
std::string gDisplay;
pid_t gXvfb = -1;

std::string ProgramBeside() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "tavelo").string();
}

// Starts an Xvfb server on a free display number of its own (other programs on
// the machine may run theirs on the low numbers); "" when there is no Xvfb.
std::string StartXvfb() {
    for (int n = 140 + getpid() % 40; n < 200; ++n) {
        if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
        const std::string display = ":" + std::to_string(n);
        std::vector<std::string> args = {"Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&gXvfb, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return {};
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(gXvfb, nullptr, WNOHANG) == gXvfb) break;  // it gave up: try the next number
            if (fs::exists(socket)) return display;
            usleep(50000);
        }
        kill(gXvfb, SIGTERM);
        waitpid(gXvfb, nullptr, 0);
        gXvfb = -1;
    }
    return {};
}

void Setup() {
    gProgram = ProgramBeside();
    char tmpl[] = "/tmp/tavelo-bench-XXXXXX";
    gHome = mkdtemp(tmpl);
    fs::create_directories(gHome + "/.config");
    // The update server refuses at once, as a machine without network does.
    std::ofstream(gHome + "/.config/Tavelo.conf") << "[General]\nUpdateServer=http://127.0.0.1:1\nwindow_m=0\n";
    if (const char* d = std::getenv("DISPLAY"); d && *d) gDisplay = d;
    else gDisplay = StartXvfb();
}

void Teardown() {
    if (gXvfb > 0) {
        kill(gXvfb, SIGTERM);
        waitpid(gXvfb, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(gHome, ec);
}

// Runs the program once; returns seconds until it reported its window shown, or -1.
// cpuSeconds receives the processor time the whole run used (user + system), which
// depends far less on other load of the machine than the wall time.
double RunOnce(bool updateCheck, double* cpuSeconds = nullptr) {
    int out[2];
    if (pipe(out) != 0) return -1;
    std::vector<std::string> env = {"HOME=" + gHome, "XDG_CONFIG_HOME=" + gHome + "/.config",
                                    "XDG_DATA_HOME=" + gHome + "/.local/share", "XDG_RUNTIME_DIR=" + gHome,
                                    "TMPDIR=" + gHome, "PATH=/usr/bin:/bin"};
    if (gDisplay.empty()) env.push_back("QT_QPA_PLATFORM=offscreen");
    else env.push_back("DISPLAY=" + gDisplay), env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<std::string> args = {gProgram, "--quit-when-shown"};
    if (!updateCheck) args.push_back("--no-update-check");
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The program's messages go to a file in the temporary home, shown when a run fails.
    const std::string errFile = gHome + "/stderr.txt";
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int rc = posix_spawn(&pid, gProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", gProgram.c_str(), std::strerror(rc));
        close(out[0]);
        return -1;
    }
    std::string text;
    char buf[256];
    double shown = -1;
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) {
        text.append(buf, n);
        if (shown < 0 && text.find('\n') != std::string::npos)
            shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    close(out[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (cpuSeconds)
        *cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.rfind("shown after", 0) != 0) {
        std::ifstream err(errFile);
        const std::string messages((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "run failed: status %d, output \"%s\", messages \"%s\"\n", status, text.c_str(),
                     messages.c_str());
        return -1;
    }
    return shown;
}

void Startup(benchmark::State& state, bool updateCheck) {
    double cpu = 0;
    for (auto _ : state) {
        double runCpu = 0;
        const double s = RunOnce(updateCheck, &runCpu);
        cpu += runCpu;
        if (s < 0) {
            state.SkipWithError("the program did not start and show its window");
            break;
        }
        state.SetIterationTime(s);
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
    state.SetLabel(gDisplay.empty() ? "offscreen" : "X server " + gDisplay);
}

void BM_StartupToShownWindow(benchmark::State& state) { Startup(state, true); }
void BM_StartupWithoutUpdateCheck(benchmark::State& state) { Startup(state, false); }

BENCHMARK(BM_StartupToShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartupWithoutUpdateCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)
    ->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Setup();
    if (!fs::exists(gProgram)) {
        std::fprintf(stderr, "%s is missing: build the window program first\n", gProgram.c_str());
        Teardown();
        return 1;
    }
    // One untimed run first: warms the file cache and makes sure the X server answers.
    bool ready = false;
    for (int i = 0; i < 5 && !ready; ++i) {
        ready = RunOnce(false) >= 0;
        if (!ready) usleep(500000);
    }
    if (!ready) std::fprintf(stderr, "the program does not start on display '%s'\n", gDisplay.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Teardown();
    return 0;
}
