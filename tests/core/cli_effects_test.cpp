// tavelo-cli key, effect and chain: output records, exit codes, errors.
#include <gtest/gtest.h>

#include <fstream>

#include "TestUtil.h"

using namespace tavelo::test;

namespace {
// Writes the bytes through a temporary binary stream, so no newline translation happens; an open
// or write failure is not reported.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}
// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

// Each argument gives one output line of key, tab and path in argument order; a missing file gets
// an empty key and the command still exits 0.
TEST(CliEffects, Key) {
    TempDir dir;
    WriteFile(dir.file("abc.jpg"), "abc");
    WriteFile(dir.file("empty"), "");
    auto r = RunCli("key " + Q(dir.file("abc.jpg")) + " " + Q(dir.file("empty")) + " " + Q(dir.file("none")));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "900150983CD24FB0D6963F7D28E17F72\t" + dir.file("abc.jpg") + "\n" +
                         "D41D8CD98F00B204E9800998ECF8427E\t" + dir.file("empty") + "\n" + "\t" + dir.file("none") +
                         "\n");
}

// A status of 1 means a command error with an exact message; a status of 2 means the arguments
// were rejected.
TEST(CliEffects, EffectCommands) {
    struct Case {
        std::string args;
        int status;
        std::string out;
        std::string err;
    };
    // Partial records in describe, get and set are filled out to full records, as the expected
    // output shows; a comma in "12,5" is read as the decimal point 12.5.
    const Case cases[] = {
        {"effect default 14", 0, "14/1/100/100/1/18/1\n", ""},
        {"effect default 10", 0, "10/1/0/0/1/clWhite/3/0/0\n", ""},
        {"effect default 275", 0, "19/1/0/128/255/0/255/0\n", ""},
        {"effect describe 19/0/10/128/240/0/255/0 18/1/0/", 0,
         "19/0/10/128/240/0/255/0\t209130336\tAdjustLevels, In 10 128 240, Out 0 255, Channel 0\n"
         "18/1/0/\t78791199\tColor curve adjustment\n",
         ""},
        {"effect describe 19/1 23/1", 1, "19/1/0/128/255/0/255/0\t237140080\tAdjustLevels, In 0 128 255, Out 0 255, Channel 0\n",
         "Unexpected Error (#11025)\n"},
        {"effect get 10/1/0/0/1/clWhite/3/0/0 ipp_rotate_backgroundcolor", 0, "clWhite\n", ""},
        {"effect get 19/1 NOPE", 1, "", "Invalid Property\n"},
        {"effect set 19/1 LEVELS_MIDTONE abc", 0, "19/1/0/128/255/0/255/0\n", ""},
        {"effect set 14/1 RESIZE_WIDTH 12,5", 0, "14/1/12.5/50/0/1/0\n", ""},
        {"effect set 17/1/0/0/0/0/clRed CROP_BACKGROUNDCOLOR sky", 1, "", "'sky' is not a valid integer value\n"},
        // a crop text without its colour cannot be read
        {"effect describe 17/1", 1, "", "'' is not a valid integer value\n"},
        {"effect default x", 2, "", ""},
        {"effect", 2, "", ""},
        {"nosuchcommand", 2, "", ""},
    };
    for (const auto& c : cases) {
        // Adds the command line to any failure message so a failing row can be identified.
        SCOPED_TRACE(c.args);
        auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        // Only command errors have a fixed message; for rejected arguments the stderr text is only
        // required to be non-empty.
        if (c.status != 2) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_FALSE(r.err.empty());
        }
    }
}

// A chain written by make is read back by show, which lists index, record, key and description,
// one line per effect.
TEST(CliEffects, ChainMakeAndShow) {
    TempDir dir;
    const std::string path = dir.file("photo.ndeg");
    auto made = RunCli("chain make -o " + Q(path) + " 19/1/10/128/240/0/255/0 " + Q("17/0/10/20/30/40/clRed"));
    ASSERT_EQ(made.status, 0) << made.err;
    // The expected length is a fixed 23 plus 437 for each of the two effects written.
    EXPECT_EQ(ReadFile(path).size(), 23u + 2 * 437u);
    auto shown = RunCli("chain show " + Q(path));
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out,
              "0\t19/1/10/128/240/0/255/0\t" + std::to_string(209130256) +
                  "\tAdjustLevels, In 10 128 240, Out 0 255, Channel 0\n"
                  "1\t17/0/10/20/30/40/clRed\t" + std::to_string(22639284) + "\tCrop 10,20,30,40\n");

    // A damaged trailer: the effects read so far are listed, then the error.
    std::string data = ReadFile(path);
    data[data.size() - 4] = 0;
    WriteFile(path, data);
    auto damaged = RunCli("chain show " + Q(path));
    EXPECT_EQ(damaged.status, 1);
    // Output identical to the intact listing shows both effects were read before the damage was
    // detected.
    EXPECT_EQ(damaged.out, shown.out);
    EXPECT_EQ(damaged.err, "File stream is corrupt\n");

    // Bytes that are not a chain list no effects and give the same corrupt-stream error.
    WriteFile(path, "not a chain at all");
    auto garbage = RunCli("chain show " + Q(path));
    EXPECT_EQ(garbage.status, 1);
    EXPECT_EQ(garbage.out, "");
    EXPECT_EQ(garbage.err, "File stream is corrupt\n");

    auto missing = RunCli("chain show " + Q(dir.file("none.ndeg")));
    EXPECT_EQ(missing.status, 1);
    // Only the file name is required in the error for a missing file, not the full message.
    EXPECT_NE(missing.err.find("none.ndeg"), std::string::npos);
    // Make without the output option is an argument error, so it exits 2.
    EXPECT_EQ(RunCli("chain make 19/1").status, 2);
}
