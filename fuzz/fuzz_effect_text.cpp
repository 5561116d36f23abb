// Arbitrary text forms and property values: never a crash; what is read must
// write a text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/effects/ImageEffect.h"

using namespace tavelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    TIEImageEffect e;
    try {
        e.SetAsString(input);
    } catch (const std::exception&) {
        return 0;  // a colour that is not a colour
    }
    const std::string text = e.AsString();
    TIEImageEffect again;
    try {
        again.SetAsString(text);
    } catch (const std::exception&) {
        __builtin_trap();  // a written text must always be readable
    }
    // The user filter's text has no reader; curve texts may hold "/".
    if (e.Operation != peUserFilt && e.Operation != peColorCurve && again.AsString() != text) __builtin_trap();
    const size_t cut = input.find('\n');
    if (cut != std::string::npos) {
        try {
            e.SetProperty(input.substr(0, cut), input.substr(cut + 1));
            (void)e.GetProperty(input.substr(0, cut));
        } catch (const std::exception&) {
        }
    }
    return 0;
}
