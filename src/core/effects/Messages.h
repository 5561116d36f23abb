#pragma once
#include <string>
#include <string_view>

namespace tavelo {

// The processing layer's message table: English texts by default; a
// translation may replace any entry (keyed by the English text).
const std::string& IEMessage(std::string_view english);
void SetIEMessage(std::string_view english, std::string translated);
void ResetIEMessages();

}  // namespace tavelo
