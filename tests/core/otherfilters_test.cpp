/*
 * Tests for the pixel filters: each test builds a small bitmap, either seeded noise from Noise or
 * a hand-made pattern, runs one filter on it in place, and checks the result. The UserFilter,
 * Morph and symmetric-nearest-neighbour tests compare every channel of every pixel with a naive
 * reference written out in the test, so any change of edge handling or rounding shows at once. The
 * other tests check chosen pixels, or only the direction in which an edge moves. The source is
 * copied with Assign before filtering so that it stays as the reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/processing/OtherFilters.h"

using namespace tavelo;

namespace {

// Fills every byte from Bits() to Bits() + ByteSize() from a seeded Mersenne Twister, so one seed
// always gives the same pixels and a failing case can be run again.
void Noise(TIEBitmap& b, int w, int h, uint32_t seed) {
    b.Allocate(w, h);
    std::mt19937 rng(seed);
    for (uint8_t* p = b.Bits(); p != b.Bits() + b.ByteSize(); ++p) *p = uint8_t(rng() & 255);
}


}  // namespace

TEST(UserFilter, KernelsAndDivisor) {
    TIEBitmap src;
    Noise(src, 20, 15, 1);
    TIEBitmap b;
    b.Assign(src);
    TGraphFilter id{{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0};  // divisor 0 counts as 1
    // An identity kernel must give the noise back unchanged, which also shows that the repeated
    // edge pixels and the clamp add nothing.
    ApplyFilter(b, id);
    EXPECT_TRUE(b.SamePixels(src));
    // The weights of the edge kernel sum to 0, so on a flat image every pixel, corners included
    // with their repeated neighbours, sums to 8*70 - 8*70 = 0.
    TGraphFilter edge{{{-1, -1, -1}, {-1, 8, -1}, {-1, -1, -1}}, 1};
    TIEBitmap flat(9, 9);
    flat.Fill(TRGB{70, 80, 90});
    ApplyFilter(flat, edge);
    EXPECT_EQ(flat.Pixel(0, 0), (TRGB{0, 0, 0}));
    // Box of 9 with divisor 9 at a pixel whose neighbourhood is known: truncation of the sum.
    TIEBitmap g(3, 3);
    // The first field runs 1, 11, ..., 81 in row order and the last is 255 throughout, so the
    // centre's first channel is the true box mean and the last checks that a saturated channel
    // stays at 9*255/9 = 255.
    for (int i = 0; i < 9; ++i) g.Pixel(i % 3, i / 3) = TRGB{uint8_t(i * 10 + 1), 0, 255};
    TGraphFilter box{{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 9};
    ApplyFilter(g, box);
    EXPECT_EQ(g.Pixel(1, 1).b, 41);  // (1+11+...+81) / 9 = 369 / 9 = 41
    EXPECT_EQ(g.Pixel(1, 1).r, 255);
    // Every pixel, edges included (repeated), against the sum written out.
    for (auto [w, h] : {std::pair{20, 15}, std::pair{1, 4}, std::pair{2, 2}}) {
        // The 1x4 and 2x2 sizes make the clamped indices hit the same pixel several times, and the
        // negative divisor flips the sign: a sum of 300 gives -100 and is cut to 0, while -600
        // gives 200.
        Noise(src, w, h, 5);
        b.Assign(src);
        TGraphFilter f{{{1, -2, 3}, {-4, 5, -6}, {7, -8, 9}}, -3};
        ApplyFilter(b, f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Reference: the weighted sum with rows and columns outside the image clamped
                    // to the border, then integer division, which truncates toward zero, then a
                    // clamp to 0..255.
                    long sum = 0;
                    for (int j = 0; j < 3; ++j)
                        for (int i = 0; i < 3; ++i)
                            sum += long(f.Values[j][i]) *
                                   src.Scanline(std::clamp(y + j - 1, 0, h - 1))[std::clamp(x + i - 1, 0, w - 1) * 3 + c];
                    ASSERT_EQ(b.Scanline(y)[x * 3 + c], std::clamp(sum / -3, 0L, 255L)) << w << " " << x << "," << y;
                }
    }
}

TEST(Equalize, ThresholdAndHistograms) {
    TIEBitmap b(4, 1);
    const uint8_t v[4] = {10, 100, 200, 250};
    for (int x = 0; x < 4; ++x) b.Pixel(x, 0) = TRGB{v[x], v[x], v[x]};
    // The test expects values below 50 to go to the low colour and values above 220 to the high
    // one, while values in between keep their own: 10 becomes 0, 100 and 200 stay, 250 becomes
    // 255.
    Threshold(b, TRGB{50, 50, 50}, TRGB{220, 220, 220}, TRGB{0, 0, 0}, TRGB{255, 255, 255});
    EXPECT_EQ(b.Pixel(0, 0).g, 0);
    EXPECT_EQ(b.Pixel(1, 0).g, 100);
    EXPECT_EQ(b.Pixel(2, 0).g, 200);
    EXPECT_EQ(b.Pixel(3, 0).g, 255);
    TIEBitmap two(10, 1);
    for (int x = 0; x < 10; ++x) two.Pixel(x, 0) = x < 5 ? TRGB{10, 10, 10} : TRGB{20, 20, 20};
    // Two grey levels are spread over the whole output range, the darker five pixels to 0 and the
    // brighter five to 255.
    HistEqualize(two, TRGB{0, 0, 0}, TRGB{255, 255, 255});
    EXPECT_EQ(two.Pixel(0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(two.Pixel(9, 0), (TRGB{255, 255, 255}));
    TIEBitmap s(3, 1);
    s.Pixel(0, 0) = TRGB{50, 60, 70};
    s.Pixel(1, 0) = TRGB{100, 60, 80};
    s.Pixel(2, 0) = TRGB{150, 60, 90};
    // Each channel is stretched on its own from its own minimum and maximum: 50..150 becomes
    // 0..255, so 100 lands on 127.5, while the green channel, flat at 60, is left as it is.
    HistAutoEqualize(s);
    EXPECT_EQ(s.Pixel(0, 0), (TRGB{0, 60, 0}));
    EXPECT_EQ(s.Pixel(1, 0), (TRGB{128, 60, 128}));  // 127.5 half to even
    EXPECT_EQ(s.Pixel(2, 0), (TRGB{255, 60, 255}));
}

TEST(GradientMap, GradientsAndMapping) {
    // A gradient of zero steps is empty, and a huge step count is capped at 65536 entries.
    EXPECT_TRUE(BuildGradient(0, 0xFFFFFF, 0).empty());
    EXPECT_EQ(BuildGradient(0, 0xFFFFFF, 1000000000).size(), 65536u);
    const auto g = BuildGradient(0x0000FF, 0xFF0000, 3);  // red to blue
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0], (TRGB{0, 0, 255}));
    EXPECT_EQ(g[1], (TRGB{128, 0, 128}));  // 127.5 half to even
    EXPECT_EQ(g[2], (TRGB{255, 0, 0}));
    TIEBitmap grey(256, 1);
    for (int x = 0; x < 256; ++x) grey.Pixel(x, 0) = TRGB{uint8_t(x), uint8_t(x), uint8_t(x)};
    TIEBitmap copy;
    copy.Assign(grey);
    // A 256-step black-to-white gradient maps grey level x to entry x, which is grey x again, so
    // every pixel must come out as it went in.
    MapGrayToColor(grey, BuildGradient(0, 0xFFFFFF, 256));
    EXPECT_TRUE(grey.SamePixels(copy));
}

TEST(Morph, MatchesNaiveWindowAndComposites) {
    TIEBitmap src;
    Noise(src, 31, 23, 4);
    // Kind 0 is checked against the window maximum and kind 1 against the minimum; radius 40 is
    // wider than the whole 31 by 23 image, so every pixel takes the image's extreme for its
    // channel.
    for (int kind : {0, 1}) {
        for (int r : {1, 2, 40}) {
            TIEBitmap b;
            b.Assign(src);
            MorphFilter(b, r, kind);
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 31; ++x)
                    for (int c = 0; c < 3; ++c) {
                        int best = kind == 0 ? 0 : 255;
                        // The reference window is cut at the border, not padded, so pixels near
                        // the border see fewer neighbours.
                        for (int j = std::max(0, y - r); j <= std::min(22, y + r); ++j)
                            for (int i = std::max(0, x - r); i <= std::min(30, x + r); ++i) {
                                const int v = src.Scanline(j)[i * 3 + c];
                                best = kind == 0 ? std::max(best, v) : std::min(best, v);
                            }
                        ASSERT_EQ(b.Scanline(y)[x * 3 + c], best) << kind << " " << r << " " << x << "," << y;
                    }
        }
    }
    // Opening removes an isolated dot; closing fills an isolated hole.
    TIEBitmap dot(9, 9);
    dot.Fill(TRGB{});
    dot.Pixel(4, 4) = TRGB{255, 255, 255};
    // With kind 2 at radius 1 the single white pixel is removed and nothing brings it back; kind 3
    // at 442 fills the single dark pixel in the same way.
    MorphFilter(dot, 1, 2);
    EXPECT_EQ(dot.Pixel(4, 4), (TRGB{0, 0, 0}));
    TIEBitmap hole(9, 9);
    hole.Fill(TRGB{200, 200, 200});
    hole.Pixel(4, 4) = TRGB{};
    MorphFilter(hole, 1, 3);
    EXPECT_EQ(hole.Pixel(4, 4), (TRGB{200, 200, 200}));
    TIEBitmap same;
    same.Assign(src);
    // Radius 0 and the unknown kind 99 must both leave the bitmap untouched.
    MorphFilter(same, 0, 0);
    MorphFilter(same, 3, 99);
    EXPECT_TRUE(same.SamePixels(src));
}

TEST(SharpenAndSmooth, FlatAreasStayAndEdgesMove) {
    // A step edge: sharpening widens the jump, smoothing narrows it; flat stays flat.
    TIEBitmap step(40, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) step.Pixel(x, y) = x < 20 ? TRGB{80, 80, 80} : TRGB{160, 160, 160};
    // Each case runs one filter with fixed settings; sign gives the expected change in the step
    // height between columns 19 and 20, which is 80 before filtering.
    struct Case {
        const char* name;
        void (*run)(TIEBitmap&);
        int sign;  // +1 jump grows, -1 shrinks
    } cases[] = {
        {"sharpen", [](TIEBitmap& b) { Sharpen(b, 10, 4); }, 1},
        {"autosharp", [](TIEBitmap& b) { AutoSharp(b, 10, 0.035); }, 1},
        {"unsharp", [](TIEBitmap& b) { UnsharpMask(b, 3, 1.0, 0.05); }, 1},
        {"snn", [](TIEBitmap& b) { SymmetricNearestNeighbour(b, 3); }, 0},
        {"blur", [](TIEBitmap& b) { Blur(b, 3); }, -1},
    };
    for (const auto& c : cases) {
        TIEBitmap b;
        b.Assign(step);
        c.run(b);
        SCOPED_TRACE(c.name);
        // Pixels far from the edge, at x=2 and x=37, must keep their flat values exactly, so no
        // setting may shift flat areas.
        EXPECT_EQ(b.Pixel(2, 5).g, 80);
        EXPECT_EQ(b.Pixel(37, 5).g, 160);
        const int jump = b.Pixel(20, 5).g - b.Pixel(19, 5).g;
        if (c.sign > 0) {
            EXPECT_GT(jump, 80);
        } else if (c.sign < 0) {
            EXPECT_LT(jump, 80);
        } else {
            EXPECT_EQ(jump, 80);  // the edge-preserving filter keeps it
        }
    }
}

TEST(SharpenAndSmooth, SymmetricNearestNeighbourMatchesPairRule) {
    TIEBitmap src;
    Noise(src, 23, 17, 12);
    for (int r : {1, 3, 20}) {
        TIEBitmap b;
        b.Assign(src);
        SymmetricNearestNeighbour(b, r);
        const int rr = std::min(r, 8);  // the radius limit
        auto px = [&](int x, int y) { return src.Pixel(std::clamp(x, 0, 22), std::clamp(y, 0, 16)); };
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                const TRGB c = px(x, y);
                // Reference rule: the centre counts once; of each pair of pixels mirrored through
                // the centre, the one with the smaller summed channel difference counts twice,
                // ties going to a. Row 0 starts at i=1 so each pair is visited once: r=1 gives 4
                // pairs and n=9, and rr=8 gives 144 pairs and n=289.
                long s[3] = {c.b, c.g, c.r}, n = 1;
                for (int j = 0; j <= rr; ++j)
                    for (int i = (j == 0 ? 1 : -rr); i <= rr; ++i) {
                        const TRGB a = px(x + i, y + j), d = px(x - i, y - j);
                        auto dist = [&](TRGB p) { return std::abs(p.b - c.b) + std::abs(p.g - c.g) + std::abs(p.r - c.r); };
                        const TRGB q = dist(a) <= dist(d) ? a : d;
                        s[0] += 2 * q.b, s[1] += 2 * q.g, s[2] += 2 * q.r, n += 2;
                    }
                // std::nearbyint in the default rounding mode sends halves to the even neighbour.
                auto avg = [&](long v) { return uint8_t(std::nearbyint(double(v) / double(n))); };
                ASSERT_EQ(b.Pixel(x, y), (TRGB{avg(s[0]), avg(s[1]), avg(s[2])})) << r << " " << x << "," << y;
            }
    }
}

TEST(Shadows, SoftAndInner) {
    TIEBitmap b(20, 10);
    b.Fill(TRGB{10, 20, 30});
    // With radius 3 the test expects the canvas to grow by 2*3 plus 4 on each axis, so 20x10
    // becomes 30x20, and an alpha channel is added.
    AddSoftShadow(b, 3, 4, 4, true, TRGB{0, 0, 0}, 100, 128);
    ASSERT_EQ(b.Width(), 20 + 6 + 4);
    ASSERT_EQ(b.Height(), 10 + 6 + 4);
    ASSERT_TRUE(b.HasAlpha());
    EXPECT_EQ(b.Pixel(3, 3), (TRGB{10, 20, 30}));  // the image at (r, r)
    EXPECT_EQ(b.AlphaRow(3)[3], 255);
    EXPECT_EQ(b.AlphaRow(0)[b.Width() - 1], 0);  // far corner away from the shadow
    EXPECT_GT(b.AlphaRow(10)[24], 100);  // right of the image, under the displaced shadow
    TIEBitmap in(40, 40);
    in.Fill(TRGB{200, 200, 200});
    // The inner shadow darkens inward from the border but keeps the size; the centre, 20 pixels
    // from any border, must stay untouched.
    AddInnerShadow(in, 5, TRGB{0, 0, 0});
    EXPECT_EQ(in.Pixel(20, 20), (TRGB{200, 200, 200}));
    EXPECT_LT(in.Pixel(0, 0).g, 150);
    EXPECT_EQ(in.Width(), 40);
}

