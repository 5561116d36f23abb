// The inspection tools' kernels: histogram counts, channel images, the
// distinct-colour count and the JPEG quality estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <set>

#include "TestUtil.h"
#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"
#include "core/effects/ValueText.h"
#include "core/i18n/LibraryMessages.h"
#include "core/io/ImageIO.h"
#include "core/io/ImageInfo.h"
#include "core/processing/Channels.h"
#include "core/processing/Histogram.h"

using namespace tavelo;

namespace {

// Fills a w by h bitmap with pseudo-random pixels from a fixed seed, so every run sees the same
// image; each channel is rng() % levels, so levels = 40 gives values 0 to 39 and at most 40^3 =
// 64000 distinct colours.
TIEBitmap& Noise(TIEBitmap& b, int w, int h, uint32_t seed, int levels = 256) {
    std::mt19937 rng(seed);
    b.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Pixel(x, y) = TRGB{uint8_t(rng() % levels), uint8_t(rng() % levels), uint8_t(rng() % levels)};
    return b;
}

}  // namespace

// Counts against a direct count, on an image tall enough for several bands,
// with and without an alpha plane (straight colours; transparent pixels left out).
TEST(Histogram, CountsMatchADirectCount) {
    // Runs once with no alpha plane and once with one, using a different noise seed for each pass.
    for (const bool alpha : {false, true}) {
        TIEBitmap b;
        Noise(b, 173, 911, alpha ? 7 : 3);
        if (alpha) {
            b.EnsureAlpha();
            for (int y = 0; y < b.Height(); ++y)
                for (int x = 0; x < b.Width(); ++x) b.AlphaRow(y)[x] = uint8_t((x * 7 + y) % 4 == 0 ? 0 : 1 + x % 250);
        }
        TImageHistogram want;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                if (alpha && b.AlphaRow(y)[x] == 0) continue;
                const TRGB c = b.Pixel(x, y);
                ++want.counts[hcRed][c.r];
                ++want.counts[hcGreen][c.g];
                ++want.counts[hcBlue][c.b];
                // Standard luma weights. The 1e-9 bias lets a sum that should be exactly x.5, but
                // lands just below it after floating-point multiplication, still round up.
                ++want.counts[hcGray][int(std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b + 1e-9))];
                // Pixels with r == g == b have no hue, so they are kept out of both the hue bins
                // and hueCounted.
                if (!(c.r == c.g && c.g == c.b)) {
                    ++want.counts[hcHue][HueByte(c.r, c.g, c.b)];
                    ++want.hueCounted;
                }
                ++want.pixels;
                // Each comparison adds 0 or 1, so one pixel counts once however many of its
                // channels sit at 0.
                want.shadowClipped += c.r == 0 || c.g == 0 || c.b == 0;
                want.highlightClipped += c.r == 255 || c.g == 255 || c.b == 255;
            }
        // The result must not depend on how the rows are split across threads; 5 threads give
        // uneven bands on 911 rows.
        for (int threads : {1, 2, 5}) {
            SetParallelThreads(threads);
            EXPECT_EQ(ComputeImageHistogram(b, true), want) << "alpha " << alpha << " threads " << threads;
        }
        // Set back to 0 so the forced thread counts don't carry into the calls and tests that
        // follow.
        SetParallelThreads(0);
        // Without the second argument no hue is gathered, so every hue bin stays 0 while the RGB
        // bins still match.
        const TImageHistogram noHue = ComputeImageHistogram(b);
        EXPECT_EQ(noHue.Peak(hcHue), 0u);
        EXPECT_EQ(noHue.counts[hcRed], want.counts[hcRed]);
        // Sampled (the live displays): every third pixel of every third row, no gray.
        TImageHistogram sampled;
        for (int y = 0; y < b.Height(); y += 3)
            for (int x = 0; x < b.Width(); x += 3) {
                if (alpha && b.AlphaRow(y)[x] == 0) continue;
                const TRGB c = b.Pixel(x, y);
                ++sampled.counts[hcRed][c.r];
                ++sampled.counts[hcGreen][c.g];
                ++sampled.counts[hcBlue][c.b];
                ++sampled.pixels;
                sampled.shadowClipped += c.r == 0 || c.g == 0 || c.b == 0;
                sampled.highlightClipped += c.r == 255 || c.g == 255 || c.b == 255;
            }
        // Both flags off and a step of 3 match the reference loop above, which counts neither gray
        // nor hue and visits every third row and column.
        EXPECT_EQ(ComputeImageHistogram(b, THistogramOptions{false, false, 3}), sampled);
    }
    // A 1732 x 1155 frame is sampled with step 2, while 640 x 480 is read in full; live options
    // never collect gray.
    EXPECT_EQ(LiveHistogramOptions(1732, 1155).step, 2);
    EXPECT_EQ(LiveHistogramOptions(640, 480).step, 1);
    EXPECT_FALSE(LiveHistogramOptions(640, 480).gray);
    // An empty bitmap gives an empty histogram rather than failing.
    EXPECT_TRUE(ComputeImageHistogram(TIEBitmap()).Empty());
}

TEST(Histogram, ClippingShares) {
    TIEBitmap b(4, 1);
    b.Pixel(0, 0) = TRGB{0, 10, 20};      // shadow
    b.Pixel(1, 0) = TRGB{255, 10, 20};    // blue at 255 and nothing at 0: highlight
    b.Pixel(2, 0) = TRGB{0, 128, 255};    // both
    b.Pixel(3, 0) = TRGB{1, 128, 254};    // neither
    const TImageHistogram h = ComputeImageHistogram(b);
    // Pixels 0 and 2 have a channel at 0, and pixels 1 and 2 have one at 255, so each share is 2
    // of 4 = 0.5.
    EXPECT_DOUBLE_EQ(h.ShadowShare(), 0.5);
    EXPECT_DOUBLE_EQ(h.HighlightShare(), 0.5);
    // No pixel's gray rounds to 0. For example, {0, 10, 20} in b, g, r order gives 0.299*20 +
    // 0.587*10 = 11.85, which rounds to 12.
    EXPECT_EQ(h.counts[hcGray][0], 0u);
}

TEST(Channels, BytesOfKnownColours) {
    struct Case {
        TRGB c;  // b, g, r
        TImageChannel ch;
        int want;
    };
    const Case cases[] = {
        {{30, 20, 10}, TImageChannel::Red, 10},       {{30, 20, 10}, TImageChannel::Green, 20},
        {{30, 20, 10}, TImageChannel::Blue, 30},      {{0, 0, 255}, TImageChannel::Cyan, 255},   // red: no cyan ink
        {{255, 255, 0}, TImageChannel::Cyan, 0},      // cyan: full cyan ink
        {{0, 0, 0}, TImageChannel::Black, 0},         {{0, 0, 0}, TImageChannel::Cyan, 255},
        {{255, 255, 255}, TImageChannel::Black, 255}, {{0, 255, 255}, TImageChannel::Yellow, 0},  // yellow
        {{0, 0, 255}, TImageChannel::Hue, 0},         {{0, 255, 255}, TImageChannel::Hue, 42},
        {{0, 255, 0}, TImageChannel::Hue, 85},        {{255, 255, 0}, TImageChannel::Hue, 128},
        {{255, 0, 0}, TImageChannel::Hue, 170},       {{255, 0, 255}, TImageChannel::Hue, 213},
        {{128, 128, 128}, TImageChannel::Hue, 0},     {{100, 100, 200}, TImageChannel::Saturation, 128},
        {{128, 128, 128}, TImageChannel::Saturation, 0}, {{10, 90, 40}, TImageChannel::Value, 90},
        {{128, 64, 255}, TImageChannel::Magenta, 64},  // (255 - 64) / 255 ink: 191 -> plate 64
    };
    // Each case feeds the bytes in r, g, b order, while the literals above are written in b, g, r
    // order.
    for (const Case& k : cases)
        EXPECT_EQ(ChannelByte(k.c.r, k.c.g, k.c.b, k.ch), k.want)
            << int(k.c.r) << "," << int(k.c.g) << "," << int(k.c.b) << " channel " << int(k.ch);
}

TEST(Channels, ImagesAreGreyAndKeepAlpha) {
    TIEBitmap src, dst;
    Noise(src, 97, 300, 11);
    src.EnsureAlpha(77);
    for (TImageChannel ch : {TImageChannel::Green, TImageChannel::Magenta, TImageChannel::Saturation}) {
        // The output is gray, with all three bytes equal to the channel byte, and the alpha plane
        // is copied unchanged.
        ExtractChannel(src, ch, dst);
        ASSERT_EQ(dst.Width(), 97);
        ASSERT_TRUE(dst.HasAlpha());
        // Checks a sparse grid, every 37th row and every 5th column, rather than every pixel.
        for (int y = 0; y < 300; y += 37)
            for (int x = 0; x < 97; x += 5) {
                const TRGB s = src.Pixel(x, y), d = dst.Pixel(x, y);
                ASSERT_EQ(d.r, ChannelByte(s.r, s.g, s.b, ch));
                ASSERT_TRUE(d.r == d.g && d.g == d.b);
                ASSERT_EQ(dst.AlphaRow(y)[x], 77);
            }
    }
    // In place, and removing channels.
    TIEBitmap copy;
    copy.Assign(src);
    // Source and destination are the same bitmap, so the extraction must work in place.
    ExtractChannel(copy, TImageChannel::Blue, copy);
    EXPECT_EQ(copy.Pixel(3, 4).g, src.Pixel(3, 4).b);
    copy.Assign(src);
    // With the last flag set only the first TRGB field, blue, is zeroed; green and red keep their
    // values.
    RemoveChannels(copy, false, false, true);
    EXPECT_EQ(copy.Pixel(5, 6), (TRGB{0, src.Pixel(5, 6).g, src.Pixel(5, 6).r}));
}

TEST(ImageInfo, UniqueColoursAgreeWithASet) {
    TIEBitmap b;
    Noise(b, 640, 480, 5, 40);  // many repeats: 40^3 colours possible
    std::set<uint32_t> seen;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TRGB c = b.Pixel(x, y);
            // Packs the three bytes into disjoint 8-bit slots, so each colour maps to one distinct
            // key.
            seen.insert(c.r | c.g << 8 | c.b << 16);
        }
    for (int threads : {1, 2}) {
        SetParallelThreads(threads);
        EXPECT_EQ(CountUniqueColors(b), int64_t(seen.size()));
    }
    SetParallelThreads(0);
    // A uniform 3 x 3 image has one colour, and an empty bitmap has none.
    TIEBitmap one(3, 3);
    one.Fill(TRGB{255, 255, 255});
    EXPECT_EQ(CountUniqueColors(one), 1);
    EXPECT_EQ(CountUniqueColors(TIEBitmap()), 0);
}

// Files the IJG encoder wrote give back their quality; anything that is not
// a JPEG, or is cut before its table, gives -1.
TEST(ImageInfo, JpegQualityEstimate) {
    test::TempDir dir;
    TIEBitmap b;
    Noise(b, 32, 32, 9);
    // Covers both ends of the quality range, 1 and 100, as well as middle values.
    for (int q : {1, 10, 37, 50, 75, 90, 95, 100}) {
        TIEImageIO io;
        io.Params.JPEG_Quality = q;
        // The upper-case extension must still produce JPEG output, because the estimate is
        // expected to return q.
        const std::string f = dir.file("q" + std::to_string(q) + ".JPEG");
        io.SaveToFile(f, b);
        EXPECT_EQ(EstimateJpegQuality(f), q) << q;
    }
    const std::string png = dir.file("a.png");
    TIEImageIO().SaveToFile(png, b);
    EXPECT_EQ(EstimateJpegQuality(png), -1);
    // A file that does not exist yields -1 rather than an exception.
    EXPECT_EQ(EstimateJpegQuality(dir.file("missing.jpg")), -1);
    {
        // Seven bytes that stop before the table is complete.
        std::ofstream cut(dir.file("cut.jpg"), std::ios::binary);
        cut << std::string("\xFF\xD8\xFF\xDB\x00\x43\x00", 7);
    }
    EXPECT_EQ(EstimateJpegQuality(dir.file("cut.jpg")), -1);
}

// The texts follow the user's separators and the library's language.
TEST(ImageInfo, TextsFollowTheUsersSettings) {
    // Comma as the decimal separator and period for thousands, with German texts.
    SetDecimalSeparator(',');
    SetThousandSeparator(".");
    SetLibraryMessageLanguage(msGerman);
    // 500 / 1024 = 0.488, which shows as 0,49 with the comma separator.
    EXPECT_EQ(SizeText(500), "0,49 KB");
    // Exactly 2^30 bytes still shows as 1024 MB; one byte more switches the unit to GB.
    EXPECT_EQ(SizeText(int64_t(1) << 30), "1024 MB");
    EXPECT_EQ(SizeText((int64_t(1) << 30) + 1), "1 GB");
    // 2^16 colours, grouped with the period as the thousand separator.
    EXPECT_EQ(ColorDepthText(16), "65.536 Farben");
    EXPECT_EQ(ColorDepthText(12), "4.096 Farben");
    EXPECT_EQ(ColorDepthText(24), "24-Bit-Farbe");
    EXPECT_EQ(ColorDepthText(1), "Monochrom");
    // Restores the period and comma separators and English texts so later tests see the usual
    // formatting.
    SetDecimalSeparator('.');
    SetThousandSeparator(",");
    SetLibraryMessageLanguage(msEnglish);
    EXPECT_EQ(ColorDepthText(4), "16 colors");
    EXPECT_EQ(ColorDepthText(12), "4,096 colors");
}

TEST(ImageInfo, GpsDecimalPosition) {
    // Builds an 8-byte rational: the numerator and then the denominator, each written low byte
    // first.
    auto rat = [](uint32_t n, uint32_t d) {
        std::string s;
        for (uint32_t v : {n, d})
            for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
        return s;
    };
    TIOParams p;
    double lat = 0, lon = 0;
    // An empty parameter set has no GPS tags, so no position is returned.
    EXPECT_FALSE(GpsDecimalPosition(p, lat, lon));
    p.EXIF_Data.Gps = {TIETiffTag{1, 2, 2, std::string("S\0", 2)},
                       TIETiffTag{2, 5, 3, rat(33, 1) + rat(30, 1) + rat(36, 1)},
                       TIETiffTag{3, 2, 2, std::string("W\0", 2)},
                       TIETiffTag{4, 5, 3, rat(1, 1) + rat(27, 1) + rat(0, 1)}};
    ASSERT_TRUE(GpsDecimalPosition(p, lat, lon));
    // 33 + 30/60 + 36/3600 = 33.51 degrees; the reference letter S makes it negative.
    EXPECT_DOUBLE_EQ(lat, -33.51);
    // 1 + 27/60 + 0/3600 = 1.45 degrees; the reference letter W makes it negative.
    EXPECT_DOUBLE_EQ(lon, -1.45);
    EXPECT_FALSE(IsReadableFileName("notes.txt"));
    EXPECT_TRUE(IsReadableFileName("A.JPEG"));
    EXPECT_TRUE(FormatCarriesIptc(ioJPEG));
    EXPECT_FALSE(FormatCarriesIptc(ioPNG));
}
