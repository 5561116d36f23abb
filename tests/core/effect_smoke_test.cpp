/*
 * Checks the stored sizes only: a default effect is saved as 437 bytes and an empty effect chain
 * as 23.
 */
#include <gtest/gtest.h>

#include "core/base/Stream.h"
#include "core/effects/EffectsList.h"

using namespace tavelo;

TEST(EffectStreamSize, DefaultEffectAndChains) {
    TIEImageEffect e;
    TMemoryStream m;
    e.SaveToStream(m);
    EXPECT_EQ(m.Size(), 437);
    TIEImageEffectsList chain;
    TMemoryStream c;
    chain.SaveToStream(c);
    EXPECT_EQ(c.Size(), 23);
}
