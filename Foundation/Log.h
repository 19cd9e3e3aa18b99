#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "Foundation/Value.h"

namespace morvala {

// One argument of a log format: "%@" takes anything with a description, "%C" one UTF-16 unit,
// the printf conversions their usual kinds.
class LogArg {
public:
    using Variant = std::variant<std::int64_t, std::uint64_t, double, std::string, const void*, char16_t>;

    template <class T>
        requires std::is_integral_v<T>
    LogArg(T v) {
        if constexpr (std::is_same_v<T, char16_t>) value_ = v;
        else if constexpr (std::is_same_v<T, bool>) value_ = std::int64_t{v};
        else if constexpr (std::is_signed_v<T>) value_ = std::int64_t{v};
        else value_ = std::uint64_t{v};
    }
    template <class T>
        requires std::is_enum_v<T>
    LogArg(T v) : value_(static_cast<std::int64_t>(v)) {}
    LogArg(double v) : value_(v) {}
    LogArg(const char* s) : value_(std::string(s ? s : "(null)")) {}
    LogArg(const std::string& s) : value_(s) {}
    LogArg(const Value& v) : value_(v.description()) {}
    LogArg(const void* p) : value_(p) {}

    const Variant& value() const { return value_; }

private:
    Variant value_;
};

enum class LogLevel { Debug, Info };

// The system log. Lines go to every sink; the default sink writes to standard error.
// Debug lines are dropped unless debug logging is on; they carry what must not be seen by
// default, such as characters of typed text.
namespace Log {

using Sink = std::function<void(LogLevel, const std::string& line)>;

// Formats printf-style, with "%@" (description) and "%C" (one UTF-16 unit).
std::string format(const char* fmt, const std::vector<LogArg>& args);

void write(LogLevel level, const std::string& line);
void setSink(Sink sink);  // replaces the standard-error sink; an empty sink restores it
// The default sink, for a sink that writes elsewhere as well.
void writeToStandardError(LogLevel level, const std::string& line);
void setDebugEnabled(bool enabled);
bool debugEnabled();

template <class... A>
void info(const char* fmt, const A&... args) {
    write(LogLevel::Info, format(fmt, {LogArg(args)...}));
}

template <class... A>
void debug(const char* fmt, const A&... args) {
    if (debugEnabled()) write(LogLevel::Debug, format(fmt, {LogArg(args)...}));
}

// A programming error that stops the program: logs the condition and where, then aborts.
[[noreturn]] void assertionFailure(const char* condition, const char* source);

}  // namespace Log

#define MORVALA_ASSERT(cond, text, source) \
    do {                                   \
        if (!(cond)) ::morvala::Log::assertionFailure(text, source); \
    } while (0)

}  // namespace morvala
