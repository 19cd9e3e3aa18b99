/*
 * Routes the process-wide log into a locked vector between construction and destruction, then puts
 * the earlier debug setting back. The sink is cleared rather than restored, so use one capture at
 * a time.
 */
#include "tests/Support/LogCapture.h"

#include <algorithm>

namespace morvala::test {

LogCapture::LogCapture(bool withDebug) : previousDebug_(Log::debugEnabled()) {
    Log::setDebugEnabled(withDebug);
    Log::setSink([this](LogLevel, const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture() {
    // The sink holds this object's address, so it goes before the members do.
    Log::setSink({});
    Log::setDebugEnabled(previousDebug_);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace morvala::test
