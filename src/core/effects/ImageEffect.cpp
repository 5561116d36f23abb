/*
 * Gives effect records their defaults and copies their fields. Both jobs walk the same field list
 * through VisitFields with a small visitor, and TEveryKind forwards every kind to that visitor's
 * Field. The shared settings object supplies the resample and rotate defaults each time
 * SetDefaultParams runs.
 */
#include "core/effects/ImageEffect.h"

#include "core/base/Stream.h"

namespace tavelo {

// A function-local static, built on its first call and shared by every caller afterwards.
TIEGlobalSettings& IEGlobalSettings() {
    static TIEGlobalSettings settings;
    return settings;
}

// The resample-filter and rotate-antialias defaults are read from these settings whenever
// SetDefaultParams runs, so only effects defaulted after this call take the new values.
void UseProgramDefaults() {
    IEGlobalSettings().DefaultResampleFilter = rfWICCubicHQ;
    IEGlobalSettings().DefaultRotateAntialias = ierBicubic;
}

TIEImageEffect::TIEImageEffect() { SetDefaultParams(); }

TIEImageEffect::~TIEImageEffect() = default;

namespace {

using namespace effectfields;

// Fields whose default is kKeep, such as the crop edges and EfColor, pick the empty TakeDefault
// overload and keep their values.
struct TDefaults : TEveryKind<TDefaults> {
    TIEImageEffect& e;
    explicit TDefaults(TIEImageEffect& target) : e(target) {}
    template <class M, class D>
    void Field(const TFieldInfo&, M member, const D& def) {
        TakeDefault(e.*member, def);
    }
};

struct TCopier : TEveryKind<TCopier> {
    TIEImageEffect& dst;
    const TIEImageEffect& src;
    TPreviewEffects effects;
    bool all;
    TCopier(TIEImageEffect& d, const TIEImageEffect& s, TPreviewEffects set)
        : dst(d), src(s), effects(set), all(set.Contains(peAll)) {}
    // For example, AssignEx with {peResize} copies the Resize_* fields. It skips the record
    // fields, which are grouped under peAll, as well as BumpMap_Auto (copied by a full copy only)
    // and the FFT fields (never copied).
    bool Takes(const TGroup& g) const {
        switch (g.copy) {
            case TCopy::WithGroup: return all || effects.Contains(g.op);
            case TCopy::FullCopyOnly: return all;
            case TCopy::Never: return false;
        }
        return false;
    }
    template <class M, class D>
    void Field(const TFieldInfo& info, M member, const D&) {
        if (Takes(info.group)) dst.*member = src.*member;
    }
};

}  // namespace

void TIEImageEffect::SetDefaultParams() {
    TDefaults d(*this);
    VisitFields(d);
}

void TIEImageEffect::Assign(const TIEImageEffect& source) { AssignEx(source, TPreviewEffects{peAll}); }

void TIEImageEffect::AssignEx(const TIEImageEffect& s, TPreviewEffects effects) {
    if (&s == this) return;
    TCopier c(*this, s, effects);
    VisitFields(c);
}

}  // namespace tavelo
