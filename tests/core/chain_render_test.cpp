/*
 * Drives a bitmap's own effects chain and checks when Update renders only a newly appended effect
 * and when it renders from the original, what Apply, disabling and resetting leave behind, how a
 * frame rendered elsewhere is taken over, and how a viewer's tag selects the reduced fast-preview
 * copy. FakeViewer plays the viewer: it attaches itself to the bitmap, counts redraw and change
 * calls, and answers a redraw request by updating the chain with its own context. FullRender gives
 * the expected image for comparisons.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PixelTestUtil.h"
#include "core/base/EIEException.h"
#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"
#include "core/processing/ImageProc.h"

using namespace tavelo;

namespace {

// Holds the bitmap by reference, so each test declares it after the bitmap; it is then destroyed
// first, and its destructor detaches it while the bitmap still exists.
class FakeViewer : public IBitmapViewer {
public:
    FakeViewer(TIEBitmap& bmp, uint32_t tag) : bitmap(bmp), tag(tag), proc(this) { bmp.SetViewer(this); }
    ~FakeViewer() override { bitmap.SetViewer(nullptr); }
    // Renders as a viewer with this tag does.
    TChainRenderContext Context() const { return {tag}; }
    void RequestRedraw() override {
        ++redraws;
        bitmap.EffectsChain().Update(false, Context());
    }
    void ImageChangedByChain() override { ++changes; }
    TIEBitmap* IEBitmap() override { return &bitmap; }
    TImageProc* Proc() override { return &proc; }

    TIEBitmap& bitmap;
    uint32_t tag;
    TImageProc proc;
    int redraws = 0, changes = 0;
};

TIEImageEffect& AddLevels(TIEImageEffectsList& chain, uint8_t shadow) {
    TIEImageEffect& e = chain.Items(chain.Add(peLevels));
    e.Levels_Shadow_ = shadow;
    return e;
}

// Copies the original and runs the whole chain at full resolution, giving the result the tests
// compare against.
void FullRender(const TIEBitmap& original, TIEImageEffectsList& chain, TIEBitmap& out) {
    out.Assign(original);
    ApplyChainFullResolution(out, chain);
}

}  // namespace

TEST(ChainRender, IncrementalOnlyForOneAppendedEffect) {
    TIEBitmap owner(20, 12);
    test::FillTestPattern(owner);
    TIEImageEffectsList& chain = owner.EffectsChain();
    chain.SetEnabled(true);
    const TRGB poke = CreateRGB(1, 2, 3);

    // One effect appended to an empty chain renders in full.
    AddLevels(chain, 10);
    // The full render overwrites the poked pixel.
    owner.Pixel(0, 0) = poke;
    chain.Update(false);
    EXPECT_NE(owner.Pixel(0, 0), poke);

    AddLevels(chain, 20);
    chain.Update(true);
    owner.Pixel(0, 0) = poke;  // marks the owner's current pixels
    AddLevels(chain, 30);
    EXPECT_EQ(chain.ChangeState(), eccAddedNew);
    // An incremental render applies only item 2 to the current pixels, so the poked pixel must
    // equal the poke passed through item 2 alone, which the one-pixel bitmap computes.
    chain.Update(false);
    TIEBitmap one;
    test::OnePixel(one, poke.r, poke.g, poke.b);
    ApplyEffectToBitmap(one, chain.Items(2), {});
    EXPECT_EQ(owner.Pixel(0, 0), one.Pixel(0, 0));  // applied on top of the poked pixel
    EXPECT_EQ(chain.ChangeState(), eccNoChange);

    // Two appended: full render from the original.
    AddLevels(chain, 40);
    AddLevels(chain, 50);
    // Two effects added since the last render count as a change, not as an addition.
    EXPECT_EQ(chain.ChangeState(), eccChanged);
    chain.Update(false);
    TIEBitmap expect;
    FullRender(chain.OriginalBitmap(), chain, expect);
    EXPECT_TRUE(owner.SamePixels(expect));

    // Another group's field does not count as a change.
    chain.Items(1).Crop_Left = 77;
    EXPECT_EQ(chain.ChangeState(), eccNoChange);
    // Inserting at the front forces a full render; at the end does not.
    chain.Insert(chain.Count(), peLevels);
    EXPECT_EQ(chain.ChangeState(), eccAddedNew);
    chain.Update(false);
    chain.Insert(0, peLevels);
    EXPECT_EQ(chain.ChangeState(), eccChanged);
}

TEST(ChainRender, ApplyMakesResultPermanent) {
    TIEBitmap owner(33, 21);
    test::FillTestPattern(owner);
    TIEImageEffectsList& chain = owner.EffectsChain();
    // The chain starts disabled, so Apply throws; the second call checks the message.
    EXPECT_THROW(chain.Apply(), EIEException);  // disabled
    try {
        chain.Apply();
    } catch (const EIEException& e) {
        EXPECT_STREQ(e.what(), "Effects Chain is not active");
    }
    TIEImageEffectsList free;
    try {
        free.Apply();
        FAIL();
    } catch (const EIEException& e) {
        EXPECT_STREQ(e.what(), "Cannot apply unless attached to a TIEBitmap");
    }

    chain.SetEnabled(true);
    AddLevels(chain, 60).Levels_OutHighlight = 200;
    TIEBitmap expect;
    FullRender(chain.OriginalBitmap(), chain, expect);
    // After Apply the chain is empty but still enabled, and the original becomes the rendered
    // result, so later effects build on it.
    chain.Apply();
    EXPECT_EQ(chain.Count(), 0);
    EXPECT_TRUE(chain.Enabled());
    EXPECT_EQ(chain.ChangeState(), eccNoChange);
    EXPECT_TRUE(chain.OriginalBitmap().SamePixels(owner));
    EXPECT_TRUE(owner.SamePixels(expect));

    // Disabling puts the original back; IE_Reset on a disabled chain does nothing.
    AddLevels(chain, 90);
    chain.Update(true);
    EXPECT_FALSE(owner.SamePixels(expect));
    chain.SetEnabled(false);
    EXPECT_TRUE(owner.SamePixels(expect));
    chain.IE_Reset(true);
    EXPECT_FALSE(chain.Enabled());
    EXPECT_TRUE(chain.HasOriginalBitmap());
}

// A frame rendered from a copy of the items is taken in place of a render:
// the pixels are swapped, and the chain is rendered for the state the copy
// had, so a later edit still counts as a change.
TEST(ChainRender, AdoptedFrameCountsAsRenderedForItsState) {
    TIEBitmap owner(20, 12);
    test::FillTestPattern(owner);
    TIEImageEffectsList& chain = owner.EffectsChain();
    chain.SetEnabled(true);
    AddLevels(chain, 40);
    TIEImageEffectsList copy;
    copy.Assign(chain);
    // The hash of item 0 when the copy was taken, which is the state the frame is rendered from.
    const std::vector<int32_t> state{chain.Items(0).AsHash()};
    TIEBitmap frame;
    FullRender(chain.OriginalBitmap(), copy, frame);
    TIEBitmap rendered, before;
    rendered.Assign(frame);
    before.Assign(owner);

    chain.Items(0).Levels_Shadow_ = 41;  // edited while the frame rendered
    // Adoption swaps pixels: the owner gets the frame and the frame gets the owner's previous
    // pixels. The rendered state becomes the old hash, so the edit to 41 is still pending, and
    // putting back 40 makes the chain match again.
    ASSERT_TRUE(chain.AdoptRenderedFrame(frame, state));
    EXPECT_TRUE(owner.SamePixels(rendered));
    EXPECT_TRUE(frame.SamePixels(before));
    EXPECT_EQ(chain.ChangeState(), eccChanged);
    chain.Items(0).Levels_Shadow_ = 40;
    EXPECT_EQ(chain.ChangeState(), eccNoChange);

    TIEImageEffectsList unowned;
    // Without an owner there is nothing to swap with, so the call returns false and the frame is
    // untouched.
    EXPECT_FALSE(unowned.AdoptRenderedFrame(frame, state));
    EXPECT_TRUE(frame.SamePixels(before));
}

TEST(ChainRender, ApplySavesUndoOnTheViewer) {
    TIEBitmap owner(10, 10);
    test::FillTestPattern(owner);
    FakeViewer viewer(owner, kMainViewerTag);
    viewer.proc.AutoUndo = true;
    std::string caption;
    int32_t op = 0;
    bool sameAsOriginal = false;
    TIEImageEffectsList& chain = owner.EffectsChain();
    chain.SetEnabled(true);
    // The check runs inside the callback, so the saved image is compared with the original as it
    // is at the moment of saving, and the redo list must also be cleared.
    viewer.proc.OnSaveUndo = [&](const TIEBitmap& image, const std::string& c, int32_t, bool clearRedo, int32_t o) {
        caption = c;
        op = o;
        sameAsOriginal = image.SamePixels(chain.OriginalBitmap()) && clearRedo;
    };
    AddLevels(chain, 50);
    chain.Apply();
    EXPECT_EQ(caption, "Apply Effects");
    EXPECT_EQ(op, 136);
    EXPECT_TRUE(sameAsOriginal);
}

TEST(ChainRender, FastPreviewOnlyInTheMainViewer) {
    TIEBitmap owner(1000, 1000);
    test::FillTestPattern(owner);
    FakeViewer viewer(owner, kMainViewerTag);
    TIEImageEffectsList& chain = owner.EffectsChain();
    chain.SetEnabled(true);
    AddLevels(chain, 30);
    chain.Update(true, viewer.Context());
    EXPECT_EQ(chain.FastPreviewBitmap(), nullptr);  // small photo, no auto-enhance
    EXPECT_EQ(owner.Width(), 1000);
}

TEST(ChainRender, LargePhotoUsesReducedCopyAndScaledCrop) {
    for (uint32_t tag : {kMainViewerTag, 0u}) {
        TIEBitmap owner(4000, 3000);
        owner.Fill(CreateRGB(90, 120, 150));
        FakeViewer viewer(owner, tag);
        TIEImageEffectsList& chain = owner.EffectsChain();
        chain.SetEnabled(true);
        TIEImageEffect& crop = chain.Items(chain.Add(peCrop));
        crop.Crop_Left = crop.Crop_Top = crop.Crop_Right = crop.Crop_Bottom = 100;
        // In the main viewer, 4000 x 3000 is rendered on a 1600 x 1200 copy, a factor of 0.4, so
        // the crop of 100 acts as 40 per side and gives 1520 x 1120; any other tag renders at full
        // size, 3800 x 2800. Either way the item keeps 100.
        chain.Update(true, viewer.Context());
        if (tag == kMainViewerTag) {
            ASSERT_NE(chain.FastPreviewBitmap(), nullptr);
            EXPECT_EQ(chain.FastPreviewBitmap()->Width(), 1600);
            EXPECT_EQ(chain.FastPreviewBitmap()->Height(), 1200);
            EXPECT_EQ(owner.Width(), 1600 - 80);
            EXPECT_EQ(owner.Height(), 1200 - 80);
        } else {
            EXPECT_EQ(chain.FastPreviewBitmap(), nullptr);
            EXPECT_EQ(owner.Width(), 3800);
            EXPECT_EQ(owner.Height(), 2800);
        }
        EXPECT_EQ(chain.Items(0).Crop_Left, 100);
        EXPECT_EQ(chain.Items(0).Crop_Bottom, 100);
        EXPECT_EQ(chain.ChangeState(), eccNoChange);
        if (tag == kMainViewerTag) {
            // Apply renders at full resolution.
            chain.Apply();
            EXPECT_EQ(owner.Width(), 3800);
            EXPECT_EQ(owner.Height(), 2800);
        }
    }
}

TEST(ChainRender, ErrorDuringRenderRestoresAndRendersAgain) {
    TIEBitmap owner(4000, 3000);
    owner.Fill(CreateRGB(10, 20, 30));
    FakeViewer viewer(owner, kMainViewerTag);
    TIEImageEffectsList& chain = owner.EffectsChain();
    chain.SetEnabled(true);
    AddLevels(chain, 5);
    TIEImageEffect& crop = chain.Items(chain.Add(peCrop));
    crop.Crop_Left = 100;
    int calls = 0;
    // The second progress call throws in the middle of the render.
    viewer.proc.OnProgress = [&](TObject*, int32_t) {
        if (++calls == 2) throw EIEException("stop");
    };
    // The failed update must leave the items as they were and the state marked changed, so the
    // next Update renders again.
    EXPECT_THROW(chain.Update(true, viewer.Context()), EIEException);
    EXPECT_EQ(chain.Items(1).Crop_Left, 100);
    EXPECT_EQ(chain.ChangeState(), eccChanged);
    viewer.proc.OnProgress = nullptr;
    chain.Update(false, viewer.Context());  // not blocked by a stale render guard
    // Only a left crop of 100, scaled to 40 on the 1600-wide copy.
    EXPECT_EQ(owner.Width(), 1600 - 40);
    EXPECT_EQ(chain.ChangeState(), eccNoChange);
}

TEST(ChainRender, AutoEnhanceCachedOnTheSameSizeCopyAndActsFirst) {
    TIEBitmap owner(1000, 1000);
    test::FillTestPattern(owner, 9);
    for (int32_t y = 0; y < 1000; ++y)  // bright, slightly tinted area for the white balance
        for (int32_t x = 0; x < 200; ++x) owner.Pixel(x, y) = CreateRGB(240, 230, 215);
    FakeViewer viewer(owner, kMainViewerTag);
    TIEImageEffectsList& chain = owner.EffectsChain();
    chain.SetEnabled(true);
    AddLevels(chain, 40).Levels_Highlight = 200;
    TIEImageEffect& ae = chain.Items(chain.Add(peAutoEnhance));
    ae.AutoEnhance_Method = 4;
    // At 1000 x 1000 the copy is full size; it is kept together with the hash of the auto-enhance
    // item it was enhanced for.
    chain.Update(true, viewer.Context());
    ASSERT_NE(chain.FastPreviewBitmap(), nullptr);
    EXPECT_EQ(chain.FastPreviewBitmap()->Width(), 1000);  // small photo: full-size copy
    EXPECT_EQ(chain.FastPreviewAutoEnhanceState(), uint32_t(chain.Items(1).AsHash()));
    EXPECT_TRUE(chain.Items(1).Enabled);  // re-enabled after the render

    // With the reduced copy, auto-enhance acts before the levels.
    TIEBitmap expect;
    expect.Assign(chain.OriginalBitmap());
    // Auto-enhance (item 1) first, then the levels (item 0), the order the preview uses.
    ApplyEffectToBitmap(expect, chain.Items(1), {});
    ApplyEffectToBitmap(expect, chain.Items(0), {});
    EXPECT_TRUE(owner.SamePixels(expect));

    // Another effect's change keeps the cached copy.
    const TIEBitmap* cached = chain.FastPreviewBitmap();
    // Only the levels change, so the auto-enhance hash still matches and the same copy object is
    // reused.
    chain.Items(0).Levels_Shadow_ = 10;
    chain.Update(true, viewer.Context());
    EXPECT_EQ(chain.FastPreviewBitmap(), cached);

    // At full resolution every effect acts in list order.
    TIEBitmap listOrder;
    listOrder.Assign(chain.OriginalBitmap());
    ApplyChainFullResolution(listOrder, chain);
    // Apply renders in list order and drops the preview copy.
    chain.Apply();
    EXPECT_TRUE(owner.SamePixels(listOrder));
    EXPECT_FALSE(listOrder.SamePixels(expect));  // the order made a difference
    EXPECT_EQ(chain.FastPreviewBitmap(), nullptr);
}
