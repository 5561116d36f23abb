/*
 * Runs exiv2's setup in a function-local static's initializer, which C++ runs only once even when
 * threads make the first call together.
 */
#include "core/io/Exiv2Setup.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace tavelo {

namespace {
// Callback the XMP toolkit uses to take or release its lock; a recursive mutex lets the same
// thread lock again.
void LockUnlock(void* data, bool lock) {
    auto* m = static_cast<std::recursive_mutex*>(data);
    if (lock) m->lock();
    else m->unlock();
}
}  // namespace

void InitExiv2() {
    static const bool once = [] {
        static std::recursive_mutex xmpLock;
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);
        Exiv2::XmpParser::initialize(LockUnlock, &xmpLock);
        return true;
    }();
    (void)once;
}

}  // namespace tavelo
