#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Log.h"

namespace morvala::test {

// Collects log lines while it lives; debug lines only when `withDebug` is set.
class LogCapture {
public:
    explicit LogCapture(bool withDebug = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    bool previousDebug_;
};

}  // namespace morvala::test
