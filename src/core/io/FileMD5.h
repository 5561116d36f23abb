#pragma once
#include <string>
#include <string_view>

namespace tavelo {

// Upper-case hexadecimal MD5 of a file's whole content, read in one streaming
// pass; the empty string when the file does not exist or cannot be read.
std::string FileMD5Hex(const std::string& fileName);

// Upper-case hexadecimal MD5 of bytes in memory.
std::string MD5Hex(std::string_view bytes);

}  // namespace tavelo
