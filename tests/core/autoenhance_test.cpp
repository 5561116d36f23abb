#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/base/EIEException.h"
#include "core/base/ParallelFor.h"
#include "core/processing/AutoEnhance.h"

using namespace tavelo;

namespace {

void Noise(TIEBitmap& b, int w, int h, uint32_t seed) {
    b.Allocate(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Pixel(x, y) = TRGB{uint8_t((x * 3 + (rng() & 31)) & 255), uint8_t(y * 255 / h),
                                 uint8_t(std::min(255, int(rng() % 64) + x * 128 / w))};
}

}  // namespace

TEST(RecursiveGaussian, TriggsSdikaBoundaryEqualsLongExtension) {
    std::mt19937 rng(3);
    for (double sigma : {0.8, 1.5, 3.0, 7.0}) {
        for (int n : {1, 2, 3, 5, 60}) {
            std::vector<float> x(static_cast<size_t>(n));
            for (auto& v : x) v = float(rng() % 1000) / 1000.0f;
            // The same line continued by its end values far enough for the filter to forget.
            const int pad = 4000;
            std::vector<float> ext(size_t(n + 2 * pad));
            for (int i = 0; i < n + 2 * pad; ++i) ext[size_t(i)] = x[size_t(std::clamp(i - pad, 0, n - 1))];
            RecursiveGaussianLine(x.data(), n, 1, sigma);
            RecursiveGaussianLine(ext.data(), int64_t(ext.size()), 1, sigma);
            for (int i = 0; i < n; ++i) EXPECT_NEAR(x[size_t(i)], ext[size_t(i + pad)], 2e-5) << sigma << " " << n << " " << i;
        }
    }
}

TEST(RecursiveGaussian, KeepsConstantsAndSpreadsLikeSigma) {
    std::vector<float> c(size_t(40 * 30), 0.25f);
    RecursiveGaussian(c.data(), 40, 30, 3.0, 0.5f);
    for (float v : c) EXPECT_NEAR(v, 0.75f, 1e-5);
    for (double sigma : {1.5, 3.0, 6.0}) {
        std::vector<float> line(401, 0.0f);
        line[200] = 1.0f;
        RecursiveGaussianLine(line.data(), 401, 1, sigma);
        double s = 0, m2 = 0;
        for (int i = 0; i < 401; ++i) {
            s += line[size_t(i)];
            m2 += line[size_t(i)] * double(i - 200) * double(i - 200);
        }
        EXPECT_NEAR(s, 1.0, 1e-4);
        // the third-order approximation is loosest at small sigma (1.71 for 1.5)
        EXPECT_NEAR(std::sqrt(m2 / s), sigma, 0.2 * sigma) << sigma;
    }
}

TEST(AutoEnhance1, SingleColourBecomesBlack) {
    TIEBitmap b(300, 200);
    b.Fill(TRGB{90, 140, 200});
    AutoImageEnhance1(b, 64, 20, 25, 2);
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 300; x += 7) ASSERT_EQ(b.Pixel(x, y), (TRGB{0, 0, 0}));
}

TEST(AutoEnhance1, StretchesContrastAndKeepsOrder) {
    // Left half dim, right half a little brighter: the result spreads them apart.
    TIEBitmap b(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint8_t v = uint8_t(x < 200 ? 100 + (x + y) % 5 : 120 + (x + y) % 5);
            b.Pixel(x, y) = TRGB{v, v, v};
        }
    std::vector<int> seen;
    AutoImageEnhance1(b, 64, 20, 25, 2, [&](int p) { seen.push_back(p); });
    EXPECT_LT(b.Pixel(50, 150).g + 60, b.Pixel(350, 150).g);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
}

TEST(AutoEnhance, ResultsDoNotDependOnThreadCount) {
    TIEBitmap src;
    Noise(src, 333, 250, 11);
    auto run = [&](int threads, int op) {
        SetParallelThreads(threads);
        TIEBitmap b;
        b.Assign(src);
        if (op == 0) AutoImageEnhance1(b, 64, 20, 25, 2);
        if (op == 1) AutoImageEnhance3(b, 0.35, 80);
        if (op == 2) WallisFilter(b, 2, 2, 50, 50, 50, 10, 50, false);
        SetParallelThreads(0);
        return std::vector<uint8_t>(b.Bits(), b.Bits() + b.ByteSize());
    };
    for (int op = 0; op < 3; ++op) EXPECT_EQ(run(1, op), run(2, op)) << op;
}

TEST(AutoEnhance3, KeepsSizeAlphaAndGreys) {
    TIEBitmap b;
    Noise(b, 120, 80, 5);
    b.EnsureAlpha();
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) b.AlphaRow(y)[x] = uint8_t(x + y);
    for (int x = 0; x < 120; ++x) b.Pixel(x, 40) = TRGB{uint8_t(x * 2), uint8_t(x * 2), uint8_t(x * 2)};
    TIEBitmap before;
    before.Assign(b);
    AutoImageEnhance3(b, 0.35, 80);
    ASSERT_EQ(b.Width(), 120);
    ASSERT_EQ(b.Height(), 80);
    ASSERT_TRUE(b.HasAlpha());
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(b.AlphaRow(y)[x], uint8_t(x + y));
    for (int x = 0; x < 120; ++x) {
        const TRGB p = b.Pixel(x, 40);
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.g, p.b);
    }
    EXPECT_FALSE(b.SamePixels(before));
    for (double g : {0.0, -1.0, std::nan("")}) {
        try {
            AutoImageEnhance3(b, g, 80);
            ADD_FAILURE() << g;
        } catch (const EIEException& e) {
            EXPECT_STREQ(e.what(), "Invalid Gamma value");
        }
    }
}

TEST(WhiteBalance, GainsFromBrightNeutralPixels) {
    // Candidates must be nearly grey (HSL saturation < 0.3) and light: two kinds
    // whose mean is red 200, green 190, blue 180.
    TIEBitmap b(10, 10);
    b.Fill(TRGB{20, 30, 40});  // dark: not a candidate
    for (int x = 0; x < 10; ++x) b.Pixel(x, 0) = x % 2 ? TRGB{178, 188, 198} : TRGB{182, 192, 202};
    WhiteBalance_AutoWhite(b);
    EXPECT_EQ(b.Pixel(0, 0), (TRGB{255, 255, 255}));  // 202 * 255/200 etc. clamp
    // red 40 * 255/200 = 51, green 30 * 255/190 = 40.26, blue 20 * 255/180 = 28.33
    EXPECT_EQ(b.Pixel(3, 5), (TRGB{28, 40, 51}));
    TIEBitmap dark(10, 10);
    dark.Fill(TRGB{100, 120, 90});
    TIEBitmap copy;
    copy.Assign(dark);
    WhiteBalance_AutoWhite(dark);
    EXPECT_TRUE(dark.SamePixels(copy));
    // A bright pixel of an excluded hue (green, about 150 degrees) is no candidate.
    TIEBitmap g(1, 1);
    g.Pixel(0, 0) = TRGB{210, 240, 200};
    WhiteBalance_AutoWhite(g);
    EXPECT_EQ(g.Pixel(0, 0), (TRGB{210, 240, 200}));
}

TEST(GainOffsetAndWallis, DefinedMaps) {
    TIEBitmap b(101, 1);
    for (int x = 0; x <= 100; ++x) b.Pixel(x, 0) = TRGB{uint8_t(50 + x), uint8_t(50 + x), uint8_t(50 + x)};
    AdjustGainOffset(b);
    EXPECT_EQ(b.Pixel(0, 0).g, 0);
    EXPECT_EQ(b.Pixel(100, 0).g, 255);
    EXPECT_EQ(b.Pixel(50, 0).g, 128);  // Round(50 * 255 / 100 = 127.5) half to even
    EXPECT_EQ(b.Pixel(51, 0).g, 130);  // 130.05
    TIEBitmap w(9, 9);
    w.Fill(TRGB{100, 100, 100});
    WallisFilter(w, 2, 2, 50, 50, 50, 10, 50, false);
    EXPECT_EQ(w.Pixel(4, 4), (TRGB{103, 103, 103}));  // 0.1 * 127.5 + 0.9 * 100
    WallisFilter(w, 2, 2, 50, 50, 50, 10, 50, true);
    EXPECT_EQ(w.Pixel(4, 4), (TRGB{0, 0, 0}));
}
