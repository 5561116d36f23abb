/*
 * Applies image-effect records to a bitmap, one record at a time or a whole effects list. A table
 * maps each operation to up to three handlers: an apply function that runs the record with
 * progress and finish notifications, an optional builder of per-channel lookup tables, and an
 * optional per-pixel kernel builder. When a list runs, consecutive table and kernel records are
 * gathered. They are written in a single pass over the pixels just before the next record that
 * needs the whole image, or at the end, or when an exception passes through. TImageProc resolves
 * the destination from its own bitmap, its viewer or a given object, and relays undo, progress and
 * finish callbacks. Free functions also predict a chain's result size and apply a chain to a
 * full-size bitmap or to a reduced copy.
 */
#include "core/processing/ImageProc.h"

#include <algorithm>
#include <vector>
#include <memory>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/base/EIEException.h"
#include "core/effects/EditRules.h"
#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"
#include "core/processing/ColorAdjust.h"
#include "core/processing/ColorCurve.h"
#include "core/processing/ColorHSLBatch.h"
#include "core/processing/ColorMemo.h"
#include "core/processing/AutoEnhance.h"
#include "core/processing/Geometry.h"
#include "core/processing/OtherFilters.h"
#include "core/processing/Resample.h"
#include "core/processing/LevelsAdjust.h"
#include "core/processing/ToneAdjust.h"

namespace tavelo {

// Bound to a bitmap, that bitmap is used directly; the viewer pointer is left at its default.
TImageProc::TImageProc(TIEBitmap* bitmap) : fBitmap(bitmap) {}
TImageProc::TImageProc(IBitmapViewer* viewer) : fViewer(viewer) {}
TImageProc::~TImageProc() = default;

// An attached bitmap wins over a viewer. With neither, or with a viewer that shows no image, the
// result is null, whereas ResolveDestination throws in those cases.
TIEBitmap* TImageProc::WorkBitmap() const {
    if (fBitmap) return fBitmap;
    return fViewer ? fViewer->IEBitmap() : nullptr;
}

// Forwards to OnSaveUndo only when a handler is set; without one the call does nothing.
void TImageProc::SaveUndo(const TIEBitmap& image, const std::string& caption, int32_t kind, bool clearRedo,
                          int32_t op) {
    if (OnSaveUndo) OnSaveUndo(image, caption, kind, clearRedo, op);
}

// Created on first access, so a processor that never previews holds no record; later calls return
// the same object.
TIEImageEffect& TImageProc::IEPreviewParams() {
    if (!fPreviewParams) fPreviewParams = std::make_unique<TIEImageEffect>();
    return *fPreviewParams;
}

// Copies the preview record and the progress and finish handlers from other; OnSaveUndo is not
// copied.
void TImageProc::AssignNotifications(TImageProc& other) {
    IEPreviewParams().Assign(other.IEPreviewParams());
    OnProgress = other.OnProgress;
    OnFinishWork = other.OnFinishWork;
}

void TImageProc::Update() {
    if (fViewer) fViewer->RequestRedraw();
}

// With no dest, the processor's own viewer takes priority over its own bitmap. With a dest, a
// bitmap is returned as it is, and a viewer is replaced by its bitmap, which the second round
// returns. Any other object throws.
TIEBitmap* TImageProc::ResolveDestination(TObject* dest) const {
    if (!dest) {
        if (fViewer) {
            TIEBitmap* b = fViewer->IEBitmap();
            if (!b) throw EIEException("The viewer shows no image");
            return b;
        }
        if (!fBitmap) throw EIEException("No image is attached");
        return fBitmap;
    }
    // Repeat for a viewer: its current bitmap is the destination.
    for (int depth = 0; depth < 2; ++depth) {
        if (auto* b = dynamic_cast<TIEBitmap*>(dest)) return b;
        auto* v = dynamic_cast<IBitmapViewer*>(dest);
        if (!v) break;
        TIEBitmap* b = v->IEBitmap();
        if (!b) throw EIEException("The viewer shows no image");
        dest = b;
    }
    throw EIEException("Invalid destination: a bitmap or an image viewer is required");
}

// Runs a single record: the given one, or the preview record when source is null. It returns the
// record's description only when the apply reports success, else an empty string. Redraw and the
// finish notification happen in both cases.
std::string TImageProc::ApplyPreviews(TObject* dest, const TIEImageEffect* source, const TIEEffectContext& context) {
    TIEBitmap* bmp = ResolveDestination(dest);
    const TIEImageEffect& effect = source ? *source : IEPreviewParams();
    std::string result;
    if (ApplyEffectToBitmap(*bmp, effect, OnProgress, context)) result = effect.Description();
    Update();
    FinishWork();
    return result;
}

namespace {

// The curve of a colour-curve record, read as ApplyEffectToBitmap reads it.
void ReadRecordCurve(const TIEImageEffect& e, TIEColorCurve& curve) {
    // Starting from reset curves means an empty or partly read text leaves the unread part as
    // after ResetAllCurves.
    curve.ResetAllCurves();
    if (e.ColorCurve_CurvePoints.empty()) return;
    try {
        curve.ReadCurveFromStr(e.ColorCurve_CurvePoints);
    } catch (const EIEException&) {
        // A damaged curve text applies with whatever was read.
    }
}

// Round for values that may lie outside int32 (stored records can hold any
// double): saturates instead of overflowing.
int32_t RoundSat(double v) {
    // NaN is the only value unequal to itself, so it rounds to 0.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    // nearbyint follows the current rounding mode, by default to nearest with halves to even, so
    // 2.5 gives 2 and 3.5 gives 4.
    return int32_t(std::nearbyint(v));
}

// Clamps a 64-bit value into int32, e.g. 3000000000 becomes INT32_MAX.
int32_t SatInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The same for sizes, which the resample rules take as 64-bit values.
int64_t RoundSat64(double v) {
    // The ±4e18 caps lie inside the int64 range, so the final cast cannot overflow.
    if (!(v == v)) return 0;
    if (v >= 4e18) return int64_t(4e18);
    if (v <= -4e18) return -int64_t(4e18);
    return int64_t(std::nearbyint(v));
}

// One operation with its own progress series and finish notification.
template <class Op>
void Step(TImageProc& proc, Op&& op) {
    // The progress object lives only for this call; op must not keep the pointer.
    TIEProgress p = proc.BeginProgress();
    op(&p);
    proc.FinishWork();
}

// t must hold 256 entries; all three channels get the same mapping.
void SameTables(const uint8_t* t, uint8_t tr[256], uint8_t tg[256], uint8_t tb[256]) {
    std::copy_n(t, 256, tr);
    std::copy_n(t, 256, tg);
    std::copy_n(t, 256, tb);
}

void IdentityTables(uint8_t tr[256], uint8_t tg[256], uint8_t tb[256]) {
    uint8_t id[256];
    for (int i = 0; i < 256; ++i) id[i] = uint8_t(i);
    SameTables(id, tr, tg, tb);
}

// The three channel tables as one kernel (blue, green, red in memory order).
TPixelKernel TablesKernel(const uint8_t tr[256], const uint8_t tg[256], const uint8_t tb[256]) {
    // Shared storage lets every copy of the returned kernel use one 768-byte block that outlives
    // this call.
    auto t = std::make_shared<std::array<uint8_t, 768>>();
    std::copy_n(tb, 256, t->data());
    std::copy_n(tg, 256, t->data() + 256);
    std::copy_n(tr, 256, t->data() + 512);
    return [t](uint8_t* px, int32_t n) {
        const uint8_t* k = t->data();
        // n counts pixels of three bytes each. For bytes (10, 20, 30) the result is k[10], k[256 +
        // 20], k[512 + 30].
        for (int32_t i = 0; i < n * 3; i += 3) {
            px[i] = k[px[i]];
            px[i + 1] = k[256 + px[i + 1]];
            px[i + 2] = k[512 + px[i + 2]];
        }
    };
}

// ---- brightness, contrast, exposure, tone ranges, gamma ----------------------

// The six steps without progress: exposure and contrast as one table before,
// gamma as one after, the tone ranges between them.
struct BCESteps {
    // pre holds exposure then contrast, post holds gamma; the 101-entry arrays are lightness
    // tables for the three tone ranges.
    uint8_t pre[256], post[256];
    double lHi[101], lSh[101], lMi[101];
    bool doHi, doSh, doMi;
    explicit BCESteps(const TIEImageEffect& e) {
        uint8_t tmp[256];
        ExposureTable(e.BrightnessContrastExposure_Exposure, pre);
        // Contrast is looked up on the exposure result, so pre[i] = contrast[exposure[i]]. When
        // Contrast3Table reports false, pre is exposure alone.
        if (Contrast3Table(e.BrightnessContrastExposure_Contrast, 0, tmp))
            for (int i = 0; i < 256; ++i) pre[i] = tmp[pre[i]];
        // A gamma that GammaTable declines becomes the identity, so post can always be applied.
        if (!GammaTable(e.BrightnessContrastExposure_Gamma, post))
            for (int i = 0; i < 256; ++i) post[i] = uint8_t(i);
        double cHi[101], cSh[101], cMi[101];
        // Each tone range yields a curve and a flag; lightness tables are built only for the
        // ranges whose flag is true.
        doHi = ToneRangeCurve(ietrHighlights, 0, 100, e.BrightnessContrastExposure_Highlights, cHi);
        doSh = ToneRangeCurve(ietrShadows, 0, 100, e.BrightnessContrastExposure_Shadows, cSh);
        doMi = ToneRangeCurve(ietrMidtones, 0, 100, e.BrightnessContrastExposure_Midtones, cMi);
        if (doHi) ToneRangeLightness(cHi, lHi);
        if (doSh) ToneRangeLightness(cSh, lSh);
        if (doMi) ToneRangeLightness(cMi, lMi);
    }
    // With no tone range active, the record reduces to pre followed by post.
    bool TablesOnly() const { return !doHi && !doSh && !doMi; }
};

// Returns false, with the output tables unwritten, when a tone range is active. Otherwise it
// composes post after pre. E.g. pre[100] = 120 and post[120] = 130 give t[100] = 130 in all three
// channels.
bool BCETables(const TIEImageEffect& e, uint8_t tr[256], uint8_t tg[256], uint8_t tb[256]) {
    const BCESteps s(e);
    if (!s.TablesOnly()) return false;
    uint8_t t[256];
    for (int i = 0; i < 256; ++i) t[i] = s.post[s.pre[i]];
    SameTables(t, tr, tg, tb);
    return true;
}

// The kernel keeps the order of the separate steps: pre, highlights, shadows, midtones, then post.
// The shared const steps let kernel copies reuse one set of tables.
TPixelKernel BCEKernel(const TIEImageEffect& e) {
    auto s = std::make_shared<const BCESteps>(e);
    return [s](uint8_t* px, int32_t n) {
        for (int32_t x = 0; x < n * 3; ++x) px[x] = s->pre[px[x]];
        if (s->doHi) ToneRangeRow(s->lHi, px, n);
        if (s->doSh) ToneRangeRow(s->lSh, px, n);
        if (s->doMi) ToneRangeRow(s->lMi, px, n);
        for (int32_t x = 0; x < n * 3; ++x) px[x] = s->post[px[x]];
    };
}

bool ApplyBCE(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    // With a progress handler, or on an empty bitmap, each of the six steps gets its own progress
    // series and finish notification. This gives six FinishWork calls instead of none.
    if (proc.OnProgress || bmp.IsEmpty()) {
        // Separate operations, each with its own progress and finish.
        Step(proc, [&](TIEProgress* p) { Exposure(bmp, e.BrightnessContrastExposure_Exposure, p); });
        Step(proc, [&](TIEProgress* p) { Contrast3(bmp, e.BrightnessContrastExposure_Contrast, 0, true, true, true, p); });
        Step(proc, [&](TIEProgress* p) { ToneRange(bmp, ietrHighlights, 0, 100, e.BrightnessContrastExposure_Highlights, p); });
        Step(proc, [&](TIEProgress* p) { ToneRange(bmp, ietrShadows, 0, 100, e.BrightnessContrastExposure_Shadows, p); });
        Step(proc, [&](TIEProgress* p) { ToneRange(bmp, ietrMidtones, 0, 100, e.BrightnessContrastExposure_Midtones, p); });
        Step(proc, [&](TIEProgress* p) { GammaCorrect(bmp, e.BrightnessContrastExposure_Gamma, true, true, true, p); });
        return true;
    }
    // Without progress the six steps run as one pass over the pixels: the
    // table steps compose exactly and the tone passes see the same bytes.
    uint8_t tr[256], tg[256], tb[256];
    // ApplyChannelTables takes the tables in blue, green, red order, matching the byte order in
    // memory.
    if (BCETables(e, tr, tg, tb))
        ApplyChannelTables(RowsOf(bmp), tb, tg, tr, nullptr);
    else
        ApplyPixelKernel(RowsOf(bmp), BCEKernel(e));
    return true;
}

// ---- temperature, tint, saturation -----------------------------------------

TPixelKernel TempTintSatKernel(const TIEImageEffect& e) {
    // Temperature shifts red by T, green by T/2 and blue by -T/2; tint shifts red by N/2, green by
    // -N/2 and blue by N. E.g. T = 5: 5 / 2.0 = 2.5 rounds to 2, giving 5, 2, -2.
    const int32_t T = e.TempTintSat_Temp, N = e.TempTintSat_Tint;
    const int32_t t2 = RoundSat(T / 2.0), n2 = RoundSat(N / 2.0);
    auto t = std::make_shared<std::array<uint8_t, 768>>();
    uint8_t* r1 = t->data();
    uint8_t* g1 = r1 + 256;
    uint8_t* b1 = r1 + 512;
    uint8_t r2[256], g2[256], b2[256];
    IntensityRGBByRangeTables(ieirHighlights, T, t2, -t2, r1, g1, b1);
    IntensityRGBByRangeTables(ieirHighlights, n2, -n2, N, r2, g2, b2);
    // Composes the tint table after the temperature table per channel, so one lookup does both.
    for (int i = 0; i < 256; ++i) {
        r1[i] = r2[r1[i]];
        g1[i] = g2[g1[i]];
        b1[i] = b2[b1[i]];
    }
    // Sat maps to a factor, e.g. 0 gives 1.0, -100 gives 0.0 and 50 gives 1.5; the row function
    // receives it together with the composed tables.
    const double k = (e.TempTintSat_Sat + 100.0) / 100.0;
    return [t, k](uint8_t* px, int32_t n) {
        SaturationRow(k, t->data(), t->data() + 256, t->data() + 512, px, n);
    };
}

bool ApplyTempTintSat(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    // The same condition as ApplyBCE: separate steps when progress is reported or the bitmap is
    // empty, else one kernel pass.
    if (proc.OnProgress || bmp.IsEmpty()) {
        const int32_t T = e.TempTintSat_Temp, N = e.TempTintSat_Tint;
        const int32_t t2 = RoundSat(T / 2.0), n2 = RoundSat(N / 2.0);
        Step(proc, [&](TIEProgress* p) { IntensityRGBByRange(RowsOf(bmp), ieirHighlights, T, t2, -t2, p); });
        Step(proc, [&](TIEProgress* p) { IntensityRGBByRange(RowsOf(bmp), ieirHighlights, n2, -n2, N, p); });
        Step(proc, [&](TIEProgress* p) { AdjustSaturation(bmp, e.TempTintSat_Sat, p); });
        return true;
    }
    ApplyPixelKernel(RowsOf(bmp), TempTintSatKernel(e));
    return true;
}

// ---- the other colour records -------------------------------------------------

bool ApplyHSL(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    // A list applies HSL records through HSLKernel when the rows are valid; this apply serves
    // single records and the fallback.
    Step(proc, [&](TIEProgress* p) { HSLvar(RowsOf(bmp), e.HSL_H_, e.HSL_S_, e.HSL_L_, e.HSL_MinHue, e.HSL_MaxHue, p); });
    return true;
}
TPixelKernel HSLKernel(const TIEImageEffect& e) {
    return HSLvarKernel(e.HSL_H_, e.HSL_S_, e.HSL_L_, e.HSL_MinHue, e.HSL_MaxHue);
}

bool RGBTables(const TIEImageEffect& e, uint8_t tr[256], uint8_t tg[256], uint8_t tb[256]) {
    // Range 0 adjusts all tones. A ranged table that the builder declines leaves the channels
    // unchanged. This builder returns true for every record, so RGB records in a list always fold
    // into the accumulated tables.
    if (e.RGB_Range == 0)
        IntensityRGBAllTables(e.RGB_R_, e.RGB_G, e.RGB_B, tr, tg, tb);
    else if (!IntensityRGBByRangeTables(e.RGB_Range, e.RGB_R_, e.RGB_G, e.RGB_B, tr, tg, tb))
        IdentityTables(tr, tg, tb);
    return true;
}
bool ApplyRGB(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    // The rows are taken once, before the step, and the lambda uses that view.
    const TPixelRows rows = RowsOf(bmp);
    Step(proc, [&](TIEProgress* p) {
        if (e.RGB_Range != 0)
            IntensityRGBByRange(rows, e.RGB_Range, e.RGB_R_, e.RGB_G, e.RGB_B, p);
        else
            IntensityRGBAll(rows, e.RGB_R_, e.RGB_G, e.RGB_B, p);
    });
    return true;
}

// Six passes over hue bands: red, green, blue, yellow, cyan, magenta.
struct GrayPass {
    // Each pass adjusts pixels whose hue lies in lo..hi by amount; the pass with desaturate set
    // also desaturates. Passes run in array order, each on the previous pass's output.
    int32_t amount, lo, hi;
    bool desaturate;
};
void GrayPasses(const TIEImageEffect& e, GrayPass passes[6]) {
    passes[0] = {e.GrayScaleBalance_Red, 335, 25, false};
    passes[1] = {e.GrayScaleBalance_Green, 85, 155, false};
    passes[2] = {e.GrayScaleBalance_Blue, 215, 265, false};
    passes[3] = {e.GrayScaleBalance_Yellow, 45, 75, false};
    passes[4] = {e.GrayScaleBalance_Cyan, 165, 195, false};
    passes[5] = {e.GrayScaleBalance_Magenta, 285, 315, true};
}
bool ApplyGrayScaleBalance(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    GrayPass passes[6];
    GrayPasses(e, passes);
    // Six steps, so six progress series and six finish notifications.
    for (const GrayPass& pass : passes)
        Step(proc, [&](TIEProgress* p) { GrayScaleBalancePass(RowsOf(bmp), pass.amount, pass.lo, pass.hi, pass.desaturate, p); });
    return true;
}
TPixelKernel GrayScaleBalanceRecordKernel(const TIEImageEffect& e) {
    GrayPass passes[6];
    GrayPasses(e, passes);
    std::vector<TPixelKernel> k;
    // Kernels follow the order of GrayPasses, the same as ApplyGrayScaleBalance, so a list run
    // gives the same bytes.
    for (const GrayPass& pass : passes) k.push_back(GrayScaleBalanceKernel(pass.amount, pass.lo, pass.hi, pass.desaturate));
    return [k](uint8_t* px, int32_t n) {
        for (const TPixelKernel& f : k) f(px, n);
    };
}

bool HSLColTables(const TIEImageEffect& e, uint8_t tr[256], uint8_t tg[256], uint8_t tb[256]) {
    // An enabled colorize declines tables, so the kernel or the apply runs. A disabled one becomes
    // identity tables that fold into the accumulated tables without changing them.
    if (e.HSL_Col_Enabled) return false;
    IdentityTables(tr, tg, tb);
    return true;
}
bool ApplyHSLCol(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    // A disabled record runs no step and so sends no finish notification. Lightness is passed as a
    // fraction, e.g. 50 becomes 0.5.
    if (e.HSL_Col_Enabled)
        Step(proc, [&](TIEProgress* p) { Colorize(bmp, e.HSL_HCol, e.HSL_SCol, e.HSL_LCol_ / 100.0, p); });
    return true;
}
TPixelKernel HSLColKernel(const TIEImageEffect& e) {
    return ColorizeKernel(e.HSL_HCol, e.HSL_SCol, e.HSL_LCol_ / 100.0);
}

bool CurveTables(const TIEImageEffect& e, uint8_t tr[256], uint8_t tg[256], uint8_t tb[256]) {
    TIEColorCurve curve;
    // Reading through ReadRecordCurve keeps these tables equal to what the direct path applies.
    ReadRecordCurve(e, curve);
    curve.ApplyTables(tr, tg, tb);
    return true;
}
bool ApplyColorCurve(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect&, const TIEEffectContext& ctx) {
    // Reached without ApplyEffectToBitmap there may be no curve: an identity
    // curve changes nothing.
    if (ctx.ColorCurve) ctx.ColorCurve->ApplyCurve(bmp);
    // No Step is used here, so there is no progress series, only the finish notification.
    proc.FinishWork();
    return true;
}

bool LevelsTables(const TIEImageEffect& e, uint8_t tr[256], uint8_t tg[256], uint8_t tb[256]) {
    uint8_t t[256];
    // A levels setting that LevelsTable declines becomes identity tables for all channels.
    if (!LevelsTable(e.Levels_Shadow_, e.Levels_MidTone, e.Levels_Highlight, e.Levels_OutShadow,
                     e.Levels_OutHighlight, t)) {
        IdentityTables(tr, tg, tb);
        return true;
    }
    uint8_t id[256];
    for (int i = 0; i < 256; ++i) id[i] = uint8_t(i);
    // Channel 0 puts the table in all three channels, 1 only in tr, 2 only in tg, 3 only in tb.
    // Any other value leaves all three at identity, e.g. ch = 2 gives tr = id, tg = t, tb = id.
    const int32_t ch = e.Levels_Channel;
    std::copy_n((ch == 0 || ch == 1) ? t : id, 256, tr);
    std::copy_n((ch == 0 || ch == 2) ? t : id, 256, tg);
    std::copy_n((ch == 0 || ch == 3) ? t : id, 256, tb);
    return true;
}
bool ApplyLevels(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    Step(proc, [&](TIEProgress* p) {
        AdjustLevels(RowsOf(bmp), e.Levels_Shadow_, e.Levels_MidTone, e.Levels_Highlight, e.Levels_OutShadow,
                     e.Levels_OutHighlight, e.Levels_Channel, p);
    });
    return true;
}

bool ApplyReplaceColor(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    Step(proc, [&](TIEProgress* p) {
        ReplaceColor(RowsOf(bmp), e.REPLACECOLOR_H, e.REPLACECOLOR_S, e.REPLACECOLOR_L, e.REPLACECOLOR_COLOR,
                     e.REPLACECOLOR_FUZZINESS, p);
    });
    return true;
}
TPixelKernel ReplaceColorRecordKernel(const TIEImageEffect& e) {
    return ReplaceColorKernel(e.REPLACECOLOR_H, e.REPLACECOLOR_S, e.REPLACECOLOR_L, e.REPLACECOLOR_COLOR,
                              e.REPLACECOLOR_FUZZINESS);
}

// ---- geometry and filters ----------------------------------------------------

bool ApplyRotate(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext& ctx) {
    // Flips run before the rotation, each as its own step, and they run even when the angle is
    // zero.
    if (e.Flip_Horz) Step(proc, [&](TIEProgress*) { Flip(bmp, fdHorizontal); });
    if (e.Flip_Vert) Step(proc, [&](TIEProgress*) { Flip(bmp, fdVertical); });
    if (e.Rotate_Angle != 0.0) {
        // Previews force the fast mode; the crop variant fills with proc.Background, while plain
        // rotation fills with the record's resolved background colour.
        const TIEAntialiasMode mode = ctx.IsPreview ? TIEAntialiasMode(ierFast) : e.Rotate_Antialias;
        if (e.Rotate_AndCrop)
            Step(proc, [&](TIEProgress*) {
                RotateAndCrop(bmp, e.Rotate_Angle, mode, 1.3, e.Rotate_CropAlgorithm, ColorToRGB(proc.Background));
            });
        else
            Step(proc, [&](TIEProgress*) {
                Rotate(bmp, e.Rotate_Angle, mode, ColorToRGB(proc.ResolveColor(e.Rotate_BackgroundColor)));
            });
    }
    return true;
}

bool ApplyCrop(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext& ctx) {
    // A reduced preview copy takes the margins scaled to its size (a scale of
    // 1 keeps them as they are).
    const int32_t left = ScaledCropMargin(e.Crop_Left, ctx.CropScaleX);
    const int32_t top = ScaledCropMargin(e.Crop_Top, ctx.CropScaleY);
    const int32_t right = ScaledCropMargin(e.Crop_Right, ctx.CropScaleX);
    const int32_t bottom = ScaledCropMargin(e.Crop_Bottom, ctx.CropScaleY);
    const int64_t W = bmp.Width(), H = bmp.Height();
    const TRGB fill = ColorToRGB(proc.ResolveColor(e.Crop_BackgroundColor));
    // Positive margins cut inside the image; negative margins become borders added after the crop.
    // E.g. W = 100, left = 10, right = -5: x1 = 10, x2 = 99, the crop keeps 90 columns, then 5 are
    // added on the right, giving 95.
    const int64_t x1 = std::max(0, left), y1 = std::max(0, top);
    const int64_t x2 = W - std::max(0, right) - 1, y2 = H - std::max(0, bottom) - 1;
    Step(proc, [&](TIEProgress*) { Crop(bmp, x1, y1, x2, y2, fill); });
    Step(proc, [&](TIEProgress*) {
        EnlargeBorders(bmp, -int64_t(std::min(0, left)), -int64_t(std::min(0, top)), -int64_t(std::min(0, right)),
                       -int64_t(std::min(0, bottom)), 255, fill, ColorToRGB(proc.Background));
    });
    return true;
}

// A straightening with its crop followed by a crop record whose margins lie
// inside: the rotation computes only the pixels the second crop keeps
// instead of writing them all and copying most of them again. False (and
// nothing done) when the pair does not qualify; the bytes are those of the
// two records.
bool ApplyRotateThenCrop(TIEBitmap& bmp, const TIEImageEffect& rot, const TIEImageEffect& crop,
                         const TIEEffectContext& ctx) {
    // Only a rotation with its crop and a non-zero angle, followed by a crop record, can pair.
    if (rot.Operation != peRotate || !rot.Rotate_AndCrop || rot.Rotate_Angle == 0.0 || crop.Operation != peCrop)
        return false;
    const TCropInset inset{ScaledCropMargin(crop.Crop_Left, ctx.CropScaleX), ScaledCropMargin(crop.Crop_Top, ctx.CropScaleY),
                           ScaledCropMargin(crop.Crop_Right, ctx.CropScaleX),
                           ScaledCropMargin(crop.Crop_Bottom, ctx.CropScaleY)};
    // A negative margin would need an added border, which the inset rotation cannot produce, so
    // the pair declines and nothing has been done yet.
    if (inset.left < 0 || inset.top < 0 || inset.right < 0 || inset.bottom < 0) return false;
    // A local processor is used, so the caller's progress and finish handlers take no part.
    TImageProc proc(&bmp);
    if (rot.Flip_Horz) Step(proc, [&](TIEProgress*) { Flip(bmp, fdHorizontal); });
    if (rot.Flip_Vert) Step(proc, [&](TIEProgress*) { Flip(bmp, fdVertical); });
    const TIEAntialiasMode mode = ctx.IsPreview ? TIEAntialiasMode(ierFast) : rot.Rotate_Antialias;
    bool done = false;
    Step(proc, [&](TIEProgress*) {
        done = RotateAndCropInset(bmp, rot.Rotate_Angle, mode, 1.3, rot.Rotate_CropAlgorithm,
                                  ColorToRGB(proc.Background), inset);
    });
    // When RotateAndCropInset reports false, the crop record's rectangle is cut in a separate
    // step, measured on the bitmap as it then is.
    if (!done) {
        const TRGB fill = ColorToRGB(proc.ResolveColor(crop.Crop_BackgroundColor));
        Step(proc, [&](TIEProgress*) {
            Crop(bmp, inset.left, inset.top, bmp.Width() - inset.right - 1, bmp.Height() - inset.bottom - 1, fill);
        });
    }
    // True tells the list to count the crop record as done with this rotation.
    return true;
}

}  // namespace

// Predicts the width and height a chain produces without touching pixels. It returns false when it
// cannot: on a resize record, or on a rotation of a size beyond int32. A disabled chain leaves the
// sizes unchanged and returns true.
bool ChainResultSize(const TIEImageEffectsList& constChain, int64_t& width, int64_t& height) {
    auto& chain = const_cast<TIEImageEffectsList&>(constChain);
    if (!chain.Enabled()) return true;
    for (int32_t i = 0; i < chain.Count(); ++i) {
        const TIEImageEffect& e = chain.Items(i);
        // Once a size is zero or below, every later record is skipped.
        if (!e.Enabled || width <= 0 || height <= 0) continue;
        switch (e.Operation) {
            case peRotate:
                if (e.Rotate_Angle == 0.0) break;
                if (width > INT32_MAX || height > INT32_MAX) return false;
                if (e.Rotate_AndCrop) {
                    int32_t w = 0, h = 0;
                    // The factor 1.3 and the crop algorithm match those ApplyRotate passes, so the
                    // prediction follows the same size rule.
                    RotateCropSize(int32_t(width), int32_t(height), e.Rotate_Angle, 1.3, e.Rotate_CropAlgorithm, w, h);
                    width = w;
                    height = h;
                } else {
                    const TRotateCanvas c = RotateCanvas(int32_t(width), int32_t(height), e.Rotate_Angle);
                    width = c.width;
                    height = c.height;
                }
                break;
            case peCrop: {
                // As ApplyCrop: the rectangle inside the margins (nothing when
                // it is empty), then the borders of negative margins.
                const int64_t x1 = std::max(0, e.Crop_Left), y1 = std::max(0, e.Crop_Top);
                const int64_t x2 = width - std::max(0, e.Crop_Right) - 1, y2 = height - std::max(0, e.Crop_Bottom) - 1;
                if (x2 >= x1 && y2 >= y1) {
                    width = x2 - x1 + 1;
                    height = y2 - y1 + 1;
                }
                width += -int64_t(std::min(0, e.Crop_Left)) - int64_t(std::min(0, e.Crop_Right));
                height += -int64_t(std::min(0, e.Crop_Top)) - int64_t(std::min(0, e.Crop_Bottom));
                break;
            }
            // A resize stops the prediction: the function reports that the size is unknown.
            case peResize: return false;
            default: break;
        }
    }
    return true;
}

namespace {

bool ApplyResize(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext& ctx) {
    int64_t w, h;
    if (e.Resize_ByPercent) {
        // By percent, e.g. a 640-pixel width at 50 gives 320; absolute sizes are rounded and
        // saturated the same way.
        w = RoundSat64(bmp.Width() * e.Resize_Width / 100);
        h = RoundSat64(bmp.Height() * e.Resize_Height / 100);
    } else {
        w = RoundSat64(e.Resize_Width);
        h = RoundSat64(e.Resize_Height);
    }
    // Previews force the fast linear filter.
    const TResampleFilter filter = ctx.IsPreview ? TResampleFilter(rfFastLinear) : e.Resize_QualityFilter;
    Step(proc, [&](TIEProgress*) { Resample(bmp, w, h, filter, e.Resize_MaintainAR); });
    return true;
}

bool ApplyOtherEffects(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    // Only lens distortion exists here; other methods change nothing.
    if (e.OtherEffect_Method == kLensDistortionMethod) Step(proc, [&](TIEProgress*) { LensDistortion(bmp, e.EfValue1, e.EfValue2); });
    return true;
}

bool ApplyUserFilter(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    Step(proc, [&](TIEProgress*) { ApplyFilter(bmp, e.UserFilter_Values); });
    return true;
}

bool ApplyEqualize(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    // Thresholding to black and white runs first, then the equalization, then the optional
    // automatic equalization, each as its own step.
    Step(proc, [&](TIEProgress*) {
        Threshold(bmp, e.Equalization_ThresholdDown, e.Equalization_ThresholdUp, CreateRGB(0, 0, 0),
                  CreateRGB(255, 255, 255));
    });
    Step(proc, [&](TIEProgress*) { HistEqualize(bmp, e.Equalization_EqDown, e.Equalization_EqUp); });
    if (e.Equalization_AutoEqualize) Step(proc, [&](TIEProgress*) { HistAutoEqualize(bmp); });
    return true;
}

bool ApplyBumpMap(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext& ctx) {
    int32_t left = e.BumpMap_Left, top = e.BumpMap_Top, width = e.BumpMap_Width, height = e.BumpMap_Height;
    // A selection replaces the record's rectangle. Its width and height are computed in 64 bits
    // and clamped, e.g. Left = -2000000000 and Right = 2000000000 give INT32_MAX.
    if (ctx.HasSelection) {
        left = ctx.SelectionRect.Left;
        top = ctx.SelectionRect.Top;
        width = SatInt32(int64_t(ctx.SelectionRect.Right) - ctx.SelectionRect.Left);
        height = SatInt32(int64_t(ctx.SelectionRect.Bottom) - ctx.SelectionRect.Top);
    }
    Step(proc, [&](TIEProgress*) { BumpMapping(bmp, left, top, width, height, e.BumpMap_Src, e.BumpMap_Col); });
    return true;
}

bool ApplyGradientMap(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext&) {
    Step(proc, [&](TIEProgress*) {
        MapGrayToColor(bmp, BuildGradient(e.GradientMap_Col1, e.GradientMap_Col2, e.GradientMap_ColorsNum));
    });
    return true;
}

bool ApplyMorph(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext& ctx) {
    // The window scales with zoom, e.g. 5 at zoom 0.5 gives 2.5, which rounds to 2.
    Step(proc, [&](TIEProgress*) { MorphFilter(bmp, RoundSat(e.Morph_WinSize * ctx.Zoom), e.Morph_Filter); });
    return true;
}

bool ApplySharpen(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext& ctx) {
    // Automatic sharpening scales the strength by zoom; manual sharpening keeps the strength and
    // scales the size instead.
    if (e.Sharpen_AutoSharp)
        Step(proc, [&](TIEProgress*) { AutoSharp(bmp, RoundSat(e.Sharpen_Sharpen * ctx.Zoom), 0.035); });
    else
        Step(proc, [&](TIEProgress*) {
            Sharpen(bmp, RoundSat(double(e.Sharpen_Sharpen)), RoundSat(e.Sharpen_Size * ctx.Zoom));
        });
    return true;
}

bool ApplySoftShadow(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext& ctx) {
    const int32_t radius = RoundSat(e.Shadow_Radius * ctx.Zoom);
    // The offset magnitude is made non-negative, and the position supplies the signs. E.g. an
    // offset of -4 at zoom 1 with bottom-left gives dx = -4 and dy = 4.
    const int32_t o = SatInt32(std::llabs(int64_t(RoundSat(e.Shadow_Offset * ctx.Zoom))));
    const TRGB color = ColorToRGB(proc.ResolveColor(e.Shadow_Color));
    int32_t dx = 0, dy = 0;
    switch (e.Shadow_Position) {
        case iespTopLeft: dx = -o; dy = -o; break;
        case iespTopRight: dx = o; dy = -o; break;
        case iespBottomLeft: dx = -o; dy = o; break;
        case iespBottomRight: dx = o; dy = o; break;
        default: break;
    }
    // Any position other than the four corners and inner keeps dx = dy = 0; the inner shadow uses
    // only the radius and colour.
    if (e.Shadow_Position == iespInner)
        Step(proc, [&](TIEProgress*) { AddInnerShadow(bmp, radius, color); });
    else
        Step(proc, [&](TIEProgress*) { AddSoftShadow(bmp, radius, dx, dy, true, color, 100, 128); });
    return true;
}

bool ApplyAutoEnhance(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext& ctx) {
    Step(proc, [&](TIEProgress* p) {
        // The progress callback is forwarded only when the processor has a progress handler;
        // otherwise an empty function is passed.
        const TProgressFn report = proc.OnProgress ? TProgressFn([p](int percent) { p->Percent(percent); })
                                                   : TProgressFn();
        switch (e.AutoEnhance_Method) {
            case 1: AutoImageEnhance3(bmp, e.AutoEnhance3_Gamma, e.AutoEnhance3_Saturation, report); break;
            case 2: AdjustGainOffset(bmp); break;
            case 3: WallisFilter(bmp, 2, 2, 50, 50, 50, 10, 50, false); break;
            case 4: WhiteBalance_AutoWhite(bmp); break;
            default: {
                // Method 0 and any unlisted method use this branch. E.g. quality 5 gives n = 2 and
                // size 64, or 32 and 1 in a preview. Quality 0 is raised to 1, giving size 16 and
                // neighbour 1.
                const int64_t q = std::max<int64_t>(1, e.AutoEnhance1_Quality);
                const int64_t n = std::max<int64_t>(1, q / 2);
                const int64_t sz = (q + 3) * (q + 3);
                const int32_t size = SatInt32(ctx.IsPreview ? sz / 2 : sz);
                const int32_t neighbour = SatInt32(ctx.IsPreview ? std::max<int64_t>(1, n / 2) : n);
                AutoImageEnhance1(bmp, size, e.AutoEnhance1_Slope, e.AutoEnhance1_Range, neighbour, report);
                break;
            }
        }
    });
    return true;
}

bool ApplySmoothing(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e, const TIEEffectContext& ctx) {
    // The strength scales with zoom, like the other radius-based filters.
    const int32_t r = RoundSat(e.Smooth_Strength * ctx.Zoom);
    switch (e.Smooth_Method) {
        case 0: Step(proc, [&](TIEProgress*) { SymmetricNearestNeighbour(bmp, r); }); break;
        case 1: Step(proc, [&](TIEProgress*) { UnsharpMask(bmp, r, 1.0, 0.05); }); break;
        case 2: Step(proc, [&](TIEProgress*) { Blur(bmp, r); }); break;
        default:
            // 3..7 belong to an external computer-vision library this
            // platform does not have: nothing changes, the record counts
            // as applied. Other methods do nothing either.
            break;
    }
    return true;
}

// ---- one descriptor per operation ---------------------------------------------

// Everything the render knows about an operation, in one place:
//  apply   runs a record on its own, with progress and finish notifications;
//  tables  when the whole record is one lookup per channel byte, its tables
//          (false: it is not, for this record);
//  pixels  when the record's result is a function of each pixel's own colour
//          (and not tables), that function, so that runs of such records go
//          through the image once; an empty function when the record changes
//          no pixel.
struct TOperation {
    bool (*apply)(TIEBitmap&, TImageProc&, const TIEImageEffect&, const TIEEffectContext&) = nullptr;
    bool (*tables)(const TIEImageEffect&, uint8_t tr[256], uint8_t tg[256], uint8_t tb[256]) = nullptr;
    TPixelKernel (*pixels)(const TIEImageEffect&) = nullptr;
};

// Entries never set, and operations beyond kLastPreviewEffect, get an empty descriptor;
// ApplyEffectOperation then returns false for them. The table is built once, on the first call.
const TOperation& OperationOf(TPreviewEffect op) {
    static const TOperation none;
    static const auto table = [] {
        std::array<TOperation, kLastPreviewEffect + 1> t{};
        t[peBrightnessContrastExposure] = {ApplyBCE, BCETables, BCEKernel};
        t[peTempTintSat] = {ApplyTempTintSat, nullptr, TempTintSatKernel};
        t[peHSL_] = {ApplyHSL, nullptr, HSLKernel};
        t[peRGB] = {ApplyRGB, RGBTables, nullptr};
        t[peUserFilt] = {ApplyUserFilter};
        t[peEqualize] = {ApplyEqualize};
        t[peBumpMap] = {ApplyBumpMap};
        t[peGradientMap] = {ApplyGradientMap};
        t[peMorph] = {ApplyMorph};
        t[peRotate] = {ApplyRotate};
        t[peGrayScaleBalance] = {ApplyGrayScaleBalance, nullptr, GrayScaleBalanceRecordKernel};
        t[peHSLCol] = {ApplyHSLCol, HSLColTables, HSLColKernel};
        t[peSharpen] = {ApplySharpen};
        t[peResize] = {ApplyResize};
        t[peSoftShadow] = {ApplySoftShadow};
        t[peAutoEnhance] = {ApplyAutoEnhance};
        t[peCrop] = {ApplyCrop};
        t[peColorCurve] = {ApplyColorCurve, CurveTables, nullptr};
        t[peLevels] = {ApplyLevels, LevelsTables, nullptr};
        t[peSmoothing] = {ApplySmoothing};
        t[peReplaceColor] = {ApplyReplaceColor, nullptr, ReplaceColorRecordKernel};
        t[peOtherEffects] = {ApplyOtherEffects};
        return t;
    }();
    return op <= kLastPreviewEffect ? table[op] : none;
}

}  // namespace

// E.g. a margin of 30 at scale 0.25 gives 7.5, which rounds to 8.
int32_t ScaledCropMargin(int32_t v, double scale) { return RoundSat(v * scale); }

std::string TImageProc::ApplyPreviews(TObject* dest, TIEImageEffectsList* list, const TIEEffectContext& context) {
    // Both checks throw before any pixel changes.
    if (!list) throw EIEException("No effects list is given");
    TIEBitmap* bmp = ResolveDestination(dest);
    std::string result;
    // Consecutive records whose result is a function of each pixel's colour
    // run as one pass, just before the next other record (or the end, or an
    // error): channel tables compose into one table, and the rest run on
    // each colour once. The bytes are those of separate passes.
    uint8_t accR[256], accG[256], accB[256];
    bool tablesPending = false;
    std::vector<TPixelKernel> kernels;
    // reset sets the accumulated tables to identity and clears the pending flag.
    auto reset = [&] {
        for (int v = 0; v < 256; ++v) accR[v] = accG[v] = accB[v] = uint8_t(v);
        tablesPending = false;
    };
    // Turning pending tables into a kernel before a new kernel is added keeps tables and kernels
    // in list order.
    auto closeTables = [&] {
        if (tablesPending) kernels.push_back(TablesKernel(accR, accG, accB));
        reset();
    };
    auto flush = [&] {
        // Tables alone go straight to ApplyChannelTables, without building a kernel.
        if (kernels.empty() && tablesPending) {
            ApplyChannelTables(RowsOf(*bmp), accB, accG, accR, nullptr);
            reset();
            return;
        }
        closeTables();
        if (kernels.empty()) return;
        std::vector<TPixelKernel> run;
        // Swapping the run out leaves kernels empty even if the pass throws.
        run.swap(kernels);
        if (run.size() == 1) {
            ApplyPixelKernel(RowsOf(*bmp), run.front());
            return;
        }
        ApplyPixelKernel(RowsOf(*bmp), [&run](uint8_t* px, int32_t n) {
            for (const TPixelKernel& k : run) k(px, n);
        });
    };
    reset();
    const int32_t count = list->Count();
    // Holds the index of a crop record already done together with the rotation before it.
    int32_t madeWithPrevious = -1;  // a crop record done together with the rotation before it
    try {
        for (int32_t i = 0; i < count; ++i) {
            if (OnProgress) {
                // index * 100 / count, nearest, halves away from zero.
                const int64_t num = int64_t(i) * 100;
                // E.g. count = 3: i = 1 gives (200 + 3) / 6 = 33 and i = 2 gives (400 + 3) / 6 =
                // 67. An empty list never reaches this, so there is no division by zero.
                const int64_t percent = (2 * num + count) / (2 * int64_t(count));
                OnProgress(this, int32_t(percent));
            }
            const TIEImageEffect& e = list->Items(i);
            // Disabled records and the context's Skip record leave no trace, not even in the
            // description.
            if (!e.Enabled || &e == context.Skip) continue;
            // The crop done with the rotation only adds its description.
            if (i == madeWithPrevious) {
                if (!result.empty()) result += ", ";
                result += e.Description();
                continue;
            }
            const TOperation& op = OperationOf(e.Operation);
            uint8_t tr[256], tg[256], tb[256];
            bool applied;
            // The record's tables compose after the accumulated ones. E.g. one record maps 10 to
            // 20 and the next maps 20 to 25, so accR[10] becomes 25.
            if (op.tables && op.tables(e, tr, tg, tb)) {
                for (int v = 0; v < 256; ++v) {
                    accR[v] = tr[accR[v]];
                    accG[v] = tg[accG[v]];
                    accB[v] = tb[accB[v]];
                }
                tablesPending = true;
                applied = true;
            } else if (op.pixels && RowsOf(*bmp).Valid()) {
                // A record that changes no pixel adds no kernel, yet counts as applied.
                if (TPixelKernel k = op.pixels(e)) {
                    closeTables();
                    kernels.push_back(std::move(k));
                }
                applied = true;
            } else {
                // Pending work is written first, so this record sees the pixels of every earlier
                // record.
                flush();
                const TIEImageEffect* next = i + 1 < count ? &list->Items(i + 1) : nullptr;
                // The pair is tried only when the next record is enabled and not the Skip record.
                if (next && next->Enabled && next != context.Skip && ApplyRotateThenCrop(*bmp, e, *next, context)) {
                    madeWithPrevious = i + 1;
                    applied = true;
                } else {
                    // An empty progress event: single records report no progress of their own,
                    // only the list-level percentages above.
                    applied = ApplyEffectToBitmap(*bmp, e, TIEProgressEvent(), context);
                }
            }
            // A record whose apply reports false, such as one with no apply function, adds no
            // description.
            if (applied) {
                if (!result.empty()) result += ", ";
                result += e.Description();
            }
        }
        flush();
    } catch (...) {
        flush();
        throw;
    }
    Update();
    FinishWork();
    return result;
}

bool ApplyEffectToBitmap(TIEBitmap& bmp, const TIEImageEffect& effect, const TIEProgressEvent& progress,
                         const TIEEffectContext& context) {
    // A local processor carries the given progress handler. A colour-curve record gets a curve
    // read from its own text, owned here for the length of the call.
    TImageProc proc(&bmp);
    proc.OnProgress = progress;
    std::unique_ptr<TIEColorCurve> curve;
    TIEEffectContext ctx = context;
    if (effect.Operation == peColorCurve) {
        curve = std::make_unique<TIEColorCurve>();
        ReadRecordCurve(effect, *curve);
        ctx.ColorCurve = curve.get();
    }
    return ApplyEffectOperation(bmp, proc, effect, ctx);
}

bool ApplyEffectOperation(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e,
                          const TIEEffectContext& ctx) {
    // An operation without an apply function reports false and changes nothing.
    const TOperation& op = OperationOf(e.Operation);
    return op.apply ? op.apply(bmp, proc, e, ctx) : false;
}

void ApplyChainFullResolution(TIEBitmap& bmp, TIEImageEffectsList& chain) {
    // Uses the default context, with the margins as stored.
    TImageProc proc(&bmp);
    proc.ApplyPreviews(&bmp, &chain);
}

void ApplyChainToReducedCopy(TIEBitmap& bmp, TIEImageEffectsList& chain, int32_t fullWidth, int32_t fullHeight) {
    TIEEffectContext context;
    // Each scale is the reduced size over the full size, e.g. a 400-wide copy of a 1600-wide image
    // gives 0.25. Non-positive full sizes leave the context's default scales.
    if (fullWidth > 0 && fullHeight > 0) {
        context.CropScaleX = double(bmp.Width()) / double(fullWidth);
        context.CropScaleY = double(bmp.Height()) / double(fullHeight);
    }
    TImageProc proc(&bmp);
    proc.ApplyPreviews(&bmp, &chain, context);
}

}  // namespace tavelo
