// Files that are not what they claim: special files given as photos, damaged
// data, small files that lie about their size, and bombs, through the loader
// and through tavelo-cli info and apply.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "TestUtil.h"
#include "core/base/Bitmap.h"
#include "core/base/Rounding.h"
#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"
#include "core/io/Thumbnail.h"

using namespace tavelo;
using tavelo::test::Q;
using tavelo::test::RunCli;
using tavelo::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A photo-like test card: gradients and noise, so that JPEG data fills the scan.
void WriteCard(const std::string& path, int w, int h) {
    TIEBitmap b(w, h);
    unsigned s = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            b.Pixel(x, y) = CreateRGB(uint8_t(x * 255 / w), uint8_t(s >> 24), uint8_t(y * 255 / h));
        }
    TIEImageIO io;
    io.SaveToFile(path, b);
}

// The largest resident size of the children this test process has waited for, in MB.
double ChildPeakMB() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void PutBE16(std::string& s, size_t at, int v) {
    s[at] = char(v >> 8);
    s[at + 1] = char(v & 255);
}

}  // namespace

// A FIFO, a socket, a device and a folder are refused at once by every command
// that reads a photo or a stored file (each would block or fail in open).
TEST(HostileInput, SpecialFilesAreRefusedWithoutBlocking) {
    TempDir dir;
    const std::string fifo = dir.file("photo.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sock = dir.file("sock.png");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_directory(dir.file("folder.jpg"));

    for (const std::string& f : {fifo, sock, std::string("/dev/zero"), dir.file("folder.jpg")}) {
        SCOPED_TRACE(f);
        const auto start = std::chrono::steady_clock::now();
        auto r = RunCli("info " + Q(f));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(Q(f).substr(1, f.size())), std::string::npos) << r.err;
        EXPECT_EQ(RunCli("apply " + Q(f) + " " + Q(dir.file("out.png"))).status, 1);
        EXPECT_EQ(RunCli("chain show " + Q(f)).status, 1);
        EXPECT_EQ(RunCli("params show " + Q(f)).status, 1);
        r = RunCli("key " + Q(f));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, 1), "\t") << "no key for a file that is not a regular file";
        r = RunCli("export --adjustments " + Q(dir.file("NDE")) + " --format png -o " + Q(dir.file("out")) + " " +
                   Q(f));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("0 written, 0 skipped, 1 failed"), std::string::npos) << r.out << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    ::close(fd);
    EXPECT_FALSE(fs::exists(dir.file("out.png")));
}

// Data that ends early is refused for the command line and the export; a
// viewer that asks for it gets the rows that could be read and a flag.
TEST(HostileInput, DamagedJpegIsRefusedUnlessDamageIsAccepted) {
    TempDir dir;
    WriteCard(dir.file("card.jpg"), 256, 192);
    const std::string whole = ReadAll(dir.file("card.jpg"));
    const size_t sos = whole.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    // Half the scan closed by EOI, and half the scan without any end.
    WriteAll(dir.file("eoi.jpg"), whole.substr(0, sos + (whole.size() - sos) / 2) + "\xFF\xD9");
    WriteAll(dir.file("cut.jpg"), whole.substr(0, sos + (whole.size() - sos) / 2));
    // A PNG cut in its image data.
    WriteCard(dir.file("card.png"), 256, 192);
    const std::string png = ReadAll(dir.file("card.png"));
    WriteAll(dir.file("cut.png"), png.substr(0, png.size() / 2));

    for (const char* name : {"eoi.jpg", "cut.jpg", "cut.png"}) {
        SCOPED_TRACE(name);
        const std::string f = dir.file(name);
        auto r = RunCli("info " + Q(f));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("the file is damaged or truncated"), std::string::npos) << r.err;
        r = RunCli("apply " + Q(f) + " " + Q(dir.file("out.png")));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("the file is damaged or truncated"), std::string::npos) << r.err;
        r = RunCli("export --adjustments " + Q(dir.file("NDE")) + " --format png -o " + Q(dir.file("out")) + " " +
                   Q(f));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("the file is damaged or truncated"), std::string::npos) << r.err;

        if (std::string(name) == "cut.png") continue;  // the tolerant reading is JPEG's
        TIEImageIO tolerant;
        tolerant.AcceptDamaged = true;
        TIEBitmap b;
        tolerant.LoadFromFile(f, b);
        EXPECT_TRUE(tolerant.Damaged);
        EXPECT_EQ(b.Width(), 256);
        EXPECT_EQ(b.Height(), 192);
    }
    EXPECT_FALSE(fs::exists(dir.file("out.png")));
    // An empty embedded preview (as a RAW file may hold) is an error, not a jump into nowhere.
    TIEBitmap none;
    TIOParams p;
    EXPECT_THROW(codec::ReadJpegMemory(std::string(), none, p), EIEException);
    TIEImageIO tolerant;
    tolerant.AcceptDamaged = true;
    TIEBitmap b;
    tolerant.LoadFromFile(dir.file("card.jpg"), b);
    EXPECT_FALSE(tolerant.Damaged);
}

// Small files whose headers promise huge images are refused by info and
// apply without allocating the promised bitmap.
TEST(HostileInput, LyingHeadersAreRefusedCheaply) {
    TempDir dir;
    // JPEG, baseline and progressive: a 16 x 16 grey image whose frame header says 18000 x 18000.
    for (const bool progressive : {false, true}) {
        TIEBitmap b(16, 16);
        b.Fill(CreateRGB(128, 128, 128));
        TIEImageIO io;
        io.Params.JPEG_Quality = 50;
        io.Params.JPEG_Progressive = progressive;
        io.SaveToFile(dir.file("j.jpg"), b);
        std::string j = ReadAll(dir.file("j.jpg"));
        const size_t sof = j.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
        ASSERT_NE(sof, std::string::npos);
        PutBE16(j, sof + 5, 18000);
        PutBE16(j, sof + 7, 18000);
        WriteAll(dir.file(progressive ? "lie-progressive.jpg" : "lie.jpg"), j);
    }
    // PNG: a 20000 x 20000 header and a few bytes of image data.
    {
        TIEBitmap b(8, 8);
        b.Fill(CreateRGB(1, 2, 3));
        TIEImageIO io;
        io.SaveToFile(dir.file("p.png"), b);
        std::string p = ReadAll(dir.file("p.png"));
        // IHDR width and height (the CRC no longer matches, as in a hand-made lie).
        PutBE16(p, 16, 0); PutBE16(p, 18, 20000);
        PutBE16(p, 20, 0); PutBE16(p, 22, 20000);
        WriteAll(dir.file("lie.png"), p);
    }
    // PPM: a 20000 x 20000 header and 12 bytes.
    WriteAll(dir.file("lie.ppm"), "P6\n20000 20000\n255\n" + std::string(12, '\x7F'));
    // GIF: a 65535 x 65535 screen with a frame of the same size and no data.
    WriteAll(dir.file("lie.gif"),
             std::string("GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00", 13) + std::string("\x2C\0\0\0\0\xFF\xFF\xFF\xFF\0\x02\x01\x00\x3B", 15));
    // TIFF: one strip of 8 bytes said to be 60000 x 60000 RGB.
    {
        std::string t("II*\0\x08\0\0\0", 8);
        auto entry = [&](int tag, int type, uint32_t count, uint32_t value) {
            t += char(tag & 255); t += char(tag >> 8); t += char(type); t += '\0';
            for (int i = 0; i < 4; ++i) t += char((count >> (8 * i)) & 255);
            for (int i = 0; i < 4; ++i) t += char((value >> (8 * i)) & 255);
        };
        t += std::string("\x08\0", 2);
        entry(256, 4, 1, 60000);
        entry(257, 4, 1, 60000);
        entry(258, 3, 1, 8);
        entry(262, 3, 1, 2);
        entry(273, 4, 1, 8 + 2 + 8 * 12 + 4);
        entry(277, 3, 1, 3);
        entry(278, 4, 1, 60000);
        entry(279, 4, 1, 8);
        t += std::string(4, '\0');
        t += std::string(8, '\x40');
        WriteAll(dir.file("lie.tif"), t);
    }
    for (const char* name : {"lie.jpg", "lie-progressive.jpg", "lie.png", "lie.ppm", "lie.gif", "lie.tif"}) {
        SCOPED_TRACE(name);
        const std::string f = dir.file(name);
        EXPECT_LT(fs::file_size(f), 1000u);
        auto r = RunCli("info " + Q(f));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_FALSE(r.err.empty());
        r = RunCli("apply " + Q(f) + " " + Q(dir.file("out.png")));
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(dir.file("out.png")));
    }
    EXPECT_LT(ChildPeakMB(), 200.0) << "a lie was allocated";
}

// An effect that asks for more than the loading limit is refused before it allocates.
TEST(HostileInput, EffectBeyondTheLimitIsRefusedBeforeAllocating) {
    TempDir dir;
    WriteCard(dir.file("small.png"), 40, 30);
    const auto start = std::chrono::steady_clock::now();
    auto r = RunCli("apply --effect 14/1/23000/23000/0/18/0 " + Q(dir.file("small.png")) + " " + Q(dir.file("o.png")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_LT(ChildPeakMB(), 200.0);
    // Just inside the limit is still a size an effect may ask for.
    r = RunCli("apply --effect 14/1/1000/700/0/18/0 " + Q(dir.file("small.png")) + " " + Q(dir.file("o.png")));
    EXPECT_EQ(r.status, 0) << r.err;
}

// A valid bomb (a few hundred KB of PNG for 18000 x 18000 pixels) decodes
// with one bitmap's memory: within 1.35 x the bitmap plus 150 MB.
TEST(HostileInput, PngBombDecodesStraightIntoTheBitmap) {
    TempDir dir;
    const std::string bomb = dir.file("bomb.png");
    {
        // Rows written one at a time through the PNG writer would need the
        // whole bitmap here too; vips makes the file from a constant image.
        const std::string cmd = "vips black " + Q(bomb) + " 18000 18000 --bands 3 >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "vips tool not available";
    }
    EXPECT_LT(fs::file_size(bomb), 2u << 20);
    auto r = RunCli("info " + Q(bomb));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("18000"), std::string::npos);
    const double bitmapMB = 18000.0 * 18000.0 * 3 / (1 << 20);
    EXPECT_LT(ChildPeakMB(), 1.35 * bitmapMB + 150) << "bitmap " << bitmapMB << " MB";
}

// The peak resident memory (MB) of one command-line run, and its exit status.
std::pair<double, int> CliPeakMB(const std::string& args) {
    const std::string cmd = "exec " + std::string(TAVELO_CLI) + " " + args + " >/dev/null 2>&1";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage u{};
    if (pid < 0 || ::wait4(pid, &status, 0, &u) != pid) return {0.0, -1};
    return {double(u.ru_maxrss) / 1024.0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A run-length Targa of 65535 x 4096 pixels of 32 bits in 10 MB decodes
// straight into the bitmap (no whole-image buffer of the file's pixels
// beside it), and the PNG writer reads the bitmap strip by strip: info,
// apply and export each stay within 1.35 x the bitmap plus 150 MB.
TEST(HostileInput, RunLengthTargaBombStaysWithinOneBitmap) {
    TempDir dir;
    const std::string bomb = dir.file("bomb.tga");
    {
        const int w = 65535, h = 4096;
        std::string head(18, '\0');
        head[2] = 10;  // run-length true colour
        head[12] = char(w & 255), head[13] = char(w >> 8), head[14] = char(h & 255), head[15] = char(h >> 8);
        head[16] = 32, head[17] = 8 | 0x20;  // 8 alpha bits, rows from the top
        std::ofstream f(bomb, std::ios::binary);
        f << head;
        const char run[5] = {char(0x80 | 127), 10, 20, 30, char(200)};  // 128 pixels, half transparent
        int64_t left = int64_t(w) * h;
        for (; left >= 128; left -= 128) f.write(run, 5);
        const char last[5] = {char(0x80 | (left - 1)), 10, 20, 30, char(200)};
        if (left > 0) f.write(last, 5);
    }
    EXPECT_LT(fs::file_size(bomb), 11u << 20);
    // The bitmap: three bytes a pixel and the alpha plane.
    const double bitmapMB = 65535.0 * 4096.0 * 4 / (1 << 20);
    const std::string out = dir.file("out");
    fs::create_directory(out);
    const struct {
        const char* what;
        std::string args;
    } kRuns[] = {
        {"info", "info " + Q(bomb)},
        {"apply", "apply " + Q(bomb) + " " + Q(dir.file("o.png"))},
        {"export", "export --adjustments " + Q(dir.file("adj")) + " --format png -o " + Q(out) + " " + Q(bomb)},
    };
    for (const auto& run : kRuns) {
        const auto [peak, status] = CliPeakMB(run.args);
        EXPECT_EQ(status, 0) << run.what;
        EXPECT_LT(peak, 1.35 * bitmapMB + 150) << run.what << ": bitmap " << bitmapMB << " MB";
    }
    // What was written is the picture: one colour, its alpha kept.
    TIEImageIO io;
    TIEBitmap back;
    io.LoadFromFile(dir.file("o.png"), back);
    ASSERT_EQ(back.Width(), 65535);
    ASSERT_EQ(back.Height(), 4096);
    ASSERT_TRUE(back.HasAlpha());
    for (const auto [x, y] : {std::pair{0, 0}, std::pair{65534, 4095}, std::pair{31000, 2000}}) {
        EXPECT_EQ(back.Pixel(x, y), (TRGB{10, 20, 30})) << x << "," << y;
        EXPECT_EQ(back.AlphaRow(y)[x], 200) << x << "," << y;
    }
}

// Sizes the program chooses itself round halves to even, like Round.
TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const struct {
        double v;
        int64_t want;
    } kCases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}};
    for (const auto& c : kCases) {
        EXPECT_EQ(Round(c.v), c.want) << c.v;
        EXPECT_EQ(Round32(c.v), int32_t(c.want)) << c.v;
    }
    // A 4 x 5 photo in a 2 x 3 box: height 2.5 becomes 2 (halves away from zero gave 3).
    TempDir dir;
    WriteCard(dir.file("t.png"), 4, 5);
    TIEBitmap thumb;
    LoadThumbnail(dir.file("t.png"), 2, 3, thumb);
    EXPECT_EQ(thumb.Width(), 2);
    EXPECT_EQ(thumb.Height(), 2);
    WriteCard(dir.file("u.png"), 4, 7);  // 3.5 becomes 4
    LoadThumbnail(dir.file("u.png"), 2, 4, thumb);
    EXPECT_EQ(thumb.Height(), 4);
}
