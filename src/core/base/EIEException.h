#pragma once
#include <exception>
#include <stdexcept>
#include <string>

namespace tavelo {

// The processing layer's error: carries one of the fixed English messages
// ("File stream is corrupt", "Invalid Property", ...).
class EIEException : public std::exception {
public:
    explicit EIEException(std::string message) : fMessage(std::move(message)) {}
    const char* what() const noexcept override { return fMessage.c_str(); }
    const std::string& Message() const noexcept { return fMessage; }

private:
    std::string fMessage;
};

// Raised by the owning lists for an index outside 0..Count-1.
class EListIndexError : public std::out_of_range {
public:
    EListIndexError(int index, int count)
        : std::out_of_range("List index out of bounds (" + std::to_string(index) + "); the list holds " +
                            std::to_string(count) + (count == 1 ? " item" : " items")),
          Index(index), Count(count) {}
    int Index;
    int Count;
};

// The number parser's conversion error (an unknown colour name, for example).
class EConvertError : public std::invalid_argument {
public:
    explicit EConvertError(const std::string& message) : std::invalid_argument(message) {}
};

}  // namespace tavelo
