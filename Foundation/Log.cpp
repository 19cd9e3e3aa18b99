#include "Foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "Foundation/Utf16.h"

namespace morvala::Log {

namespace {

std::mutex sinkMutex;
Sink currentSink;
std::atomic<bool> debugOn{false};

// `wide` is set for the l, ll, j, z and t lengths; without one, integers are the 32-bit int of C.
std::string printfOne(const std::string& conversion, const LogArg::Variant& arg, bool wide) {
    const char conv = conversion.back();
    const std::string head = conversion.substr(0, conversion.size() - 1);
    char buf[512];
    int n = 0;
    switch (conv) {
        case 'd':
        case 'i': {
            long long v = std::holds_alternative<std::int64_t>(arg) ? std::get<std::int64_t>(arg)
                          : std::holds_alternative<std::uint64_t>(arg) ? static_cast<long long>(std::get<std::uint64_t>(arg))
                          : std::holds_alternative<char16_t>(arg) ? std::get<char16_t>(arg)
                                                                  : 0;
            // Cuts to 32 bits as a C int would: 4294967297 prints as 1 with %d and in full with
            // %ld.
            if (!wide) v = static_cast<int>(v);
            // The value is passed as long long, so ll stands in for the length letters that
            // format() took out.
            n = std::snprintf(buf, sizeof buf, (head + "ll" + conv).c_str(), v);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c': {
            unsigned long long v = std::holds_alternative<std::uint64_t>(arg) ? std::get<std::uint64_t>(arg)
                                   : std::holds_alternative<std::int64_t>(arg) ? static_cast<unsigned long long>(std::get<std::int64_t>(arg))
                                   : std::holds_alternative<char16_t>(arg) ? std::get<char16_t>(arg)
                                                                           : 0;
            if (!wide) v = static_cast<unsigned>(v);
            if (conv == 'c') n = std::snprintf(buf, sizeof buf, (head + 'c').c_str(), static_cast<int>(v));
            else n = std::snprintf(buf, sizeof buf, (head + "ll" + conv).c_str(), v);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            double v = std::holds_alternative<double>(arg) ? std::get<double>(arg)
                       : std::holds_alternative<std::int64_t>(arg) ? static_cast<double>(std::get<std::int64_t>(arg))
                       : std::holds_alternative<std::uint64_t>(arg) ? static_cast<double>(std::get<std::uint64_t>(arg))
                                                                    : 0.0;
            n = std::snprintf(buf, sizeof buf, conversion.c_str(), v);
            break;
        }
        case 'p': {
            const void* v = std::holds_alternative<const void*>(arg) ? std::get<const void*>(arg) : nullptr;
            n = std::snprintf(buf, sizeof buf, "%p", v);
            break;
        }
        case 's':
        case '@': {
            if (std::holds_alternative<std::string>(arg)) {
                const std::string& s = std::get<std::string>(arg);
                // A plain %s or %@ returns the string whole; only one with flags, width or
                // precision goes through the buffer and its 511-byte limit.
                if (head == "%") return s;
                n = std::snprintf(buf, sizeof buf, (head + 's').c_str(), s.c_str());
                break;
            }
            if (std::holds_alternative<char16_t>(arg)) return Utf16::toUtf8(std::u16string(1, std::get<char16_t>(arg)));
            // Numbers under %@ or %s are rendered again as %d or %g with the same width, so 3.5
            // comes out as "3.5"; wide is set to keep all 64 bits.
            return printfOne(head + (std::holds_alternative<double>(arg) ? 'g' : 'd'), arg, true);
        }
        case 'C': {
            const char16_t unit = std::holds_alternative<char16_t>(arg) ? std::get<char16_t>(arg)
                                  : std::holds_alternative<std::uint64_t>(arg) ? static_cast<char16_t>(std::get<std::uint64_t>(arg))
                                  : std::holds_alternative<std::int64_t>(arg) ? static_cast<char16_t>(std::get<std::int64_t>(arg))
                                                                              : u'\0';
            return Utf16::toUtf8(std::u16string(1, unit));
        }
        default: return conversion;
    }
    if (n < 0) return {};
    // snprintf returns the length the full text would have had, so a longer result is clamped to
    // the 511 bytes actually in the buffer.
    return std::string(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

// A line can hold outside input (a request, a name): a longer one is cut, at a character's
// start, so that one message cannot fill the journal's line or block a writer on a full pipe.
constexpr std::size_t kLongestLine = 4096;

std::string clipped(std::string line) {
    if (line.size() <= kLongestLine) return line;
    std::size_t cut = kLongestLine;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    const std::size_t rest = line.size() - cut;
    line.resize(cut);
    return line + "\u2026 (" + std::to_string(rest) + " bytes more)";
}

}  // namespace

std::string format(const char* fmt, const std::vector<LogArg>& args) {
    std::string out;
    std::size_t next = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string conversion = "%";
        const char* q = p + 1;
        while (*q && std::string_view("-+ #0123456789.*").find(*q) != std::string_view::npos) conversion += *q++;
        bool wide = false;
        for (; *q && std::string_view("hlLqjzt").find(*q) != std::string_view::npos; ++q) wide = wide || *q != 'h';
        if (!*q) {
            out += conversion;
            break;
        }
        conversion += *q;
        out += next < args.size() ? printfOne(conversion, args[next].value(), wide) : std::string();
        ++next;
        p = q;
    }
    return clipped(std::move(out));
}

void writeToStandardError(LogLevel, const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void write(LogLevel level, const std::string& line) {
    // The sink is copied and then called outside the lock, so it may itself log or replace the
    // sink without deadlock.
    Sink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = currentSink;
    }
    if (sink) sink(level, line);
    else writeToStandardError(level, line);
}

// An empty sink brings back standard error. A write that has already copied the old sink can still
// call it after this returns.
void setSink(Sink sink) {
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(sink);
}

void setDebugEnabled(bool enabled) { debugOn = enabled; }
bool debugEnabled() { return debugOn; }

void assertionFailure(const char* condition, const char* source) {
    // Written through the sink first, since abort() ends the process without returning.
    write(LogLevel::Info, std::string("*** Assertion failure in ") + source + ": " + condition);
    std::abort();
}

}  // namespace morvala::Log
