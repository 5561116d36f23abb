/*
 * Checks the recursive Gaussian and the auto-enhance routines, mostly by rebuilding their expected
 * output with plain loops and comparing pixel for pixel, and otherwise by small cases whose result
 * can be worked out by hand. The TRGB brace order is blue, green, red, as the white balance case
 * shows: its expected {28, 40, 51} has red 51.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/base/EIEException.h"
#include "core/processing/AutoEnhance.h"

using namespace tavelo;

namespace {

// Deterministic input in which every channel varies: blue ramps by 3 per column plus 0 to 31 of
// noise, wrapping past 255; green ramps down the rows; red is 0 to 63 of noise plus a column ramp,
// capped at 255.
void Noise(TIEBitmap& b, int w, int h, uint32_t seed) {
    b.Allocate(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Pixel(x, y) = TRGB{uint8_t((x * 3 + (rng() & 31)) & 255), uint8_t(y * 255 / h),
                                 uint8_t(std::min(255, int(rng() % 64) + x * 128 / w))};
}

}  // namespace

// The filter's own end handling must equal filtering a line whose ends are repeated 4000 times,
// within 2e-5, even for a line of one sample.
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
            // The arguments are the data, the sample count, the step between samples and sigma;
            // the reference further down uses a step of W2 to filter columns.
            RecursiveGaussianLine(x.data(), n, 1, sigma);
            RecursiveGaussianLine(ext.data(), int64_t(ext.size()), 1, sigma);
            for (int i = 0; i < n; ++i) EXPECT_NEAR(x[size_t(i)], ext[size_t(i + pad)], 2e-5) << sigma << " " << n << " " << i;
        }
    }
}

TEST(RecursiveGaussian, KeepsConstantsAndSpreadsLikeSigma) {
    std::vector<float> c(size_t(40 * 30), 0.25f);
    // A flat 0.25 is expected to come out as a flat 0.75, the input plus the last argument, at the
    // edges too.
    RecursiveGaussian(c.data(), 40, 30, 3.0, 0.5f);
    for (float v : c) EXPECT_NEAR(v, 0.75f, 1e-5);
    for (double sigma : {1.5, 3.0, 6.0}) {
        // A unit impulse in the middle: its response must keep a total of 1 and have a spread
        // close to sigma.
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

// Traced through the reference in MatchesDirectWindowSearch: every difference is 0, so every
// response is 0 and stretches to 0, and each pixel interpolates between neighbours equal to
// itself, which gives 0.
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
    // The callback receives progress values, which must rise strictly and end at 100.
    AutoImageEnhance1(b, 64, 20, 25, 2, [&](int p) { seen.push_back(p); });
    EXPECT_LT(b.Pixel(50, 150).g + 60, b.Pixel(350, 150).g);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
}

// Rebuilds AutoImageEnhance1 step by step: a point-sampled small copy, a response for each small
// pixel from all the others weighted by inverse distance, a per-channel stretch of the responses
// to 0..255, then a per-pixel interpolation between the nearest small-copy values above and below.
TEST(AutoEnhance1, MatchesDirectWindowSearch) {
    for (int nb : {1, 2}) {
        TIEBitmap src;
        Noise(src, 150, 100, 13);
        TIEBitmap b;
        b.Assign(src);
        AutoImageEnhance1(b, 16, 20, 25, nb);
        // small copy by point sampling, e = Trunc(150 / 16) = 9 -> 16 x 11
        const int e = 9, w = 150 / e, h = 100 / e;
        std::vector<TRGB> sm(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) sm[size_t(y * w + x)] = src.Pixel(x * 150 / w, y * 100 / h);
        // k is tan 20 degrees, about 0.364, and lim is about 23.2, so a difference of 30
        // contributes 10.9 while 100 is clamped from 36.4 down to 23.2.
        const double k = std::tan(20 * M_PI / 180), lim = 0.25 * k * 255;
        auto S = [&](int d) { return std::clamp(k * d, -lim, lim); };
        std::vector<float> R(size_t(w * h * 3));
        for (int p = 0; p < w * h; ++p) {
            const int px = p % w, py = p / w;
            double sum[3] = {}, a[3] = {}, inv = 0;
            for (int q = 0; q < w * h; ++q) {
                const int qx = q % w, qy = q / w;
                // A pixel's own distance is made huge so that it adds almost nothing; the other
                // distances pass through float, so the reference rounds them at float precision.
                const double d = (qx == px && qy == py)
                                     ? 1000000.0
                                     : double(float(std::sqrt(double((qx - px) * (qx - px) + (qy - py) * (qy - py)))));
                const int vp[3] = {sm[size_t(p)].b, sm[size_t(p)].g, sm[size_t(p)].r};
                const int vq[3] = {sm[size_t(q)].b, sm[size_t(q)].g, sm[size_t(q)].r};
                for (int c = 0; c < 3; ++c) {
                    sum[c] += S(vp[c] - vq[c]) / d;
                    a[c] = std::max(a[c], std::fabs(S(vp[c] - vq[c])));
                }
                inv += 1.0 / d;
            }
            // A flat neighbourhood has an a of 0; dividing by 1 then gives 0 instead of 0/0.
            for (int c = 0; c < 3; ++c) R[size_t(p * 3 + c)] = float(sum[c] / (a[c] * inv == 0 ? 1.0 : a[c] * inv));
        }
        std::vector<int> En(R.size());
        for (int c = 0; c < 3; ++c) {
            float mn = 100000, mx = -100000;
            for (int p = 0; p < w * h; ++p) mn = std::min(mn, R[size_t(p * 3 + c)]), mx = std::max(mx, R[size_t(p * 3 + c)]);
            // When all of a channel's responses are equal, R minus mn is 0 and the whole channel
            // maps to 0.
            const double f = mx == mn ? 255.0 : 255.0 / (double(mx) - double(mn));
            for (int p = 0; p < w * h; ++p)
                En[size_t(p * 3 + c)] = std::clamp(int(std::nearbyint(f * (double(R[size_t(p * 3 + c)]) - mn))), 0, 255);
        }
        const double scale = 150.0 / w;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 150; ++x) {
                const int ys = int(y / scale), xs = int(x / scale);
                const TRGB p = src.Pixel(x, y);
                const int v3[3] = {p.b, p.g, p.r};
                int out[3];
                for (int c = 0; c < 3; ++c) {
                    const int v = v3[c];
                    // The search covers the rows above and below and nb columns on each side; with
                    // no value above, the upper end defaults to 255, and with none below, the
                    // lower end defaults to 0.
                    int uhi = 255, ehi = 255, ulo = 0, elo = 0, bestUp = 1000, bestDn = 1000;
                    for (int yy = std::max(0, ys - 1); yy <= std::min(h - 1, ys + 1); ++yy)
                        for (int xx = std::max(0, xs - nb); xx <= std::min(w - 1, xs + nb); ++xx) {
                            const TRGB q = sm[size_t(yy * w + xx)];
                            const int u = c == 0 ? q.b : c == 1 ? q.g : q.r, eu = En[size_t((yy * w + xx) * 3 + c)];
                            if (u >= v && u - v < bestUp) bestUp = u - v, uhi = u, ehi = eu;
                            if (u <= v && v - u < bestDn) bestDn = v - u, ulo = u, elo = eu;
                        }
                    // Example: v 120 between u 110 (enhanced 60) and u 130 (enhanced 200) gives 10
                    // * 140 / 20 + 60 = 130; when uhi equals ulo, v equals ulo and the result is
                    // elo.
                    out[c] = std::clamp(int(std::nearbyint(double((v - ulo) * (ehi - elo)) / std::max(1, uhi - ulo) + elo)), 0, 255);
                }
                ASSERT_EQ(b.Pixel(x, y), (TRGB{uint8_t(out[0]), uint8_t(out[1]), uint8_t(out[2])})) << nb << " " << x << "," << y;
            }
    }
}

// AutoImageEnhance3 must keep the size and the alpha, leave a grey row grey and still change the
// image; zero, negative and NaN gammas must throw with the given message.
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

// Rebuilds AutoImageEnhance3: a luminance plane with 8 extra columns on the left and 8 extra rows
// below, two blur-and-divide passes, a gain for each pixel from the result, two gamma tables, and
// a pull of each channel toward luminance.
TEST(AutoEnhance3, MatchesLineByLineReference) {
    TIEBitmap src;
    Noise(src, 45, 37, 9);
    TIEBitmap b;
    b.Assign(src);
    AutoImageEnhance3(b, 0.35, 80);
    // The steps written out one line at a time.
    const int W = 45, H = 37, W2 = W + 8, H2 = H + 8;
    std::vector<float> L(size_t(W2 * H2));
    for (int y = 0; y < H2; ++y)
        for (int x = 0; x < W2; ++x) {
            // Pad columns copy column 0, and pad rows copy the last row.
            const TRGB p = src.Pixel(std::max(0, x - 8), std::min(y, H - 1));
            const long v = long(0.299 * p.r + 0.587 * p.g + 0.114 * p.b);
            L[size_t(y * W2 + x)] = float(std::clamp(v, 0L, 255L)) * (1.0f / 255.0f);
        }
    auto blur = [&](const std::vector<float>& in, double sigma) {
        double sum = 0;
        for (float v : in) sum += v;
        const float off = float(0.5 * sum / (double(W2 - 1) * double(H2 - 1)));
        std::vector<float> o = in;
        for (int y = 0; y < H2; ++y) RecursiveGaussianLine(&o[size_t(y * W2)], W2, 1, sigma);
        for (int x = 0; x < W2; ++x) RecursiveGaussianLine(&o[size_t(x)], H2, W2, sigma, off);
        return o;
    };
    std::vector<float> B1 = blur(L, 3.0), E(L.size());
    // Example: L 0.5 and blur 0.3 give 1.3 * 0.5 / 0.8 = 0.8125; where both are 0 the result is 0
    // rather than 0/0.
    for (size_t i = 0; i < L.size(); ++i) E[i] = L[i] + B1[i] > 0 ? (B1[i] + 1.0f) * L[i] / (L[i] + B1[i]) : 0.0f;
    std::vector<float> B2 = blur(E, 1.5);
    for (size_t i = 0; i < L.size(); ++i) E[i] = E[i] + B2[i] > 0 ? (B2[i] + 1.0f) * E[i] / (E[i] + B2[i]) : 0.0f;
    int t[256], g[256];
    for (int i = 0; i < 256; ++i) {
        t[i] = std::clamp(int(std::nearbyint(std::pow(i / 255.0, 1 / 2.2) * 255)), 0, 255);
        g[i] = std::clamp(int(std::nearbyint(std::pow(i / 255.0, 1 / 0.35) * 255)), 0, 255);
    }
    // t[0] would be 0; setting it to 1 keeps the division below finite for black pixels.
    t[0] = 1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y * W2 + x + 8);
            // m is the enhanced luminance over the gamma-lifted luminance; each channel is lifted
            // through t, scaled by m, clamped to 255 and then mapped through g.
            const double m = double(E[i]) * 255.0 / t[int(L[i] * 255.0f)];
            const TRGB p = src.Pixel(x, y);
            auto tone = [&](int v) { return g[std::clamp(int(t[v] * m), 0, 255)]; };
            const int R = tone(p.r), G = tone(p.g), B = tone(p.b);
            // Each formula is Y plus 0.8 times the channel minus Y, since for example -0.3R -
            // 0.59G + 0.89B equals B - Y, so every channel moves a fifth of the way toward Y.
            const double Y = 0.3 * R + 0.59 * G + 0.11 * B, k = 0.8;
            auto c = [](double v) { return std::clamp(int(std::nearbyint(v)), 0, 255); };
            const TRGB want{uint8_t(c((-0.3 * R - 0.59 * G + 0.89 * B) * k + Y)),
                            uint8_t(c((-0.3 * R + 0.41 * G - 0.11 * B) * k + Y)),
                            uint8_t(c((0.7 * R - 0.59 * G - 0.11 * B) * k + Y))};
            ASSERT_EQ(b.Pixel(x, y), want) << x << "," << y;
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
    // Uniform pixels that are not light enough give no candidates, so the image stays as it was.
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
    // The same call with the last flag set is expected to turn the flat patch black.
    WallisFilter(w, 2, 2, 50, 50, 50, 10, 50, true);
    EXPECT_EQ(w.Pixel(4, 4), (TRGB{0, 0, 0}));
}
