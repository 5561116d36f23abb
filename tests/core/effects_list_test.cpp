// The chain as an owning list: ownership, indices, change state, enabling.
#include <gtest/gtest.h>

#include "core/base/Bitmap.h"
#include "core/base/EIEException.h"
#include "core/effects/EffectsList.h"
#include "../common/ChainTracking.h"

using namespace tavelo;

namespace {
using Tracking = TIEImageEffectsListTestPeer;

// Clears the changed flag and records one hash per current item as the rendered state, so that
// `ChangeState` afterwards compares against exactly these items, as if a render had just finished.
void MarkRendered(TIEImageEffectsList& c) {
    Tracking::Changed(c) = false;
    Tracking::RenderedState(c).clear();
    for (int i = 0; i < c.Count(); ++i) Tracking::RenderedState(c).push_back(c.Items(i).AsHash());
}
}  // namespace

// A non-bitmap owner throws from the constructor, so `FAIL()` is reached only if nothing was
// thrown. A chain with a bitmap owner starts disabled, while one without an owner starts enabled.
// Building a chain on the stack with `bmp` as owner still leaves `bmp` reporting no chain of its
// own.
TEST(EffectsList, OwnerMustBeABitmap) {
    TObject notABitmap;
    try {
        TIEImageEffectsList chain(&notABitmap);
        FAIL();
    } catch (const EIEException& e) {
        EXPECT_STREQ(e.what(), "Owner must be a TIEBitmap");
    }
    TIEBitmap bmp;
    TIEImageEffectsList attached(&bmp);
    EXPECT_FALSE(attached.Enabled());
    EXPECT_EQ(attached.Owner(), &bmp);
    TIEImageEffectsList free;
    EXPECT_TRUE(free.Enabled());
    EXPECT_FALSE(bmp.EffectsChain_Enabled());
    EXPECT_FALSE(bmp.HasEffectsChain());
}

// On an empty list, `CurrentItem` throws `EIEException`, while indexed access and `Delete` throw
// `EListIndexError`. `Items(i)` also makes `i` the current index, which is why the bare call
// `Items(3)` is followed by an index check.
TEST(EffectsList, IndicesAndCurrentItem) {
    TIEImageEffectsList c;
    EXPECT_THROW(c.CurrentItem(), EIEException);
    EXPECT_THROW(c.Items(0), EListIndexError);
    EXPECT_THROW(c.Delete(0), EListIndexError);
    // Four items at indices 0..3, so 4 and -1 are the first indices out of range on each side.
    for (TPreviewEffect op : {peLevels, peCrop, peRotate, peHSL_}) c.Add(op);
    EXPECT_THROW(c.Items(4), EListIndexError);
    EXPECT_THROW(c.Items(-1), EListIndexError);
    c.Items(3);
    EXPECT_EQ(c.CurrentItemIndex(), 3);
    EXPECT_EQ(c.CurrentItem().Operation, peHSL_);
    c.Delete(3);
    EXPECT_EQ(c.CurrentItem().Operation, peRotate);  // clamped to the last item
    auto replacement = std::make_unique<TIEImageEffect>();
    replacement->Operation = peSharpen;
    c.SetItems(0, std::move(replacement));
    EXPECT_EQ(c.Items(0).Operation, peSharpen);
    EXPECT_EQ(c.EffectToIndex(peRotate), 2);
    EXPECT_EQ(c.CurrentItemIndex(), 2);  // the search visits items
    EXPECT_EQ(c.EffectToIndex(peAutoEnhance), -1);
}

// `Add(e)` stores a copy, so the later edit of `e` does not reach the list; the stored item keeps
// the default mid-tone of 128. Inserting at `Count` or at a negative index appends without setting
// the changed flag, and the inserted item becomes current. Inserting before existing items sets
// the flag. An index past `Count` throws.
TEST(EffectsList, AddCopiesAndInsertMarksEarlierChanges) {
    TIEImageEffectsList c;
    TIEImageEffect e;
    e.Operation = peLevels;
    c.Add(e);
    e.Levels_MidTone = 10;
    EXPECT_EQ(c.Items(0).Levels_MidTone, 128);  // a copy was stored

    Tracking::Changed(c) = false;
    c.Insert(1, peCrop);  // at the end
    EXPECT_FALSE(Tracking::Changed(c));
    EXPECT_EQ(c.CurrentItemIndex(), 1);
    c.Insert(-1, peRotate);  // negative appends
    EXPECT_EQ(c.Items(2).Operation, peRotate);
    EXPECT_FALSE(Tracking::Changed(c));
    c.Insert(0, peHSL_);
    EXPECT_TRUE(Tracking::Changed(c));
    EXPECT_EQ(c.Items(0).Operation, peHSL_);
    EXPECT_THROW(c.Insert(9, peHSL_), EListIndexError);
}

// `ChangeState` compares the items' hashes with the rendered state. It reports `eccChanged` when
// nothing was ever rendered, `eccNoChange` when they match, and `eccAddedNew` when exactly one
// item was appended. A second appended item, a disabled item or a deletion gives `eccChanged`.
TEST(EffectsList, ChangeState) {
    TIEImageEffectsList c;
    c.Add(peLevels);
    c.Add(peCrop);
    EXPECT_EQ(c.ChangeState(), eccChanged);  // never rendered
    MarkRendered(c);
    EXPECT_EQ(c.ChangeState(), eccNoChange);
    // The edited field belongs to another operation's group, so the item's hash does not change.
    c.Items(0).Crop_Left = 50;  // another group of a levels effect
    EXPECT_EQ(c.ChangeState(), eccNoChange);
    c.Add(peRotate);
    EXPECT_EQ(c.ChangeState(), eccAddedNew);
    c.Add(peHSL_);
    EXPECT_EQ(c.ChangeState(), eccChanged);
    MarkRendered(c);
    c.Items(1).Enabled = false;
    EXPECT_EQ(c.ChangeState(), eccChanged);
    MarkRendered(c);
    c.Delete(3);
    EXPECT_EQ(c.ChangeState(), eccChanged);
    // `Clear` empties the rendered state too, so only the changed flag has to be reset by hand for
    // the both-empty case.
    c.Clear();
    EXPECT_TRUE(Tracking::RenderedState(c).empty());
    Tracking::Changed(c) = false;
    EXPECT_EQ(c.ChangeState(), eccNoChange);  // both empty
    Tracking::RenderedState(c) = {1};
    EXPECT_EQ(c.ChangeState(), eccChanged);  // exactly one of the two empty
}

// Property names match regardless of case (`FLIP_HORZ`, `rotate_backgroundcolor`), and values may
// be bool, integer or text. The first matching index wins, so item 1, which keeps its defaults, is
// found before item 2 wherever both match.
TEST(EffectsList, EffectToIndexMatchesProperties) {
    TIEImageEffectsList c;
    c.Add(peHSLCol);
    c.Add(peRotate);
    c.Add(peRotate);
    c.Items(2).Flip_Horz = true;
    c.Items(2).Rotate_Angle = 90;
    EXPECT_EQ(c.EffectToIndex(peRotate, "FLIP_HORZ", true), 2);
    EXPECT_EQ(c.EffectToIndex(peRotate, "FLIP_HORZ", false), 1);
    EXPECT_EQ(c.EffectToIndex(peRotate, "ROTATE_ANGLE", int32_t(90)), 2);
    EXPECT_EQ(c.EffectToIndex(peRotate, "rotate_backgroundcolor", "CLWHITE"), 1);
    EXPECT_EQ(c.EffectToIndex(peRotate, "NO_SUCH", "1"), -1);
}

// Switched on for the main viewer, a photo above the reduced-editing limits
// moves into the original (held once) and the owner shows the reduced copy;
// emptied it shows the reduced original, switched off the whole one again.
// Elsewhere, or for a small photo, switching on is the plain snapshot.
TEST(EffectsList, EnablingForTheViewerMovesALargePhoto) {
    // 2400 x 1500 is 3,600,000 pixels, above the reduced-editing limits. Each pixel mixes x, y and
    // their xor, so any shift or scaling of the pixels shows. `copy` keeps the full pixels for the
    // comparisons below.
    TIEBitmap photo(2400, 1500), copy;
    for (int32_t y = 0; y < photo.Height(); ++y)
        for (int32_t x = 0; x < photo.Width(); ++x) photo.Pixel(x, y) = CreateRGB(uint8_t(x), uint8_t(y), uint8_t(x ^ y));
    copy.Assign(photo);
    TIEImageEffectsList& chain = photo.EffectsChain();
    chain.EnableFor(TChainRenderContext{kMainViewerTag});
    ASSERT_TRUE(chain.Enabled());
    EXPECT_TRUE(chain.OriginalBitmap().SamePixels(copy));
    ASSERT_NE(chain.FastPreviewBitmap(), nullptr);
    EXPECT_TRUE(photo.SamePixels(*chain.FastPreviewBitmap()));
    EXPECT_LE(int64_t(photo.Width()) * photo.Height(), TIEImageEffectsList::kFastPreviewMaxPixels);
    // Less than half the full byte size shows that the owner gave its full buffer to the original
    // rather than keeping a second copy.
    EXPECT_LT(photo.Capacity(), copy.ByteSize() / 2);

    // After a render the owner still holds only the reduced preview.
    chain.Add(peLevels);
    chain.Update(true, TChainRenderContext{kMainViewerTag});
    EXPECT_LT(photo.Capacity(), copy.ByteSize() / 2);
    ASSERT_NE(chain.FastPreviewBitmap(), nullptr);
    TIEBitmap reduced;
    reduced.Assign(*chain.FastPreviewBitmap());
    chain.Clear();
    EXPECT_TRUE(photo.SamePixels(reduced));
    chain.SetEnabled(false);
    EXPECT_TRUE(photo.SamePixels(copy));

    // Another viewer's context, and a small photo: the owner keeps its pixels.
    chain.EnableFor(TChainRenderContext{});
    EXPECT_TRUE(photo.SamePixels(copy));
    EXPECT_TRUE(chain.OriginalBitmap().SamePixels(copy));
    TIEBitmap small(40, 30);
    small.Fill(CreateRGB(1, 2, 3));
    small.EffectsChain().EnableFor(TChainRenderContext{kMainViewerTag});
    EXPECT_EQ(small.Width(), 40);
    EXPECT_TRUE(small.EffectsChain().OriginalBitmap().SamePixels(small));
}

// Switching on takes a snapshot of the owner. Switching off empties the items and puts the
// snapshot back, overwriting the pixels rendered meanwhile (1,2,3).
TEST(EffectsList, EnablingSnapshotsAndDisablingRestoresTheOwner) {
    TIEBitmap bmp(4, 3);
    bmp.Fill(CreateRGB(10, 20, 30));
    TIEImageEffectsList& chain = bmp.EffectsChain();
    EXPECT_FALSE(chain.Enabled());
    bmp.SetEffectsChain_Enabled(true);
    EXPECT_TRUE(bmp.EffectsChain_Enabled());
    ASSERT_TRUE(chain.HasOriginalBitmap());
    EXPECT_TRUE(chain.OriginalBitmap().SamePixels(bmp));

    chain.Add(peLevels);
    bmp.Fill(CreateRGB(1, 2, 3));  // as if rendered
    bmp.SetEffectsChain_Enabled(false);
    EXPECT_EQ(chain.Count(), 0);
    EXPECT_EQ(bmp.Pixel(0, 0), CreateRGB(10, 20, 30));

    // Reset on a disabled chain does nothing; on an enabled one it empties it.
    chain.IE_Reset(true);
    EXPECT_FALSE(chain.Enabled());
    bmp.SetEffectsChain_Enabled(true);
    chain.Add(peCrop);
    bmp.Fill(CreateRGB(7, 7, 7));
    // `IE_Reset(false)` keeps the chain enabled, empties it and takes a new snapshot from the
    // owner's current pixels, here (7,7,7).
    chain.IE_Reset(false);
    EXPECT_TRUE(chain.Enabled());
    EXPECT_EQ(chain.Count(), 0);
    EXPECT_EQ(chain.OriginalBitmap().Pixel(0, 0), CreateRGB(7, 7, 7));
    // `IE_Reset(true)` switches the chain off and drops its original.
    chain.IE_Reset(true);
    EXPECT_FALSE(chain.Enabled());
    EXPECT_FALSE(chain.HasOriginalBitmap());
}
