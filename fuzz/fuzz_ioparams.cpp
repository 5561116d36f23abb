// The parameter stream reader: no crash, and whatever it accepts it writes
// back so that reading and writing again gives the same bytes.
#include <cstdlib>

#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/io/IOParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavelo;
    const bool magic = size > 0 && (data[0] & 1);
    TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
    if (size > 0) in.SetPosition(1);
    TIOParams p;
    try {
        p.LoadFromStream(in, magic);
    } catch (const EIEException&) {
        return 0;
    }
    TMemoryStream out;
    p.SaveToStream(out);
    out.SetPosition(0);
    TIOParams q;
    q.LoadFromStream(out);
    TMemoryStream again;
    q.SaveToStream(again);
    if (again.Data() != out.Data()) std::abort();
    return 0;
}
