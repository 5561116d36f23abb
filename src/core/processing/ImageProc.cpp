#include "core/processing/ImageProc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/base/EIEException.h"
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

namespace {

// The curve of a colour-curve record, read as ApplyEffectToBitmap reads it.
void ReadRecordCurve(const TIEImageEffect& e, TIEColorCurve& curve) {
    curve.ResetAllCurves();
    if (e.ColorCurve_CurvePoints.empty()) return;
    try {
        curve.ReadCurveFromStr(e.ColorCurve_CurvePoints);
    } catch (const EIEException&) {
        // A damaged curve text applies with whatever was read.
    }
}

// When a record's whole effect is one lookup per channel byte, its three
// tables; false for every other record.
bool RecordChannelTables(const TIEImageEffect& e, uint8_t tr[256], uint8_t tg[256], uint8_t tb[256]) {
    uint8_t id[256];
    for (int i = 0; i < 256; ++i) id[i] = uint8_t(i);
    auto same = [&](const uint8_t* t) {
        std::copy(t, t + 256, tr);
        std::copy(t, t + 256, tg);
        std::copy(t, t + 256, tb);
    };
    switch (e.Operation) {
        case peBrightnessContrastExposure: {
            double c[101];
            if (ToneRangeCurve(ietrHighlights, 0, 100, e.BrightnessContrastExposure_Highlights, c) ||
                ToneRangeCurve(ietrShadows, 0, 100, e.BrightnessContrastExposure_Shadows, c) ||
                ToneRangeCurve(ietrMidtones, 0, 100, e.BrightnessContrastExposure_Midtones, c))
                return false;
            uint8_t t[256], k[256];
            ExposureTable(e.BrightnessContrastExposure_Exposure, t);
            if (Contrast3Table(e.BrightnessContrastExposure_Contrast, 0, k))
                for (int i = 0; i < 256; ++i) t[i] = k[t[i]];
            if (GammaTable(e.BrightnessContrastExposure_Gamma, k))
                for (int i = 0; i < 256; ++i) t[i] = k[t[i]];
            same(t);
            return true;
        }
        case peLevels: {
            uint8_t t[256];
            if (!LevelsTable(e.Levels_Shadow_, e.Levels_MidTone, e.Levels_Highlight, e.Levels_OutShadow,
                             e.Levels_OutHighlight, t)) {
                same(id);
                return true;
            }
            const int32_t ch = e.Levels_Channel;
            std::copy_n((ch == 0 || ch == 1) ? t : id, 256, tr);
            std::copy_n((ch == 0 || ch == 2) ? t : id, 256, tg);
            std::copy_n((ch == 0 || ch == 3) ? t : id, 256, tb);
            return true;
        }
        case peRGB:
            if (e.RGB_Range == 0)
                IntensityRGBAllTables(e.RGB_R_, e.RGB_G, e.RGB_B, tr, tg, tb);
            else if (!IntensityRGBByRangeTables(e.RGB_Range, e.RGB_R_, e.RGB_G, e.RGB_B, tr, tg, tb))
                same(id);
            return true;
        case peColorCurve: {
            TIEColorCurve curve;
            ReadRecordCurve(e, curve);
            curve.ApplyTables(tr, tg, tb);
            return true;
        }
        case peHSLCol:
            if (e.HSL_Col_Enabled) return false;
            same(id);
            return true;
        default:
            return false;
    }
}

bool ApplyWithPreTables(TIEBitmap& bmp, const TIEImageEffect& e, const uint8_t* const pre[3]);

}  // namespace

std::string TImageProc::ApplyPreviews(TObject* dest, TIEImageEffectsList* list) {
    if (!list) throw EIEException("No effects list is given");
    TIEBitmap* bmp = ResolveDestination(dest);
    std::string result;
    // Consecutive records that are pure channel lookups are composed into one
    // table and applied in one pass, just before the next other record (or
    // the end, or an error): the bytes are those of separate passes.
    uint8_t accR[256], accG[256], accB[256];
    bool pending = false;
    auto reset = [&] {
        for (int v = 0; v < 256; ++v) accR[v] = accG[v] = accB[v] = uint8_t(v);
    };
    auto flush = [&] {
        if (!pending) return;
        pending = false;
        ApplyChannelTables(RowsOf(*bmp), accB, accG, accR, nullptr);
        reset();
    };
    reset();
    const int32_t count = list->Count();
    try {
        for (int32_t i = 0; i < count; ++i) {
            if (OnProgress) {
                // index * 100 / count, nearest, halves away from zero.
                const int64_t num = int64_t(i) * 100;
                const int64_t percent = (2 * num + count) / (2 * int64_t(count));
                OnProgress(this, int32_t(percent));
            }
            const TIEImageEffect& e = list->Items(i);
            if (!e.Enabled) continue;
            uint8_t tr[256], tg[256], tb[256];
            bool applied;
            if (RecordChannelTables(e, tr, tg, tb)) {
                for (int v = 0; v < 256; ++v) {
                    accR[v] = tr[accR[v]];
                    accG[v] = tg[accG[v]];
                    accB[v] = tb[accB[v]];
                }
                pending = true;
                applied = true;
            } else {
                const uint8_t* const pre[3] = {accB, accG, accR};
                // Cleared first: a record that fails half-way must not see
                // the tables applied a second time by the handler below.
                const bool folded = pending;
                pending = false;
                if (folded && ApplyWithPreTables(*bmp, e, pre)) {
                    applied = true;
                } else {
                    pending = folded;
                    flush();
                    applied = ApplyEffectToBitmap(*bmp, e, TIEProgressEvent());
                }
                reset();
            }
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

bool ApplyEffectToBitmap(TIEBitmap& bmp, const TIEImageEffect& effect, const TIEProgressEvent& progress) {
    TImageProc proc(&bmp);
    proc.OnProgress = progress;
    std::unique_ptr<TIEColorCurve> curve;
    TIEEffectContext ctx;
    if (effect.Operation == peColorCurve) {
        curve = std::make_unique<TIEColorCurve>();
        ReadRecordCurve(effect, *curve);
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

int32_t SatInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The same for sizes, which the resample rules take as 64-bit values.
int64_t RoundSat64(double v) {
    if (!(v == v)) return 0;
    if (v >= 4e18) return int64_t(4e18);
    if (v <= -4e18) return -int64_t(4e18);
    return int64_t(std::nearbyint(v));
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
    double lHi[101], lSh[101], lMi[101];
    ToneRangeLightness(cHi, lHi);
    ToneRangeLightness(cSh, lSh);
    ToneRangeLightness(cMi, lMi);
    const int32_t w = bmp.Width();
    // Each pixel's result depends only on its own bytes: the whole record is
    // one remembered function of the colour.
    auto kernel = [&](uint8_t* px, int32_t n) {
        for (int32_t x = 0; x < n * 3; ++x) px[x] = pre[px[x]];
        if (doHi) ToneRangeRow(lHi, px, n);
        if (doSh) ToneRangeRow(lSh, px, n);
        if (doMi) ToneRangeRow(lMi, px, n);
        for (int32_t x = 0; x < n * 3; ++x) px[x] = post[px[x]];
    };
    ForEachRowBand(bmp.Height(), nullptr, [&](int32_t y0, int32_t y1) {
        TColourMemo memo(int64_t(y1 - y0) * w);
        for (int32_t y = y0; y < y1; ++y) MemoRow(memo, bmp.Scanline(y), w, 3, kernel);
    });
}

void RunTempTintSat(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& e,
                    const uint8_t* const* pre = nullptr) {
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
    if (pre) {
        uint8_t t[256];
        for (int i = 0; i < 256; ++i) t[i] = r1[pre[2][i]];
        std::copy_n(t, 256, r1);
        for (int i = 0; i < 256; ++i) t[i] = g1[pre[1][i]];
        std::copy_n(t, 256, g1);
        for (int i = 0; i < 256; ++i) t[i] = b1[pre[0][i]];
        std::copy_n(t, 256, b1);
    }
    const double k = (e.TempTintSat_Sat + 100.0) / 100.0;
    const int32_t w = bmp.Width();
    ForEachRowBand(bmp.Height(), nullptr, [&](int32_t y0, int32_t y1) {
        TColourMemo memo(int64_t(y1 - y0) * w);
        for (int32_t y = y0; y < y1; ++y)
            MemoRow(memo, bmp.Scanline(y), w, 3, [&](uint8_t* px, int32_t n) { SaturationRow(k, r1, g1, b1, px, n); });
    });
}

// Records whose per-pixel work can begin with the channel tables of the
// records before them (pre: blue, green, red), saving a pass over the image;
// false (nothing done) for the others and for an empty image.
bool ApplyWithPreTables(TIEBitmap& bmp, const TIEImageEffect& e, const uint8_t* const pre[3]) {
    if (!RowsOf(bmp).Valid()) return false;
    switch (e.Operation) {
        case peTempTintSat: {
            TImageProc proc(&bmp);
            RunTempTintSat(bmp, proc, e, pre);
            return true;
        }
        case peHSL_:
            HSLvar(RowsOf(bmp), e.HSL_H_, e.HSL_S_, e.HSL_L_, e.HSL_MinHue, e.HSL_MaxHue, nullptr, pre);
            return true;
        case peHSLCol:
            if (!e.HSL_Col_Enabled) return false;
            Colorize(bmp, e.HSL_HCol, e.HSL_SCol, e.HSL_LCol_ / 100.0, nullptr, pre);
            return true;
        default:
            return false;
    }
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
        case peRotate:
            if (e.Flip_Horz) Step(proc, [&](TIEProgress*) { Flip(bmp, fdHorizontal); });
            if (e.Flip_Vert) Step(proc, [&](TIEProgress*) { Flip(bmp, fdVertical); });
            if (e.Rotate_Angle != 0.0) {
                const TIEAntialiasMode mode = ctx.IsPreview ? TIEAntialiasMode(ierFast) : e.Rotate_Antialias;
                if (e.Rotate_AndCrop)
                    Step(proc, [&](TIEProgress*) {
                        RotateAndCrop(bmp, e.Rotate_Angle, mode, 1.3, e.Rotate_CropAlgorithm,
                                      ColorToRGB(proc.Background));
                    });
                else
                    Step(proc, [&](TIEProgress*) {
                        Rotate(bmp, e.Rotate_Angle, mode, ColorToRGB(proc.ResolveColor(e.Rotate_BackgroundColor)));
                    });
            }
            return true;
        case peCrop: {
            const int64_t W = bmp.Width(), H = bmp.Height();
            const TRGB fill = ColorToRGB(proc.ResolveColor(e.Crop_BackgroundColor));
            const int64_t x1 = std::max(0, e.Crop_Left), y1 = std::max(0, e.Crop_Top);
            const int64_t x2 = W - std::max(0, e.Crop_Right) - 1, y2 = H - std::max(0, e.Crop_Bottom) - 1;
            Step(proc, [&](TIEProgress*) { Crop(bmp, x1, y1, x2, y2, fill); });
            Step(proc, [&](TIEProgress*) {
                EnlargeBorders(bmp, -int64_t(std::min(0, e.Crop_Left)), -int64_t(std::min(0, e.Crop_Top)),
                               -int64_t(std::min(0, e.Crop_Right)), -int64_t(std::min(0, e.Crop_Bottom)), 255, fill,
                               ColorToRGB(proc.Background));
            });
            return true;
        }
        case peResize: {
            int64_t w, h;
            if (e.Resize_ByPercent) {
                w = RoundSat64(bmp.Width() * e.Resize_Width / 100);
                h = RoundSat64(bmp.Height() * e.Resize_Height / 100);
            } else {
                w = RoundSat64(e.Resize_Width);
                h = RoundSat64(e.Resize_Height);
            }
            const TResampleFilter filter = ctx.IsPreview ? TResampleFilter(rfFastLinear) : e.Resize_QualityFilter;
            Step(proc, [&](TIEProgress*) { Resample(bmp, w, h, filter, e.Resize_MaintainAR); });
            return true;
        }
        case peOtherEffects:
            // Only lens distortion exists here; other methods change nothing.
            if (e.OtherEffect_Method == 23) Step(proc, [&](TIEProgress*) { LensDistortion(bmp, e.EfValue1, e.EfValue2); });
            return true;
        case peUserFilt:
            Step(proc, [&](TIEProgress*) { ApplyFilter(bmp, e.UserFilter_Values); });
            return true;
        case peEqualize:
            Step(proc, [&](TIEProgress*) {
                Threshold(bmp, e.Equalization_ThresholdDown, e.Equalization_ThresholdUp, CreateRGB(0, 0, 0),
                          CreateRGB(255, 255, 255));
            });
            Step(proc, [&](TIEProgress*) { HistEqualize(bmp, e.Equalization_EqDown, e.Equalization_EqUp); });
            if (e.Equalization_AutoEqualize) Step(proc, [&](TIEProgress*) { HistAutoEqualize(bmp); });
            return true;
        case peBumpMap: {
            int32_t left = e.BumpMap_Left, top = e.BumpMap_Top, width = e.BumpMap_Width, height = e.BumpMap_Height;
            if (ctx.HasSelection) {
                left = ctx.SelectionRect.Left;
                top = ctx.SelectionRect.Top;
                width = SatInt32(int64_t(ctx.SelectionRect.Right) - ctx.SelectionRect.Left);
                height = SatInt32(int64_t(ctx.SelectionRect.Bottom) - ctx.SelectionRect.Top);
            }
            Step(proc, [&](TIEProgress*) { BumpMapping(bmp, left, top, width, height, e.BumpMap_Src, e.BumpMap_Col); });
            return true;
        }
        case peGradientMap:
            Step(proc, [&](TIEProgress*) {
                MapGrayToColor(bmp, BuildGradient(e.GradientMap_Col1, e.GradientMap_Col2, e.GradientMap_ColorsNum));
            });
            return true;
        case peMorph:
            Step(proc, [&](TIEProgress*) { MorphFilter(bmp, RoundSat(e.Morph_WinSize * ctx.Zoom), e.Morph_Filter); });
            return true;
        case peSharpen:
            if (e.Sharpen_AutoSharp)
                Step(proc, [&](TIEProgress*) { AutoSharp(bmp, RoundSat(e.Sharpen_Sharpen * ctx.Zoom), 0.035); });
            else
                Step(proc, [&](TIEProgress*) {
                    Sharpen(bmp, RoundSat(double(e.Sharpen_Sharpen)), RoundSat(e.Sharpen_Size * ctx.Zoom));
                });
            return true;
        case peSoftShadow: {
            const int32_t radius = RoundSat(e.Shadow_Radius * ctx.Zoom);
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
            if (e.Shadow_Position == iespInner)
                Step(proc, [&](TIEProgress*) { AddInnerShadow(bmp, radius, color); });
            else
                Step(proc, [&](TIEProgress*) { AddSoftShadow(bmp, radius, dx, dy, true, color, 100, 128); });
            return true;
        }
        case peAutoEnhance:
            Step(proc, [&](TIEProgress* p) {
                const TProgressFn report = proc.OnProgress ? TProgressFn([p](int percent) { p->Percent(percent); })
                                                           : TProgressFn();
                switch (e.AutoEnhance_Method) {
                    case 1: AutoImageEnhance3(bmp, e.AutoEnhance3_Gamma, e.AutoEnhance3_Saturation, report); break;
                    case 2: AdjustGainOffset(bmp); break;
                    case 3: WallisFilter(bmp, 2, 2, 50, 50, 50, 10, 50, false); break;
                    case 4: WhiteBalance_AutoWhite(bmp); break;
                    default: {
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
        case peSmoothing: {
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
        default:
            return false;
    }
}

void ApplyChainFullResolution(TIEBitmap& bmp, TIEImageEffectsList& chain) {
    TImageProc proc(&bmp);
    proc.ApplyPreviews(&bmp, &chain);
}

}  // namespace tavelo
