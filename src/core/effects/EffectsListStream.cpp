// The chain stream: "IECHAIN", version, count, the effects, trailer 42.
#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/effects/EffectsList.h"
#include "core/effects/StreamHelpers.h"

namespace tavelo {

namespace {
constexpr int32_t kChainVersion = 11300;
constexpr int32_t kMaxChainCount = 100000;
}  // namespace

void TIEImageEffectsList::SaveToStream(TStream& s) const {
    s.WriteShortString("IECHAIN");
    s.WriteInt32(kChainVersion);
    s.WriteInt32(Count());
    for (const auto& e : fItems) e->SaveToStream(s);
    s.WriteInt32(42);
}

void TIEImageEffectsList::SaveToFile(const std::string& fileName) const {
    TMemoryStream m;
    SaveToStream(m);
    WriteFileAtomic(fileName, m.Data());
}

void TIEImageEffectsList::LoadFromStream(TStream& s, bool append) {
    fChanged = true;
    if (ReadShortString(s) != "IECHAIN") throw EIEException("Invalid TIEImageEffectsList stream");
    int32_t version = 0;
    if (!s.ReadInt32(version) || version < 11000) throw EIEException("File stream is corrupt");
    int32_t count = -1;
    if (!s.ReadInt32(count) || count < 0 || count > kMaxChainCount) throw EIEException("File stream is corrupt");
    if (!append) Clear();
    for (int32_t i = 0; i < count; ++i) {
        // An effect needs at least its first int32; a stream that has run out
        // is damaged, and reading on would only make default effects from nothing.
        if (s.Remaining() < 4) throw EIEException("File stream is corrupt");
        auto effect = std::make_unique<TIEImageEffect>();
        try {
            effect->LoadFromStream(s);
        } catch (const std::exception&) {
            continue;  // a damaged effect is dropped; reading goes on where the stream stands
        }
        fItems.push_back(std::move(effect));
    }
    int32_t trailer = 0;
    if (!s.ReadInt32(trailer) || trailer != 42) throw EIEException("File stream is corrupt");
    NotifyOwner();
}

void TIEImageEffectsList::LoadFromFile(const std::string& fileName, bool append) {
    TFileStream f(fileName, TFileStream::fmOpenRead);
    LoadFromStream(f, append);
}

}  // namespace tavelo
