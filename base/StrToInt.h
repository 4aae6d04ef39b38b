#pragma once
// Integer conversion of edit-box text: optional leading blanks, an optional sign, decimal
// digits or a hexadecimal number after "$", "x" or "0x" (either case), nothing after the
// number, signed 32-bit range.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace padex {

// An error meant for the standard error box; what() is UTF-8.
class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConvertError : public AppError {
public:
    using AppError::AppError;
};

std::optional<int32_t> TryStrToInt(std::string_view text);

// Throws ConvertError "'<text>' is not a valid integer value". text is GBK bytes.
int32_t StrToInt(std::string_view text);

}  // namespace padex
