#pragma once
#include <string>
#include <string_view>

namespace tavelo {

// Writes a whole file through a temporary name in the same folder and a rename,
// so that a crash never leaves a truncated file under the final name.
// Throws std::runtime_error with a readable message on failure.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// Reads a whole file; throws std::runtime_error when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

}  // namespace tavelo
