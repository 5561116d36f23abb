#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Color.h"
#include "core/base/Object.h"
#include "core/effects/ImageEffectFields.h"
#include "core/effects/Types.h"

namespace tavelo {

class TStream;

// One non-destructive adjustment: its operation, whether it takes part, and the
// parameters of every operation (only its own operation's group is applied,
// hashed and written as text).
class TIEImageEffect : public TObject {
public:
    TIEImageEffect();
    ~TIEImageEffect() override;
    TIEImageEffect(const TIEImageEffect&) = delete;
    TIEImageEffect& operator=(const TIEImageEffect&) = delete;

    // Frequency-domain selection rectangle; writing any edge empties FFT_Selection.
    int32_t FFT_Left() const { return fFFT_Left; }
    int32_t FFT_Top() const { return fFFT_Top; }
    int32_t FFT_Right() const { return fFFT_Right; }
    int32_t FFT_Bottom() const { return fFFT_Bottom; }
    void SetFFT_Left(int32_t v) { fFFT_Left = v; FFT_Selection.clear(); }
    void SetFFT_Top(int32_t v) { fFFT_Top = v; FFT_Selection.clear(); }
    void SetFFT_Right(int32_t v) { fFFT_Right = v; FFT_Selection.clear(); }
    void SetFFT_Bottom(int32_t v) { fFFT_Bottom = v; FFT_Selection.clear(); }

    // The fields, in stored order; ImageEffectFields.h lists them with their
    // defaults, groups, stored versions and property names.
#define TAVELO_DECLARE_FIELD(Kind, Type, Name, ...) Type Name{};
#define TAVELO_DECLARE_HIDDEN_FIELD(Kind, Type, Name, ...) \
private:                                                   \
    Type Name{};                                           \
                                                           \
public:
    TAVELO_EFFECT_FIELDS(TAVELO_DECLARE_FIELD, TAVELO_DECLARE_HIDDEN_FIELD)
#undef TAVELO_DECLARE_FIELD
#undef TAVELO_DECLARE_HIDDEN_FIELD

    // Calls x.Kind(info, &TIEImageEffect::Field, default) for every field, in
    // stored order (Kind as in ImageEffectFields.h; default may be kKeep).
    template <class V>
    static void VisitFields(V& x);

    // Every field with a default returns to it; crop edges and EfColor are kept.
    void SetDefaultParams();
    void Assign(const TIEImageEffect& source);
    void AssignEx(const TIEImageEffect& source, TPreviewEffects effects);

    // Binary form of one effect (writes version 11300, reads every older one).
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName);

    // Text form and properties.
    std::string AsString() const;
    void SetAsString(const std::string& text);
    int32_t AsHash() const;
    std::string GetProperty(const std::string& prop) const;
    void SetProperty(const std::string& prop, const std::string& value);
    bool MatchesProperty(const std::string& prop, const std::string& val) const;

    // One line describing the effect and its parameters.
    std::string Description() const;
};

template <class V>
void TIEImageEffect::VisitFields(V& x) {
    using namespace effectfields;
#define TAVELO_VISIT_FIELD(Kind, Type, Name, Default, Group, Stored, Property, Unparsable) \
    x.Kind(TFieldInfo{#Name, Group, Stored, Property, Unparsable}, &TIEImageEffect::Name, Default);
    TAVELO_EFFECT_FIELDS(TAVELO_VISIT_FIELD, TAVELO_VISIT_FIELD)
#undef TAVELO_VISIT_FIELD
}

// ELF hash over the UTF-16 code units of a UTF-8 text, modulo 0x7FFFFFFF.
int32_t IEHashText(const std::string& utf8);

}  // namespace tavelo
