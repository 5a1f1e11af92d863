#pragma once
// printf-style formatting into a std::string of any length.

#include <cstdarg>
#include <string>

namespace net {

// Any thread. An empty text when the arguments cannot be formatted at all
// (an encoding error, such as a wide character the locale cannot convert).
std::string format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat_message(const char* format, std::va_list args);

}  // namespace net
