/*
 * Tests the geometry operations on TIEBitmap against exact expected pixels or against references
 * computed here pixel by pixel. The operations are flip, crop, canvas growth and resize, lens
 * distortion and radial stretch, resampling, and rotation by quarter turns, by three shears, by
 * bicubic interpolation or combined with a crop. FillTest gives every pixel a distinct value, so a
 * misplaced or blended one shows. Several tests run once with detail::UseVectorKernels(true) and
 * once with false, so the vector and portable paths must agree. Each test switches back to true
 * before asserting, because a failed ASSERT returns early and would leave the portable path
 * selected for later tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>
#include <random>

#include "core/base/Bitmap.h"
#include "core/base/EIEException.h"
#include "core/processing/Geometry.h"
#include "core/processing/Resample.h"

using namespace tavelo;

namespace {

// Gradients in two channels, noise in the third: every pixel distinct enough
// that a misplaced or blended pixel shows.
void FillTest(TIEBitmap& b, int32_t w, int32_t h, uint32_t seed = 1, bool alpha = false) {
    b.Allocate(w, h);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Pixel(x, y) = TRGB{uint8_t(rng() & 255), uint8_t(y * 255 / std::max(1, h - 1)),
                                 uint8_t(x * 255 / std::max(1, w - 1))};
    if (alpha) {
        b.EnsureAlpha();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) b.AlphaRow(y)[x] = uint8_t((x * 7 + y * 13) & 255);
    }
}

void Copy(const TIEBitmap& a, TIEBitmap& b) { b.Assign(a); }

}  // namespace

TEST(Flip, MirrorsPixelsAndAlpha) {
    TIEBitmap src, b;
    FillTest(src, 7, 5, 3, true);
    Copy(src, b);
    Flip(b, fdHorizontal);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // In the horizontal flip, column x holds old column 6 - x of the 7-wide image; the
            // vertical flip below maps row y to 4 - y.
            EXPECT_EQ(b.Pixel(x, y), src.Pixel(6 - x, y));
            EXPECT_EQ(b.AlphaRow(y)[x], src.AlphaRow(y)[6 - x]);
        }
    Copy(src, b);
    Flip(b, fdVertical);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(b.Pixel(x, y), src.Pixel(x, 4 - y));
            EXPECT_EQ(b.AlphaRow(y)[x], src.AlphaRow(4 - y)[x]);
        }
}

TEST(Rotate, QuarterTurnsAreExactMoves) {
    // 300 x 200 with alpha, and sides that are no multiple of the 8 x 8
    // blocks of the vector copy, through that copy and the portable one.
    struct Size {
        int W, H;
        bool alpha;
    };
    for (const Size& size : {Size{300, 200, true}, Size{131, 203, false}})
        for (bool vector : {true, false}) {
            const int W = size.W, H = size.H;
            TIEBitmap src;
            FillTest(src, W, H, 5, size.alpha);
            struct Case {
                double angle;
                TIEAntialiasMode mode;
                int ccwTurns;
            } cases[] = {{90.0, ierFast, 1},  {-90.0, ierFast, 3},      {180.0, ierFast, 2},   {270.0, ierBicubic, 3},
                         {450.0, ierFast, 1}, {-270.0, ierBilinear, 1}, {90.0004, ierFast, 1}, {360.0, ierFast, 0}};
            for (const auto& c : cases) {
                TIEBitmap b;
                Copy(src, b);
                detail::UseVectorKernels(vector);
                Rotate(b, c.angle, c.mode, TRGB{1, 2, 3});
                detail::UseVectorKernels(true);
                SCOPED_TRACE(testing::Message() << c.angle << " " << W << "x" << H << " vector " << vector);
                const bool odd = c.ccwTurns & 1;
                ASSERT_EQ(b.Width(), odd ? H : W);
                ASSERT_EQ(b.Height(), odd ? W : H);
                ASSERT_EQ(b.HasAlpha(), size.alpha);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        int dx = x, dy = y;
                        // One counterclockwise turn sends (x, y) to (y, W - 1 - x): in 300 x 200,
                        // the top-right pixel (299, 0) becomes the new top-left (0, 0).
                        if (c.ccwTurns == 1) dx = y, dy = W - 1 - x;
                        if (c.ccwTurns == 2) dx = W - 1 - x, dy = H - 1 - y;
                        // Three turns send (x, y) to (H - 1 - y, x): the top-left pixel (0, 0)
                        // lands at (H - 1, 0), the new top-right.
                        if (c.ccwTurns == 3) dx = H - 1 - y, dy = x;
                        ASSERT_EQ(b.Pixel(dx, dy), src.Pixel(x, y)) << x << "," << y;
                        if (size.alpha) {
                            ASSERT_EQ(b.AlphaRow(dy)[dx], src.AlphaRow(y)[x]);
                        }
                    }
            }
        }
}

TEST(Rotate, CanvasSizes) {
    struct Case {
        int w, h;
        double angle;
        int64_t cw, ch;
    } cases[] = {{3000, 2000, 1.5, 3053, 2078}, {3000, 2000, -1.5, 3053, 2078}, {300, 200, 0.0004, 300, 200},
                 {300, 200, 91.5, 0, 0}};
    for (const auto& c : cases) {
        // Pins exact sizes for a 1.5-degree tilt either way on 3000 x 2000, and for an angle small
        // enough to keep 300 x 200.
        const TRotateCanvas cv = RotateCanvas(c.w, c.h, c.angle);
        if (c.cw == 0) {  // 91.5 = a quarter turn plus 1.5 on the turned 200 x 300 image
            const TRotateCanvas ref = RotateCanvas(c.h, c.w, 1.5);
            EXPECT_EQ(cv.quarterTurns, 1);
            EXPECT_EQ(cv.width, ref.width);
            EXPECT_EQ(cv.height, ref.height);
            continue;
        }
        EXPECT_EQ(cv.width, c.cw) << c.angle;
        EXPECT_EQ(cv.height, c.ch) << c.angle;
    }
}

TEST(Rotate, StraighteningCropsToFreeRectangle) {
    int32_t cw = 0, ch = 0;
    for (double a : {1.5, -1.5}) {
        RotateCropSize(3000, 2000, a, 1.3, iecaAngledPhoto, cw, ch);
        EXPECT_EQ(cw, 2887);
        EXPECT_EQ(ch, 1925);
    }
    // The real operation on a grey photo with a red background: nothing red survives.
    TIEBitmap b(3000, 2000);
    b.Fill(TRGB{128, 128, 128});
    // The background TRGB{0, 0, 255} is red in b, g, r order, so any uncropped corner would show
    // as a non-grey pixel.
    RotateAndCrop(b, 1.5, ierFast, 1.3, iecaAngledPhoto, TRGB{0, 0, 255});
    ASSERT_EQ(b.Width(), 2887);
    ASSERT_EQ(b.Height(), 1925);
    // The rectangle touches the rotated edges, so only the outermost pixels may
    // carry some blended background.
    int64_t off = 0;
    // The one-pixel border is left out of the count; every pixel inside it must be exact grey.
    for (int y = 1; y + 1 < b.Height(); ++y)
        for (int x = 1; x + 1 < b.Width(); ++x) off += b.Pixel(x, y) != TRGB{128, 128, 128};
    EXPECT_EQ(off, 0);
    EXPECT_EQ(b.Pixel(b.Width() / 2, 0), (TRGB{128, 128, 128}));
    // Skewed-document crop is also free of background and no larger than the page.
    TIEBitmap d(600, 800);
    d.Fill(TRGB{200, 200, 200});
    RotateAndCrop(d, -4.0, ierBilinear, 1.3, iecaSkewedDocument, TRGB{0, 0, 255});
    EXPECT_LE(d.Width(), 600);
    EXPECT_LE(d.Height(), 800);
    // The document crop must keep more than 80 percent of the page (384000 pixels), so an empty or
    // tiny crop cannot pass the background check trivially.
    EXPECT_GT(d.Width() * int64_t(d.Height()), 600 * 800 * 8 / 10);
    // Unlike the photo crop, every pixel here, border included, must be pure page colour.
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x) ASSERT_EQ(d.Pixel(x, y), (TRGB{200, 200, 200})) << x << "," << y;
}

TEST(Rotate, ThreeShearTurnsCounterclockwiseAboutTheCentre) {
    // A white dot right of centre moves up (counterclockwise on screen).
    for (TIEAntialiasMode mode : {ierFast, ierNone, ierBilinear, ierBicubic}) {
        TIEBitmap b(201, 201);
        b.Fill(TRGB{0, 0, 0});
        for (int y = 98; y <= 102; ++y)
            for (int x = 168; x <= 172; ++x) b.Pixel(x, y) = TRGB{255, 255, 255};
        Rotate(b, 30.0, mode, TRGB{0, 0, 0});
        const TRotateCanvas cv = RotateCanvas(201, 201, 30.0);
        ASSERT_EQ(b.Width(), cv.width);
        ASSERT_EQ(b.Height(), cv.height);
        double sx = 0, sy = 0, sw = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                // Green serves as the brightness weight on a black background, so only the dot
                // contributes; positions are pixel centres at +0.5.
                const double w = b.Pixel(x, y).g;
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
                sw += w;
            }
        const double cx = b.Width() / 2.0, cy = b.Height() / 2.0;
        // The dot's centre at 170.5 lies 70 to the right of the source centre at 100.5. Turning 30
        // degrees counterclockwise, with y pointing down, puts it at about (60.6, -35) from the
        // new canvas centre.
        const double px = sx / sw - cx, py = sy / sw - cy;
        // expected: 70 px right of centre turned by 30 degrees
        EXPECT_NEAR(px, 70 * std::cos(M_PI / 6), 1.0) << int(mode);
        EXPECT_NEAR(py, -70 * std::sin(M_PI / 6), 1.0) << int(mode);
    }
}

namespace {

// Straightforward three-shear rotation, pixel by pixel, for comparison.
struct Plane {
    int64_t w = 0, h = 0;
    std::vector<int> v;  // 4 values per pixel: b, g, r, alpha
    int& at(int64_t x, int64_t y, int c) { return v[size_t(((y * w) + x) * 4 + c)]; }
};

// Blends in 4096ths: f weights a, 4096 - f weights b, and +2048 rounds to nearest. For example, f
// = 1024, a = 200, b = 0 gives 206848 / 4096 = 50.
int BlendRef(int f, int a, int b) { return std::clamp((f * a + (4096 - f) * b + 2048) / 4096, 0, 255); }

// Shifts each source line into dst by offset(l) pixels, a row when horizontal and a column
// otherwise; every place the shifted lines miss keeps the background.
void ShearRef(Plane& src, Plane& dst, bool horizontal, const std::function<double(int64_t)>& offset,
              const int bg[4]) {
    for (int64_t y = 0; y < dst.h; ++y)
        for (int64_t x = 0; x < dst.w; ++x)
            for (int c = 0; c < 4; ++c) dst.at(x, y, c) = bg[c];
    const int64_t lines = horizontal ? src.h : src.w, len = horizontal ? src.w : src.h;
    const int64_t outLen = horizontal ? dst.w : dst.h;
    for (int64_t l = 0; l < lines; ++l) {
        const double off = offset(l);
        // k is the whole shift and f the fraction in 4096ths. Output j reads source i = j - k,
        // blending i - 1 with weight f and i with 4096 - f. An offset of 2.25 makes output 5 equal
        // 0.25 of source 2 plus 0.75 of source 3.
        const int64_t k = int64_t(std::floor(off));
        const int f = int((off - std::floor(off)) * 4096.0);
        for (int64_t j = 0; j < outLen; ++j) {
            const int64_t i = j - k;
            // i runs to len inclusive, so the first and last outputs blend an edge pixel with the
            // background, and a shifted line covers len + 1 pixels.
            if (i < 0 || i > len) continue;
            for (int c = 0; c < 4; ++c) {
                const int a = i >= 1 ? (horizontal ? src.at(i - 1, l, c) : src.at(l, i - 1, c)) : bg[c];
                const int b = i < len ? (horizontal ? src.at(i, l, c) : src.at(l, i, c)) : bg[c];
                (horizontal ? dst.at(j, l, c) : dst.at(l, j, c)) = BlendRef(f, a, b);
            }
        }
    }
}

}  // namespace

TEST(Rotate, ThreeShearMatchesPixelByPixelReference) {
    for (double angle : {1.5, -1.5, 30.0, -44.9, 12.345, 100.0}) {
        TIEBitmap src;
        FillTest(src, 61, 47, 21, true);
        TIEBitmap b;
        b.Assign(src);
        Rotate(b, angle, ierFast, TRGB{7, 8, 9});
        // reference: quarter turns by the tested exact moves, then the passes
        const TRotateCanvas cv = RotateCanvas(61, 47, angle);
        TIEBitmap q;
        q.Assign(src);
        Rotate(q, 90.0 * cv.quarterTurns, ierFast, TRGB{});
        Plane p0;
        p0.w = q.Width();
        p0.h = q.Height();
        p0.v.resize(size_t(p0.w * p0.h * 4));
        for (int64_t y = 0; y < p0.h; ++y)
            for (int64_t x = 0; x < p0.w; ++x) {
                const TRGB t = q.Pixel(int32_t(x), int32_t(y));
                p0.at(x, y, 0) = t.b;
                p0.at(x, y, 1) = t.g;
                p0.at(x, y, 2) = t.r;
                p0.at(x, y, 3) = q.AlphaRow(int32_t(y))[x];
            }
        // The remaining angle cv.rest is applied by an x-shear of tan(θ/2), a y-shear of -sin(θ)
        // and another x-shear of tan(θ/2). Each line's offset is measured from its pixel centre
        // (+0.5) to the image centre and padded by half the growth of that pass. The middle pass
        // is also moved by cv.o from RotateCanvas.
        const double th = cv.rest * M_PI / 180.0, al = std::tan(th / 2.0), be = -std::sin(th);
        const double W = double(p0.w), H = double(p0.h), W1 = double(cv.w1), H1 = double(cv.h1);
        const double H2 = double(cv.height), W2 = double(cv.width);
        // Areas that no shift reaches get colour 7, 8, 9 (b, g, r) and alpha 0.
        const int bg[4] = {7, 8, 9, 0};
        Plane p1, p2, p3;
        p1.w = cv.w1, p1.h = p0.h, p1.v.resize(size_t(p1.w * p1.h * 4));
        // The first pass shifts rows into a canvas cv.w1 wide, the second shifts those columns
        // into the final height, and the third shifts rows into the final width.
        ShearRef(p0, p1, true, [&](int64_t y) { return al * (y + 0.5 - H / 2) + (W1 - W) / 2; }, bg);
        p2.w = cv.w1, p2.h = cv.height, p2.v.resize(size_t(p2.w * p2.h * 4));
        ShearRef(p1, p2, false, [&](int64_t x) { return be * (x + 0.5 - W1 / 2) + (H1 - H) / 2 - double(cv.o); }, bg);
        p3.w = cv.width, p3.h = cv.height, p3.v.resize(size_t(p3.w * p3.h * 4));
        ShearRef(p2, p3, true, [&](int64_t y) { return al * (y + 0.5 - H2 / 2) + (W2 - W1) / 2; }, bg);
        ASSERT_EQ(b.Width(), p3.w) << angle;
        ASSERT_EQ(b.Height(), p3.h) << angle;
        // Every channel and the alpha must match the reference exactly, with no tolerance.
        for (int64_t y = 0; y < p3.h; ++y)
            for (int64_t x = 0; x < p3.w; ++x) {
                const TRGB t = b.Pixel(int32_t(x), int32_t(y));
                ASSERT_EQ(t.b, p3.at(x, y, 0)) << angle << " " << x << "," << y;
                ASSERT_EQ(t.g, p3.at(x, y, 1));
                ASSERT_EQ(t.r, p3.at(x, y, 2));
                ASSERT_EQ(b.AlphaRow(int32_t(y))[x], p3.at(x, y, 3));
            }
    }
}

TEST(Rotate, BackgroundAndAlphaOfUncoveredAreas) {
    TIEBitmap b(100, 60);
    b.Fill(TRGB{10, 20, 30});
    b.EnsureAlpha(200);
    Rotate(b, 20.0, ierFast, TRGB{1, 2, 3});
    // The corner lies outside the turned image, so it gets the background colour with alpha 0,
    // while the centre keeps its colour and alpha 200.
    EXPECT_EQ(b.Pixel(0, 0), (TRGB{1, 2, 3}));
    EXPECT_EQ(b.AlphaRow(0)[0], 0);
    EXPECT_EQ(b.Pixel(b.Width() / 2, b.Height() / 2), (TRGB{10, 20, 30}));
    EXPECT_EQ(b.AlphaRow(b.Height() / 2)[b.Width() / 2], 200);
}

TEST(Rotate, OddAnglesGiveDefinedResults) {
    for (double a : {1e9, -1e9, 1e300, -1e300, std::nan(""), double(INFINITY), 0.0004, 1e-300}) {
        TIEBitmap b;
        FillTest(b, 40, 30);
        // The same bitmap goes through Rotate and then RotateAndCrop, so the width bound covers
        // both calls in sequence.
        Rotate(b, a, ierFast, TRGB{});
        RotateAndCrop(b, a, ierFast, 1.3, iecaAngledPhoto, TRGB{});
        // Only bounds are checked: for NaN, infinity and huge angles, the result stays between 1
        // and 79 pixels wide.
        EXPECT_GT(b.Width(), 0);
        EXPECT_LT(b.Width(), 80);
    }
}

TEST(Crop, RectanglesAndSkips) {
    TIEBitmap src;
    FillTest(src, 20, 10);
    struct Case {
        int x1, y1, x2, y2;
        int w, h;  // 0: unchanged
    } cases[] = {{0, 0, 19, 9, 0, 0}, {5, 0, 4, 9, 0, 0}, {0, 3, 19, 2, 0, 0}, {10, 0, 19, 9, 10, 10}, {2, 3, 7, 8, 6, 6}};
    for (const auto& c : cases) {
        TIEBitmap b;
        b.Assign(src);
        Crop(b, c.x1, c.y1, c.x2, c.y2, TRGB{});
        if (c.w == 0) {
            EXPECT_TRUE(b.SamePixels(src));
            continue;
        }
        ASSERT_EQ(b.Width(), c.w);
        ASSERT_EQ(b.Height(), c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) EXPECT_EQ(b.Pixel(x, y), src.Pixel(x + c.x1, y + c.y1));
    }
}

TEST(Canvas, EnlargeAndResize) {
    TIEBitmap src;
    FillTest(src, 8, 6);
    TIEBitmap b;
    b.Assign(src);
    EnlargeBorders(b, 10, 0, 0, 0, 255, TRGB{9, 9, 9}, TRGB{1, 1, 1});
    // Ten columns were added on the left: columns 0 to 9 hold the first colour, and old pixel (0,
    // 0) now sits at column 10.
    ASSERT_EQ(b.Width(), 18);
    EXPECT_EQ(b.Pixel(0, 0), (TRGB{9, 9, 9}));
    EXPECT_EQ(b.Pixel(9, 5), (TRGB{9, 9, 9}));
    EXPECT_EQ(b.Pixel(10, 0), src.Pixel(0, 0));
    // A 1 x 1 bitmap grows aligned left/top with the background colour.
    TIEBitmap one(1, 1);
    one.Fill(TRGB{50, 60, 70});
    EnlargeBorders(one, 2, 3, 0, 0, 255, TRGB{9, 9, 9}, TRGB{1, 1, 1});
    ASSERT_EQ(one.Width(), 3);
    ASSERT_EQ(one.Height(), 4);
    EXPECT_EQ(one.Pixel(0, 0), (TRGB{50, 60, 70}));
    // The old pixel stays at the top left, and the new bottom-right corner holds the second
    // colour.
    EXPECT_EQ(one.Pixel(2, 3), (TRGB{1, 1, 1}));
    // Centred shrink by an odd amount: one column off the left, two off the right.
    b.Assign(src);
    ImageResize(b, 5, 6, iehCenter, ievCenter, 255, TRGB{});
    ASSERT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Pixel(0, 0), src.Pixel(1, 0));
    b.Assign(src);
    // A width of 0 counts as no change, not as an empty bitmap.
    ImageResize(b, 0, 6, iehCenter, ievCenter, 255, TRGB{});
    EXPECT_TRUE(b.SamePixels(src));
    // Margins no bitmap can hold are refused before allocating.
    b.Assign(src);
    // Both calls throw: 4 billion extra columns pass the 32-bit range, and 100000 margins on each
    // axis ask for about 10^10 pixels. b is then checked to be untouched.
    EXPECT_THROW(EnlargeBorders(b, 2000000000, 0, 2000000000, 0, 255, TRGB{}, TRGB{}), EIEException);
    EXPECT_THROW(EnlargeBorders(b, 100000, 100000, 0, 0, 255, TRGB{}, TRGB{}), EIEException);
    EXPECT_TRUE(b.SamePixels(src));
}

TEST(Lens, NeutralScaleAndStretch) {
    TIEBitmap src;
    FillTest(src, 1000, 800, 4);
    TIEBitmap b;
    b.Assign(src);
    LensDistortion(b, 0, 0);
    EXPECT_TRUE(b.SamePixels(src));
    LensDistortion(b, 0, 10);
    // Scale 10 keeps the central 90 percent: 900 x 720, starting at (50, 40).
    ASSERT_EQ(b.Width(), 900);
    ASSERT_EQ(b.Height(), 720);
    EXPECT_EQ(b.Pixel(0, 0), src.Pixel(50, 40));
    // Pixels on the circle of radius norm stay in place; the centre pixel too.
    b.Assign(src);
    LensDistortion(b, 100, 0);
    EXPECT_EQ(b.Pixel(500, 400), src.Pixel(500, 400));
    EXPECT_EQ(b.Pixel(500 + 400, 400), src.Pixel(900, 400));
    EXPECT_EQ(b.Pixel(500, 0), src.Pixel(500, 0));
    // a > 0 at half the radius: m = 0.1/8 + 0.9 = 0.9125, dx 200 -> 182.5 -> 182 (half to even)
    EXPECT_EQ(b.Pixel(700, 400), src.Pixel(682, 400));
    // A scale of 100 or more asks for no pixels: unchanged.
    b.Assign(src);
    LensDistortion(b, 0, 100);
    EXPECT_TRUE(b.SamePixels(src));
    // A scale of -2000000000 would enlarge by billions of percent, so it throws.
    EXPECT_THROW(LensDistortion(b, 0, -2000000000), EIEException);
}

TEST(Lens, SameAsStretchThenCentredCanvas) {
    // Lens distortion computes only the window its canvas reduction keeps;
    // the bytes must be those of the two steps one after the other. Odd and
    // even size changes, alpha, an enlargement (negative scale) and a scale
    // that keeps nothing.
    struct Case {
        int w, h, intensity, scale;
        bool alpha;
    } cases[] = {{1000, 800, 20, 5, false}, {401, 299, -60, 30, true}, {64, 33, 90, 1, false},
                 {50, 40, 30, -20, true},   {50, 40, 30, 100, false}, {1, 3, 50, 50, false}};
    for (const Case& c : cases) {
        TIEBitmap src, got, want;
        FillTest(src, c.w, c.h, 9, c.alpha);
        got.Assign(src);
        want.Assign(src);
        // got runs the single call, while want builds the same result from RadialStretch followed
        // by a centred ImageResize.
        LensDistortion(got, c.intensity, c.scale);
        const double a = c.intensity / 1000.0;
        // Intensity i gives m = a r^3 + (1 - a) with a = i / 1000 in every channel. For example,
        // 20 gives 0.02 r^3 + 0.98, so m = 1 at r = 1.
        const TRadialCoeffs k{a, 0.0, 0.0, 1.0 - a};
        RadialStretch(want, k, k, k);
        const int64_t keep = 100 - c.scale;
        // Keeps that percentage of each side, centred: 401 x 299 at scale 30 gives 280 x 209.
        // Scale -20 enlarges to 120 percent, and scale 100 asks for 0 x 0, which ImageResize
        // treats as no change.
        ImageResize(want, c.w * keep / 100, c.h * keep / 100, iehCenter, ievCenter, 255, TRGB{0, 0, 0});
        ASSERT_EQ(got.Width(), want.Width()) << c.w << " scale " << c.scale;
        ASSERT_EQ(got.Height(), want.Height());
        EXPECT_TRUE(got.SamePixels(want)) << c.w << " scale " << c.scale;
    }
}

TEST(Lens, RadialStretchMatchesFormula) {
    // Every pixel against the formula, for even and odd sizes, with and
    // without alpha, through the vector copy and the portable one. One set of
    // coefficients for all channels (a stretch either way, a point reflection
    // that reads the image's last pixel from inside a row, displacements too
    // large to compute) and one set per channel.
    const double nan = std::nan("");
    const TRadialCoeffs uniform[] = {{0.07, 0, 0, 0.93}, {-0.05, 0, 0, 1.05}, {0, 0, 0, -1}, {1e300, 0, 0, 0},
                                     {nan, 0, 0, 1}};
    // Source coordinate along one axis, when the formula gives one inside.
    auto source = [](double v, int centre, int limit, long& s) {
        // A displacement that is NaN, infinite or at least 1e15 in size counts as outside.
        // Otherwise it is rounded to nearest, ties to even in the default mode, and offset by the
        // centre.
        if (!(std::fabs(v) < 1e15)) return false;
        s = std::lround(std::nearbyint(v)) + centre;
        return s >= 0 && s < limit;
    };
    for (auto [w, h] : {std::pair{40, 30}, std::pair{41, 29}, std::pair{1, 7}})
        for (bool alpha : {true, false})
            for (bool vector : {true, false})
                for (size_t variant = 0; variant <= std::size(uniform); ++variant) {
                    TIEBitmap src;
                    FillTest(src, w, h, 17, alpha);
                    TRadialCoeffs k[3];  // b, g, r
                    if (variant < std::size(uniform))
                        k[0] = k[1] = k[2] = uniform[variant];
                    else
                        k[0] = k[1] = {0.07, 0, 0, 0.93}, k[2] = TRadialCoeffs{0.1, 0.02, -0.01, 0.9};
                    TIEBitmap b;
                    b.Assign(src);
                    detail::UseVectorKernels(vector);
                    // RadialStretch takes red, green, blue coefficients, while k is indexed b, g,
                    // r like the bytes of a scanline.
                    RadialStretch(b, k[2], k[1], k[0]);
                    detail::UseVectorKernels(true);
                    ASSERT_EQ(b.HasAlpha(), alpha);
                    const int cx = w / 2, cy = h / 2;
                    const double norm = std::min(w, h) / 2.0;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            for (int c = 0; c < 3; ++c) {
                                // r is the distance from the centre (w/2, h/2) in units of half
                                // the shorter side, and m is the cubic a r^3 + b r^2 + c r + d in
                                // Horner form. The source offset is the target offset times m.
                                const double dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy) / norm;
                                const double m = ((k[c].a * r + k[c].b) * r + k[c].c) * r + k[c].d;
                                long sx = 0, sy = 0;
                                const bool in = source(dx * m, cx, w, sx) && source(dy * m, cy, h, sy);
                                // Outside the image, colour and alpha read 0. With d = -1 on a
                                // 40-wide row (centre 20), x = 1 reads column 39, and x = 0 would
                                // read column 40, which is outside.
                                const int want = in ? src.Scanline(int(sy))[sx * 3 + c] : 0;
                                ASSERT_EQ(b.Scanline(y)[x * 3 + c], want)
                                    << w << " alpha " << alpha << " vector " << vector << " variant " << variant
                                    << " at " << x << "," << y;
                                if (c == 0 && alpha) {
                                    ASSERT_EQ(b.AlphaRow(y)[x], in ? src.AlphaRow(int(sy))[sx] : 0);
                                }
                            }
                }
}

TEST(Resample, SizeRules) {
    struct Case {
        int w, h;
        int64_t nw, nh;
        bool keep;
        int ew, eh;
    } cases[] = {
        {400, 300, 200, 200, true, 200, 150}, {400, 300, 200, 200, false, 200, 200}, {400, 300, -1, 150, false, 200, 150},
        {400, 300, 100, -1, false, 100, 75},  {400, 300, 0, 10, false, 400, 10},     {400, 300, -50, -60, true, 50, 60},
        {400, 300, -1, -1, false, 1, 1},      {3, 1000, 1, -1, false, 1, 333},       {400, 300, 300, 300, true, 300, 225},
    };
    // -1 derives that side from the aspect ratio: 150 high on 400 x 300 gives 200 wide, and 1 wide
    // on 3 x 1000 gives 333 high. 0 keeps the old side, and with keep, 200 x 200 shrinks to fit as
    // 200 x 150.
    for (const auto& c : cases) {
        int32_t w, h;
        ResampleSize(c.w, c.h, c.nw, c.nh, c.keep, w, h);
        EXPECT_EQ(w, c.ew) << c.nw << "x" << c.nh;
        EXPECT_EQ(h, c.eh) << c.nw << "x" << c.nh;
    }
    int32_t w, h;
    // Both calls throw: 2000000000 x 2000000000 is refused, and 2000000000 high with -1 derives
    // about 2.7 billion wide on 400 x 300.
    EXPECT_THROW(ResampleSize(400, 300, 2000000000, 2000000000, false, w, h), EIEException);
    EXPECT_THROW(ResampleSize(400, 300, -1, 2000000000, false, w, h), EIEException);
}

TEST(Resample, EveryFilterKeepsFlatAreasAndSize) {
    // All 19 filter values, shrinking and enlarging, must reproduce a flat colour and alpha
    // exactly and reach the requested size.
    for (int f = 0; f <= 18; ++f) {
        for (auto [nw, nh] : {std::pair{37, 23}, std::pair{250, 180}}) {
            TIEBitmap b(101, 77);
            b.Fill(TRGB{17, 130, 240});
            b.EnsureAlpha(99);
            Resample(b, nw, nh, TResampleFilter(f), false);
            ASSERT_EQ(b.Width(), nw);
            ASSERT_EQ(b.Height(), nh);
            for (int y = 0; y < nh; ++y)
                for (int x = 0; x < nw; ++x) {
                    ASSERT_EQ(b.Pixel(x, y), (TRGB{17, 130, 240})) << f;
                    ASSERT_EQ(b.AlphaRow(y)[x], 99) << f;
                }
        }
    }
}

TEST(Resample, FilterSpecificResults) {
    // 4 x 2 -> 2 x 1 halving.
    TIEBitmap src(4, 2);
    // Halving 4 x 2 to 2 x 1 makes each output cover one 2 x 2 block of grey values.
    const uint8_t v[2][4] = {{0, 10, 100, 101}, {20, 31, 200, 255}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) src.Pixel(x, y) = TRGB{v[y][x], v[y][x], v[y][x]};
    struct Case {
        TResampleFilter f;
        uint8_t left, right;
    } cases[] = {
        {rfNone, 0, 100},          // point sampling x*W div w
        {rfNearest, 10, 101},      // pixel centres 1 and 3 of row... rows: centre 1 of 2 -> row 1? see below
        {rfWICFant, 16, 165},      // rows first: 5, 26 -> 15.5 -> 16; 101, 228 -> 164.5 -> 165
        {rfProjectBW, 0, 100},     // darkest
        {rfProjectWB, 31, 255},    // lightest
        {rfFastLinear, 15, 164},   // sample at the centre of each 2x2 block
    };
    for (const auto& c : cases) {
        TIEBitmap b;
        b.Assign(src);
        Resample(b, 2, 1, c.f, false);
        ASSERT_EQ(b.Width(), 2);
        if (c.f == rfNearest) {  // centres (2i+1)*W/(2w): x 1, 3; y 1
            EXPECT_EQ(b.Pixel(0, 0).g, 31);
            EXPECT_EQ(b.Pixel(1, 0).g, 255);
            continue;
        }
        EXPECT_EQ(b.Pixel(0, 0).g, c.left) << int(c.f);
        EXPECT_EQ(b.Pixel(1, 0).g, c.right) << int(c.f);
    }
    // Interpolating filters reproduce a linear ramp when enlarging (away from the ends).
    for (TResampleFilter f : {rfBilinear, rfWICLinear, rfBicubic, rfWICCubic, rfWICCubicHQ, rfFastLinear, rfTriangle}) {
        TIEBitmap r(50, 1);
        for (int x = 0; x < 50; ++x) r.Pixel(x, 0) = TRGB{uint8_t(4 * x), 0, 0};
        Resample(r, 100, 1, f, false);
        for (int x = 4; x < 96; ++x) EXPECT_NEAR(r.Pixel(x, 0).b, 2.0 * x - 1.0, 1.0) << int(f) << " " << x;
    }
}

// The projections against the footprint rectangle taken directly: colour is the darkest
// (BW) or lightest (WB) value over it, alpha the most opaque; shrinking, enlarging and one
// axis of each, so both passes run with and without the other.
TEST(Resample, ProjectionsMatchFootprintRectangle) {
    std::mt19937 rng(7);
    TIEBitmap src(13, 9);
    src.EnsureAlpha();
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) {
            src.Pixel(x, y) = TRGB{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
            src.AlphaRow(y)[x] = uint8_t(rng());
        }
    // The footprint of output i runs from floor(i * src / dst) to ceil((i + 1) * src / dst) and
    // covers at least one pixel. Shrinking 13 to 5, output 1 covers columns 2 to 5; enlarging 13
    // to 30, output 0 covers column 0 alone.
    auto range = [](int64_t srcLen, int64_t dstLen, int64_t i) {
        int64_t a = std::min(i * srcLen / dstLen, srcLen - 1);
        int64_t b = std::clamp<int64_t>(((i + 1) * srcLen + dstLen - 1) / dstLen, a + 1, srcLen);
        return std::pair{a, b};
    };
    const int sizes[][2] = {{5, 4}, {30, 20}, {4, 9}, {13, 2}, {31, 3}, {1, 1}};
    for (const bool darkest : {true, false})
        for (const auto& sz : sizes) {
            TIEBitmap b;
            b.Assign(src);
            Resample(b, sz[0], sz[1], darkest ? rfProjectBW : rfProjectWB, false);
            ASSERT_EQ(b.Width(), sz[0]);
            ASSERT_EQ(b.Height(), sz[1]);
            ASSERT_TRUE(b.HasAlpha());
            for (int y = 0; y < sz[1]; ++y)
                for (int x = 0; x < sz[0]; ++x) {
                    const auto [x0, x1] = range(13, sz[0], x);
                    const auto [y0, y1] = range(9, sz[1], y);
                    // Colour starts at the extreme the fold moves away from, 255 for darkest and 0
                    // for lightest, while alpha always takes the maximum.
                    uint8_t want[3] = {uint8_t(darkest ? 255 : 0), uint8_t(darkest ? 255 : 0), uint8_t(darkest ? 255 : 0)};
                    uint8_t wantA = 0;
                    for (int64_t sy = y0; sy < y1; ++sy)
                        for (int64_t sx = x0; sx < x1; ++sx) {
                            const uint8_t* p = src.Scanline(int32_t(sy)) + sx * 3;
                            for (int c = 0; c < 3; ++c) want[c] = darkest ? std::min(want[c], p[c]) : std::max(want[c], p[c]);
                            wantA = std::max(wantA, src.AlphaRow(int32_t(sy))[sx]);
                        }
                    const uint8_t* got = b.Scanline(y) + x * 3;
                    for (int c = 0; c < 3; ++c) ASSERT_EQ(got[c], want[c]) << darkest << " " << sz[0] << "x" << sz[1];
                    ASSERT_EQ(b.AlphaRow(y)[x], wantA) << darkest << " " << sz[0] << "x" << sz[1];
                }
        }
}

namespace {

// Plain bicubic rotation in double precision on the canvas of Rotate (angles
// within 45 degrees, no quarter turns): Catmull-Rom over 4 x 4 taps, taps
// outside the image read as the background.
void ReferenceBicubic(const TIEBitmap& src, double angle, TRGB bg, TIEBitmap& out) {
    const TRotateCanvas cv = RotateCanvas(src.Width(), src.Height(), angle);
    ASSERT_EQ(cv.quarterTurns, 0);
    const int64_t W = src.Width(), H = src.Height();
    out.Allocate(int32_t(cv.width), int32_t(cv.height));
    const double t = cv.rest * M_PI / 180.0, cs = std::cos(t), sn = std::sin(t);
    auto weight = [](double x) {
        x = std::fabs(x);
        // The Catmull-Rom kernel is 1 at 0 and 0 at 1 and 2, and its four taps sum to 1 at any
        // offset, so flat areas stay flat.
        return x < 1 ? 1.5 * x * x * x - 2.5 * x * x + 1 : x < 2 ? -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2 : 0.0;
    };
    for (int64_t Y = 0; Y < cv.height; ++Y)
        for (int64_t X = 0; X < cv.width; ++X) {
            const double dx = X + 0.5 - cv.width / 2.0, dy = Y + 0.5 - cv.height / 2.0;
            // Inverse mapping: the output pixel centre, measured from the canvas centre, is turned
            // back by the angle into source coordinates, and -0.5 converts to pixel index space
            // for the taps.
            const double sx = W / 2.0 + dx * cs - dy * sn - 0.5, sy = H / 2.0 + dx * sn + dy * cs - 0.5;
            const double fx = std::floor(sx), fy = std::floor(sy);
            double v[3] = {0, 0, 0};
            for (int j = -1; j <= 2; ++j)
                for (int i = -1; i <= 2; ++i) {
                    const int64_t x = int64_t(fx) + i, y = int64_t(fy) + j;
                    const bool in = x >= 0 && y >= 0 && x < W && y < H;
                    const TRGB p = in ? src.Pixel(int32_t(x), int32_t(y)) : bg;
                    const double w = weight(sx - (fx + i)) * weight(sy - (fy + j));
                    v[0] += w * p.r;
                    v[1] += w * p.g;
                    v[2] += w * p.b;
                }
            auto byte = [](double c) { return uint8_t(std::clamp(std::nearbyint(c), 0.0, 255.0)); };
            // v holds r, g, b, while TRGB's fields run b, g, r, so the values are passed in
            // reverse, each rounded and clamped to 0..255.
            out.Pixel(int32_t(X), int32_t(Y)) = TRGB{byte(v[2]), byte(v[1]), byte(v[0])};
        }
}

}  // namespace

TEST(Rotate, BicubicWithinOneLevelOfDoublePrecision) {
    // The bicubic arithmetic is ours: every byte within one level of the
    // double-precision reference, PSNR at least 50 dB, and the portable copy
    // byte for byte the vector one. The images maximise the interpolant's
    // slope (one-pixel checkerboards, random saturated colours: the position
    // and weight rounding show most there) and cover odd widths.
    struct Image {
        const char* name;
        int32_t w, h;
        std::function<TRGB(int32_t, int32_t)> pixel;
    };
    std::mt19937 rng(11);
    std::vector<TRGB> noise(size_t(64) * 64);
    // A random bit sets each channel to 0 or 255, the steepest possible change between neighbours.
    for (TRGB& c : noise) c = TRGB{uint8_t(rng() & 1 ? 255 : 0), uint8_t(rng() & 1 ? 255 : 0), uint8_t(rng() & 1 ? 255 : 0)};
    TIEBitmap photo;
    FillTest(photo, 157, 111, 3);
    for (int y = 40; y < 70; ++y)
        for (int x = 30; x < 90; ++x) photo.Pixel(x, y) = (x / 6 + y / 6) % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
    const Image images[] = {
        {"photo-like", 157, 111, [&](int32_t x, int32_t y) { return photo.Pixel(x, y); }},
        {"checkerboard", 61, 47,
         [](int32_t x, int32_t y) { return (x + y) % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0}; }},
        {"saturated noise", 63, 64, [&](int32_t x, int32_t y) { return noise[size_t(y * 64 + x)]; }},
        {"stripes", 5, 9, [](int32_t x, int32_t) { return x % 2 ? TRGB{255, 0, 255} : TRGB{0, 255, 0}; }},
    };
    const double angles[] = {0.1, -0.1, 1.5, -1.5, 10.0, -10.0, 45.0, -44.9, 33.7, -8.25};
    for (const Image& im : images) {
        TIEBitmap src;
        src.Allocate(im.w, im.h);
        for (int32_t y = 0; y < im.h; ++y)
            for (int32_t x = 0; x < im.w; ++x) src.Pixel(x, y) = im.pixel(x, y);
        for (double angle : angles) {
            TIEBitmap ref, got;
            ReferenceBicubic(src, angle, TRGB{9, 200, 31}, ref);
            got.Assign(src);
            Rotate(got, angle, ierBicubic, TRGB{9, 200, 31});
            ASSERT_EQ(got.Width(), ref.Width());
            ASSERT_EQ(got.Height(), ref.Height());
            int worst = 0;
            double squares = 0;
            for (int32_t y = 0; y < ref.Height(); ++y)
                for (int64_t i = 0; i < int64_t(ref.Width()) * 3; ++i) {
                    const int d = std::abs(int(got.Scanline(y)[i]) - int(ref.Scanline(y)[i]));
                    worst = std::max(worst, d);
                    squares += double(d) * d;
                }
            const double mse = squares / (double(ref.Width()) * ref.Height() * 3);
            EXPECT_LE(worst, 1) << im.name << " " << angle;
            // PSNR is only defined for a non-zero error; 50 dB allows a mean squared error of
            // about 0.65 levels.
            if (mse > 0) {
                EXPECT_GE(10 * std::log10(255.0 * 255.0 / mse), 50.0) << im.name << " " << angle;
            }
            TIEBitmap portable;
            portable.Assign(src);
            detail::UseVectorKernels(false);
            Rotate(portable, angle, ierBicubic, TRGB{9, 200, 31});
            detail::UseVectorKernels(true);
            // The portable path must equal the vector path byte for byte, not just stay within the
            // tolerance.
            EXPECT_TRUE(portable.SamePixels(got)) << im.name << " " << angle;
        }
    }
}

TEST(RotateAndCrop, InsetSameAsRotateAndCropThenCrop) {
    // The inset is cut out of the rotation's window directly: every mode,
    // both code paths, margins that fit, touch the edge or do not fit.
    struct Case {
        double angle;
        TIEAntialiasMode mode;
        bool alpha;
        TCropInset inset;
        bool fused;
    } cases[] = {{1.5, ierBicubic, false, {40, 7, 13, 40}, true},  {-7.3, ierBicubic, false, {0, 0, 1, 0}, true},
                 {91.5, ierBicubic, true, {5, 6, 7, 8}, true},     {12.0, ierBilinear, false, {9, 3, 0, 2}, true},
                 {-30.0, ierNone, false, {3, 3, 3, 3}, true},      {3.0, ierFast, false, {4, 4, 4, 4}, false},
                 {2.0, ierBicubic, false, {400, 0, 400, 0}, false}, {0.0, ierBicubic, false, {4, 4, 4, 4}, false}};
    for (bool vector : {true, false}) {
        for (const Case& c : cases) {
            TIEBitmap src, a, b;
            FillTest(src, 703, 419, 9, c.alpha);
            detail::UseVectorKernels(vector);
            a.Assign(src);
            bool fused = RotateAndCropInset(a, c.angle, c.mode, 1.3, iecaAngledPhoto, TRGB{4, 5, 6}, c.inset);
            // When RotateAndCropInset reports that it did not cut the inset, the caller crops
            // afterwards. Either way, the bytes must equal RotateAndCrop followed by the same
            // crop.
            if (!fused)
                Crop(a, c.inset.left, c.inset.top, a.Width() - 1 - c.inset.right, a.Height() - 1 - c.inset.bottom,
                     TRGB{7, 8, 9});
            b.Assign(src);
            RotateAndCrop(b, c.angle, c.mode, 1.3, iecaAngledPhoto, TRGB{4, 5, 6});
            Crop(b, c.inset.left, c.inset.top, b.Width() - 1 - c.inset.right, b.Height() - 1 - c.inset.bottom,
                 TRGB{7, 8, 9});
            detail::UseVectorKernels(true);
            // In this table the combined path is expected in every case except three: ierFast, the
            // 0-degree angle, and insets of 400 left and right, which do not fit the crop of a
            // 703-wide source.
            EXPECT_EQ(fused, c.fused) << c.angle;
            EXPECT_TRUE(a.SamePixels(b)) << c.angle << " vector " << vector;
        }
    }
}

TEST(RotateAndCrop, SameAsRotateThenCentredCanvas) {
    // The interpolating modes compute only the kept window; the bytes must be
    // those of the whole canvas cut down, alpha included.
    struct Case {
        double angle;
        TIEAntialiasMode mode;
        TIECropAlgorithm algorithm;
        bool alpha;
    } cases[] = {{1.5, ierBicubic, iecaAngledPhoto, false},   {-7.3, ierBicubic, iecaSkewedDocument, false},
                 {91.5, ierBicubic, iecaAngledPhoto, true},   {12.0, ierBilinear, iecaAngledPhoto, true},
                 {-30.0, ierNone, iecaSkewedDocument, false}, {3.0, ierFast, iecaAngledPhoto, false}};
    for (const Case& c : cases) {
        TIEBitmap src, a, b;
        FillTest(src, 131, 97, 5, c.alpha);
        a.Assign(src);
        RotateAndCrop(a, c.angle, c.mode, 1.3, c.algorithm, TRGB{4, 5, 6});
        b.Assign(src);
        Rotate(b, c.angle, c.mode, TRGB{4, 5, 6});
        int32_t cw = 0, ch = 0;
        // The reference rotates the whole canvas and then cuts it, centred, to RotateCropSize; the
        // cropped call must give the same bytes.
        RotateCropSize(131, 97, c.angle, 1.3, c.algorithm, cw, ch);
        ImageResize(b, cw, ch, iehCenter, ievCenter, 255, TRGB{4, 5, 6});
        EXPECT_TRUE(a.SamePixels(b)) << c.angle;
        EXPECT_EQ(a.HasAlpha(), c.alpha);
    }
}
