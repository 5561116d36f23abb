#include "core/processing/ImageProc.h"

#include <cmath>

#include "core/base/EIEException.h"
#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"
#include "core/processing/ColorAdjust.h"
#include "core/processing/ColorCurve.h"
#include "core/processing/LevelsAdjust.h"
#include "core/processing/ToneAdjust.h"

namespace tavelo {

TImageProc::TImageProc(TIEBitmap* bitmap) : fBitmap(bitmap) {}
TImageProc::TImageProc(IBitmapViewer* viewer) : fViewer(viewer) {}
TImageProc::~TImageProc() = default;

TIEBitmap* TImageProc::WorkBitmap() const {
    if (fBitmap) return fBitmap;
    return fViewer ? fViewer->IEBitmap() : nullptr;
}

void TImageProc::SaveUndo(const TIEBitmap& image, const std::string& caption, int32_t kind, bool clearRedo,
                          int32_t op) {
    if (OnSaveUndo) OnSaveUndo(image, caption, kind, clearRedo, op);
}

TIEImageEffect& TImageProc::IEPreviewParams() {
    if (!fPreviewParams) fPreviewParams = std::make_unique<TIEImageEffect>();
    return *fPreviewParams;
}

void TImageProc::AssignNotifications(TImageProc& other) {
    IEPreviewParams().Assign(other.IEPreviewParams());
    OnProgress = other.OnProgress;
    OnFinishWork = other.OnFinishWork;
}

void TImageProc::Update() {
    if (fViewer) fViewer->RequestRedraw();
}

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

std::string TImageProc::ApplyPreviews(TObject* dest, const TIEImageEffect* source) {
    TIEBitmap* bmp = ResolveDestination(dest);
    const TIEImageEffect& effect = source ? *source : IEPreviewParams();
    std::string result;
    if (ApplyEffectToBitmap(*bmp, effect, OnProgress)) result = effect.Description();
    Update();
    FinishWork();
    return result;
}

std::string TImageProc::ApplyPreviews(TObject* dest, TIEImageEffectsList* list) {
    if (!list) throw EIEException("No effects list is given");
    TIEBitmap* bmp = ResolveDestination(dest);
    std::string result;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        if (OnProgress) {
            // index * 100 / count, nearest, halves away from zero.
            const int64_t num = int64_t(i) * 100;
            const int64_t percent = (2 * num + count) / (2 * int64_t(count));
            OnProgress(this, int32_t(percent));
        }
        const TIEImageEffect& e = list->Items(i);
        if (!e.Enabled) continue;
        if (ApplyEffectToBitmap(*bmp, e, TIEProgressEvent())) {
            if (!result.empty()) result += ", ";
            result += e.Description();
        }
    }
    Update();
    FinishWork();
    return result;
}

bool ApplyEffectToBitmap(TIEBitmap& bmp, const TIEImageEffect& effect, const TIEProgressEvent& progress) {
    TImageProc proc(&bmp);
    proc.OnProgress = progress;
    std::unique_ptr<TIEColorCurve> curve;
    TIEEffectContext ctx;
    if (effect.Operation == peColorCurve) {
        curve = std::make_unique<TIEColorCurve>();
        curve->ResetAllCurves();
        if (!effect.ColorCurve_CurvePoints.empty()) {
            try {
                curve->ReadCurveFromStr(effect.ColorCurve_CurvePoints);
            } catch (const EIEException&) {
                // A damaged curve text applies with whatever was read.
            }
        }
        ctx.ColorCurve = curve.get();
    }
    return ApplyEffectOperation(bmp, proc, effect, ctx);
}

namespace {

// Round for values that may lie outside int32 (stored records can hold any
// double): saturates instead of overflowing.
int32_t RoundSat(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(std::nearbyint(v));
}

void RunBrightnessContrastExposure(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e) {
    const int32_t hi = e.BrightnessContrastExposure_Highlights, sh = e.BrightnessContrastExposure_Shadows,
                  mi = e.BrightnessContrastExposure_Midtones;
    if (proc.OnProgress || bmp.IsEmpty()) {
        // Separate operations, each with its own progress and finish.
        auto step = [&](auto&& op) {
            TIEProgress p = proc.BeginProgress();
            op(&p);
            proc.FinishWork();
        };
        step([&](TIEProgress* p) { Exposure(bmp, e.BrightnessContrastExposure_Exposure, p); });
        step([&](TIEProgress* p) { Contrast3(bmp, e.BrightnessContrastExposure_Contrast, 0, true, true, true, p); });
        step([&](TIEProgress* p) { ToneRange(bmp, ietrHighlights, 0, 100, hi, p); });
        step([&](TIEProgress* p) { ToneRange(bmp, ietrShadows, 0, 100, sh, p); });
        step([&](TIEProgress* p) { ToneRange(bmp, ietrMidtones, 0, 100, mi, p); });
        step([&](TIEProgress* p) { GammaCorrect(bmp, e.BrightnessContrastExposure_Gamma, true, true, true, p); });
        return;
    }
    // Without progress the six steps run as one pass over the pixels: the
    // table steps compose exactly and the tone passes see the same bytes.
    uint8_t pre[256], post[256], tmp[256];
    ExposureTable(e.BrightnessContrastExposure_Exposure, pre);
    if (Contrast3Table(e.BrightnessContrastExposure_Contrast, 0, tmp))
        for (int i = 0; i < 256; ++i) pre[i] = tmp[pre[i]];
    if (!GammaTable(e.BrightnessContrastExposure_Gamma, post))
        for (int i = 0; i < 256; ++i) post[i] = uint8_t(i);
    double cHi[101], cSh[101], cMi[101];
    const bool doHi = ToneRangeCurve(ietrHighlights, 0, 100, hi, cHi);
    const bool doSh = ToneRangeCurve(ietrShadows, 0, 100, sh, cSh);
    const bool doMi = ToneRangeCurve(ietrMidtones, 0, 100, mi, cMi);
    if (!doHi && !doSh && !doMi) {
        for (int i = 0; i < 256; ++i) pre[i] = post[pre[i]];
        ApplyChannelTables(RowsOf(bmp), pre, pre, pre, nullptr);
        return;
    }
    const int32_t w = bmp.Width();
    ForEachRowBand(bmp.Height(), nullptr, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* p = bmp.Scanline(y);
            for (int32_t x = 0; x < w; ++x, p += 3) {
                uint8_t b = pre[p[0]], g = pre[p[1]], r = pre[p[2]];
                if (doHi) ToneRangePixel(cHi, r, g, b);
                if (doSh) ToneRangePixel(cSh, r, g, b);
                if (doMi) ToneRangePixel(cMi, r, g, b);
                p[0] = post[b];
                p[1] = post[g];
                p[2] = post[r];
            }
        }
    });
}

void RunTempTintSat(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e) {
    const int32_t T = e.TempTintSat_Temp, N = e.TempTintSat_Tint;
    const int32_t t2 = RoundSat(T / 2.0), n2 = RoundSat(N / 2.0);
    if (proc.OnProgress || bmp.IsEmpty()) {
        TIEProgress p = proc.BeginProgress();
        IntensityRGBByRange(RowsOf(bmp), ieirHighlights, T, t2, -t2, &p);
        proc.FinishWork();
        p = proc.BeginProgress();
        IntensityRGBByRange(RowsOf(bmp), ieirHighlights, n2, -n2, N, &p);
        proc.FinishWork();
        p = proc.BeginProgress();
        AdjustSaturation(bmp, e.TempTintSat_Sat, &p);
        proc.FinishWork();
        return;
    }
    uint8_t r1[256], g1[256], b1[256], r2[256], g2[256], b2[256];
    IntensityRGBByRangeTables(ieirHighlights, T, t2, -t2, r1, g1, b1);
    IntensityRGBByRangeTables(ieirHighlights, n2, -n2, N, r2, g2, b2);
    for (int i = 0; i < 256; ++i) {
        r1[i] = r2[r1[i]];
        g1[i] = g2[g1[i]];
        b1[i] = b2[b1[i]];
    }
    const double k = (e.TempTintSat_Sat + 100.0) / 100.0;
    const int32_t w = bmp.Width();
    ForEachRowBand(bmp.Height(), nullptr, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* p = bmp.Scanline(y);
            for (int32_t x = 0; x < w; ++x, p += 3) {
                uint8_t b = b1[p[0]], g = g1[p[1]], r = r1[p[2]];
                AdjustSaturationPixel(k, r, g, b);
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
        }
    });
}

// One operation with its own progress series and finish notification.
template <class Op>
void Step(TImageProc& proc, Op&& op) {
    TIEProgress p = proc.BeginProgress();
    op(&p);
    proc.FinishWork();
}

}  // namespace

bool ApplyEffectOperation(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e,
                          const TIEEffectContext& ctx) {
    const TPixelRows rows = RowsOf(bmp);
    switch (e.Operation) {
        case peBrightnessContrastExposure:
            RunBrightnessContrastExposure(bmp, proc, e);
            return true;
        case peTempTintSat:
            RunTempTintSat(bmp, proc, e);
            return true;
        case peHSL_:
            Step(proc, [&](TIEProgress* p) { HSLvar(rows, e.HSL_H_, e.HSL_S_, e.HSL_L_, e.HSL_MinHue, e.HSL_MaxHue, p); });
            return true;
        case peRGB:
            Step(proc, [&](TIEProgress* p) {
                if (e.RGB_Range != 0)
                    IntensityRGBByRange(rows, e.RGB_Range, e.RGB_R_, e.RGB_G, e.RGB_B, p);
                else
                    IntensityRGBAll(rows, e.RGB_R_, e.RGB_G, e.RGB_B, p);
            });
            return true;
        case peGrayScaleBalance: {
            struct Pass {
                int32_t amount, lo, hi;
                bool desaturate;
            };
            const Pass passes[6] = {{e.GrayScaleBalance_Red, 335, 25, false},
                                    {e.GrayScaleBalance_Green, 85, 155, false},
                                    {e.GrayScaleBalance_Blue, 215, 265, false},
                                    {e.GrayScaleBalance_Yellow, 45, 75, false},
                                    {e.GrayScaleBalance_Cyan, 165, 195, false},
                                    {e.GrayScaleBalance_Magenta, 285, 315, true}};
            for (const Pass& pass : passes)
                Step(proc, [&](TIEProgress* p) { GrayScaleBalancePass(rows, pass.amount, pass.lo, pass.hi, pass.desaturate, p); });
            return true;
        }
        case peHSLCol:
            if (e.HSL_Col_Enabled)
                Step(proc, [&](TIEProgress* p) { Colorize(bmp, e.HSL_HCol, e.HSL_SCol, e.HSL_LCol_ / 100.0, p); });
            return true;
        case peColorCurve:
            // Reached without ApplyEffectToBitmap there may be no curve: an
            // identity curve changes nothing.
            if (ctx.ColorCurve) ctx.ColorCurve->ApplyCurve(bmp);
            proc.FinishWork();
            return true;
        case peLevels:
            Step(proc, [&](TIEProgress* p) {
                AdjustLevels(rows, e.Levels_Shadow_, e.Levels_MidTone, e.Levels_Highlight, e.Levels_OutShadow,
                             e.Levels_OutHighlight, e.Levels_Channel, p);
            });
            return true;
        case peReplaceColor:
            Step(proc, [&](TIEProgress* p) {
                ReplaceColor(rows, e.REPLACECOLOR_H, e.REPLACECOLOR_S, e.REPLACECOLOR_L, e.REPLACECOLOR_COLOR,
                             e.REPLACECOLOR_FUZZINESS, p);
            });
            return true;
        case peUserFilt:
        case peEqualize:
        case peBumpMap:
        case peGradientMap:
        case peMorph:
        case peRotate:
        case peSharpen:
        case peResize:
        case peSoftShadow:
        case peAutoEnhance:
        case peCrop:
        case peSmoothing:
        case peOtherEffects:
            throw EIEException("This operation is not available yet");
        default:
            return false;
    }
}

void ApplyChainFullResolution(TIEBitmap& bmp, TIEImageEffectsList& chain) {
    TImageProc proc(&bmp);
    proc.ApplyPreviews(&bmp, &chain);
}

}  // namespace tavelo
