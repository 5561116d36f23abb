// Binary form of one effect. Always written as version 11300; every older
// layout is read field by field under the version conditions of the field list.
#include <algorithm>
#include <type_traits>

#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/effects/ImageEffect.h"
#include "core/effects/StreamHelpers.h"

namespace tavelo {

namespace {

using namespace effectfields;

constexpr int32_t kTrailer = 42;

// Writes every stored field at the width of the current version.
struct TWriter {
    TStream& s;
    const TIEImageEffect& e;

    static bool Stored(const TFieldInfo& f) { return f.stored.Holds(kEffectVersion); }
    template <class M, class D>
    void I32(const TFieldInfo& f, M m, const D&) {
        if (Stored(f)) s.WriteInt32(e.*m);
    }
    template <class M, class D>
    void Col(const TFieldInfo& f, M m, const D& d) {
        I32(f, m, d);
    }
    template <class M, class D>
    void Bool(const TFieldInfo& f, M m, const D&) {
        if (Stored(f)) s.WriteBool(e.*m);
    }
    template <class M, class D>
    void DblDot(const TFieldInfo& f, M m, const D&) {
        if (Stored(f)) s.WriteDouble(e.*m);
    }
    template <class M, class D>
    void DblLocale(const TFieldInfo& f, M m, const D& d) {
        DblDot(f, m, d);
    }
    template <class M, class D>
    void RGB(const TFieldInfo& f, M m, const D&) {
        if (!Stored(f)) return;
        const TRGB c = e.*m;
        const uint8_t b[3] = {c.b, c.g, c.r};
        s.Write(b, 3);
    }
    template <class M, class D>
    void Enum(const TFieldInfo& f, M m, const D&) {
        if (Stored(f)) s.WriteInt32(int32_t(e.*m));
    }
    template <class M, class D>
    void Byte(const TFieldInfo& f, M m, const D&) {
        if (Stored(f)) s.WriteByte(e.*m);
    }
    template <class M, class D>
    void Filter(const TFieldInfo& f, M m, const D&) {
        if (!Stored(f)) return;
        const TGraphFilter& k = e.*m;
        for (const auto& row : k.Values)
            for (int32_t v : row) s.WriteInt32(v);
        s.WriteInt32(k.Divisor);
    }
    template <class M, class D>
    void Curve(const TFieldInfo& f, M m, const D&) {
        if (Stored(f)) s.WriteShortString(e.*m);
    }
    template <class M, class D>
    void Selection(const TFieldInfo& f, M m, const D&) {
        if (!Stored(f)) return;
        const std::vector<uint8_t>& data = e.*m;
        s.WriteInt32(int32_t(data.size()));
        if (!data.empty()) s.Write(data.data(), data.size());
    }
};

// Reads the fields that version V holds. A read that runs past the end leaves
// its field unchanged.
struct TReader {
    TStream& s;
    TIEImageEffect& e;
    int32_t V;

    // False when V does not hold the field, after giving it what an absent field gets.
    template <class T, class D>
    bool Holds(const TFieldInfo& f, T& field, const D& def) {
        if (f.stored.Holds(V)) return true;
        if (f.stored.absent == TAbsent::Default) {
            TakeDefault(field, def);
        } else if (f.stored.absent == TAbsent::ResizeWidth) {
            if constexpr (std::is_same_v<T, double>) field = e.Resize_Width;
        }
        return false;
    }
    template <class M, class D>
    void I32(const TFieldInfo& f, M m, const D& d) {
        if (Holds(f, e.*m, d)) s.ReadInt32(e.*m);
    }
    template <class M, class D>
    void Col(const TFieldInfo& f, M m, const D& d) {
        I32(f, m, d);
    }
    template <class M, class D>
    void Bool(const TFieldInfo& f, M m, const D& d) {
        if (Holds(f, e.*m, d)) s.ReadBool(e.*m);
    }
    template <class M, class D>
    void DblDot(const TFieldInfo& f, M m, const D& d) {
        if (!Holds(f, e.*m, d)) return;
        if (f.stored.NarrowIn(V)) {
            int32_t v;
            if (s.ReadInt32(v)) e.*m = v;
        } else {
            s.ReadDouble(e.*m);
        }
    }
    template <class M, class D>
    void DblLocale(const TFieldInfo& f, M m, const D& d) {
        DblDot(f, m, d);
    }
    template <class M, class D>
    void RGB(const TFieldInfo& f, M m, const D& d) {
        if (!Holds(f, e.*m, d)) return;
        uint8_t b[3];
        if (s.Read(b, 3) == 3) e.*m = TRGB{b[0], b[1], b[2]};
    }
    // Held as int32 (its low byte kept), or as one byte in a narrow layout.
    template <class M, class D>
    void Enum(const TFieldInfo& f, M m, const D& d) {
        if (!Holds(f, e.*m, d)) return;
        if (f.stored.NarrowIn(V)) {
            s.ReadByte(e.*m);
        } else {
            int32_t v;
            if (s.ReadInt32(v)) e.*m = uint8_t(v);
        }
    }
    template <class M, class D>
    void Byte(const TFieldInfo& f, M m, const D& d) {
        if (Holds(f, e.*m, d)) s.ReadByte(e.*m);
    }
    template <class M, class D>
    void Filter(const TFieldInfo& f, M m, const D& d) {
        if (!Holds(f, e.*m, d)) return;
        TGraphFilter& k = e.*m;
        for (auto& row : k.Values)
            for (int32_t& v : row) s.ReadInt32(v);
        s.ReadInt32(k.Divisor);
    }
    template <class M, class D>
    void Curve(const TFieldInfo& f, M m, const D& d) {
        if (Holds(f, e.*m, d) && s.Remaining() >= 4) e.*m = ReadShortString(s);
    }
    // Always emptied first; never more than the stream holds.
    template <class M, class D>
    void Selection(const TFieldInfo& f, M m, const D& d) {
        std::vector<uint8_t>& data = e.*m;
        if (!Holds(f, data, d)) return;
        data.clear();
        if (s.Remaining() < 4) return;
        int32_t n = 0;
        s.ReadInt32(n);
        if (n <= 0) return;
        const size_t take = size_t(std::min<int64_t>(n, s.Remaining()));
        data.resize(take);
        if (take) s.Read(data.data(), take);
    }
};

}  // namespace

void TIEImageEffect::SaveToStream(TStream& s) const {
    s.WriteInt32(kEffectVersion);
    s.WriteShortString("IEPREVS");
    TWriter w{s, *this};
    VisitFields(w);
    s.WriteInt32(kTrailer);
}

void TIEImageEffect::LoadFromStream(TStream& s) {
    const int64_t start = s.Position();
    int32_t V = 0;
    s.ReadInt32(V);
    if (V < 10000) {
        // The first, version-less layout: what was read is already the first
        // field. Go back to the start of this effect (not of the whole stream,
        // so that such an effect can sit inside a chain).
        s.SetPosition(start);
    }
    if (V >= kEffectVersion) {
        if (ReadShortString(s) != "IEPREVS") throw EIEException("Invalid TIEImageEffect stream");
    }
    TReader r{s, *this, V};
    VisitFields(r);
    if (V >= kEffectVersion) {
        int32_t trailer = 0;
        if (!s.ReadInt32(trailer) || trailer != kTrailer) throw EIEException("File stream is corrupt");
    }
}

void TIEImageEffect::SaveToFile(const std::string& fileName) const {
    TMemoryStream m;
    SaveToStream(m);
    WriteFileAtomic(fileName, m.Data());
}

void TIEImageEffect::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, TFileStream::fmOpenRead);
    LoadFromStream(f);
}

}  // namespace tavelo
