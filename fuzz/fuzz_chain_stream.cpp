// Feeds arbitrary bytes to the chain reader; any outcome but a crash, a leak
// or an out-of-bounds access is fine. Whatever loads must write and reload.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/effects/EffectsList.h"

using namespace tavelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    TIEImageEffectsList chain;
    try {
        chain.LoadFromStream(stream);
    } catch (const std::exception&) {
    }
    for (int32_t i = 0; i < chain.Count(); ++i) {
        TIEImageEffect& e = chain.Items(i);
        (void)e.AsHash();
        try {
            (void)e.Description();
        } catch (const EIEException&) {
        }
    }
    TMemoryStream out;
    chain.SaveToStream(out);
    out.SetPosition(0);
    TIEImageEffectsList again;
    again.LoadFromStream(out);
    TMemoryStream out2;
    again.SaveToStream(out2);
    if (out2.Data() != out.Data()) __builtin_trap();
    return 0;
}
