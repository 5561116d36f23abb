/*
 * Tests thumbnail loading from files written by the image writer. The result fits inside the
 * requested box with its aspect kept and is never enlarged. The EXIF orientation of a JPEG is
 * applied, a missing file throws, and loads running on four threads at once match single loads. A
 * second test checks that reduction averages each whole source box, with rounding.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TestUtil.h"
#include "core/base/EIEException.h"
#include "core/io/ImageIO.h"
#include "core/io/Thumbnail.h"

using namespace tavelo;

namespace {
// Fills a gradient across both axes, with a bright block in the top-left quarter, so two pixels
// are enough to read the orientation of a thumbnail.
void Photo(TIEBitmap& b, int32_t w, int32_t h) {
    b.Allocate(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Pixel(x, y) = CreateRGB(uint8_t(x * 255 / w), uint8_t(y * 255 / h), 90);
    for (int32_t y = 0; y < h / 4; ++y)
        for (int32_t x = 0; x < w / 4; ++x) b.Pixel(x, y) = CreateRGB(250, 250, 250);  // bright top-left block
}
}  // namespace

TEST(Thumbnail, SizesOrientationAndFormats) {
    test::TempDir dir;
    TIEBitmap src;
    Photo(src, 640, 480);
    TIEImageIO io;
    // Only rot.jpg carries this EXIF tag. The loader turns that file upright, so the 640 by 480
    // image fits 160 by 160 as 120 wide and 160 high.
    io.Params.EXIF_Data.Main = {TIETiffTag{274, 3, 1, std::string("\x06\x00", 2)}};
    io.SaveToFile(dir.file("rot.jpg"), src);
    TIEImageIO plain;
    plain.SaveToFile(dir.file("a.png"), src);
    plain.SaveToFile(dir.file("a.jpg"), src);

    TIEBitmap t;
    TIOParams info;
    LoadThumbnail(dir.file("rot.jpg"), 160, 160, t, &info);
    EXPECT_EQ(t.Width(), 120);
    EXPECT_EQ(t.Height(), 160);
    EXPECT_EQ(info.OriginalWidth, 640);
    // Upright: the bright block, top-left in the stored image, is now top-right.
    EXPECT_GT(t.Pixel(110, 5).r, 200);
    EXPECT_LT(t.Pixel(5, 5).r, 150);

    LoadThumbnail(dir.file("a.png"), 160, 100, t);
    // The scale is the smaller of 160/640 and 100/480, about 0.208, so the width of 640 becomes
    // 133.
    EXPECT_EQ(t.Width(), 133);
    EXPECT_EQ(t.Height(), 100);
    LoadThumbnail(dir.file("a.jpg"), 1000, 1000, t);  // never enlarged
    EXPECT_EQ(t.Width(), 640);
    EXPECT_THROW(LoadThumbnail(dir.file("missing.jpg"), 100, 100, t), EIEException);

    // Several threads at once give what one thread gives.
    TIEBitmap ref1, ref2;
    LoadThumbnail(dir.file("a.jpg"), 96, 96, ref1);
    LoadThumbnail(dir.file("a.png"), 96, 96, ref2);
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 10; ++k) {
                TIEBitmap b;
                LoadThumbnail(dir.file((i + k) % 2 ? "a.jpg" : "a.png"), 96, 96, b);
                if (!b.SamePixels((i + k) % 2 ? ref1 : ref2)) ++bad;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(Thumbnail, ReduceAveragesWholeBoxes) {
    TIEBitmap src, out;
    src.Allocate(4, 2);
    src.Fill(CreateRGB(0, 0, 0));
    src.Pixel(0, 0) = CreateRGB(255, 100, 4);
    ReduceBitmap(src, 2, 1, out);
    ASSERT_EQ(out.Width(), 2);
    EXPECT_EQ(out.Pixel(0, 0), CreateRGB(64, 25, 1));  // (255 + 2) / 4, (100 + 2) / 4, (4 + 2) / 4
    EXPECT_EQ(out.Pixel(1, 0), CreateRGB(0, 0, 0));
}
