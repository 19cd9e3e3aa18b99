#pragma once

#include <cstring>

#include "Foundation/Value.h"

namespace morvala::test {

// Stricter than Value's ==, which compares numbers by value: the same type, reals bit for bit
// (every NaN alike), dates likewise, all the way down. What a written value must read back as.
inline bool identical(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    const auto sameDouble = [](double x, double y) { return (x != x && y != y) || std::memcmp(&x, &y, sizeof x) == 0; };
    switch (a.type()) {
        case Value::Type::kReal: return sameDouble(a.doubleValue(), b.doubleValue());
        case Value::Type::kDate: return sameDouble(a.dateValue().seconds, b.dateValue().seconds);
        case Value::Type::kArray: {
            if (a.count() != b.count()) return false;
            for (std::size_t i = 0; i < a.count(); ++i) {
                if (!identical(a.arrayValue()[i], b.arrayValue()[i])) return false;
            }
            return true;
        }
        case Value::Type::kDictionary: {
            if (a.count() != b.count()) return false;
            auto other = b.dictionaryValue().begin();
            for (const auto& [key, value] : a.dictionaryValue()) {
                if (key != other->first || !identical(value, other->second)) return false;
                ++other;
            }
            return true;
        }
        case Value::Type::kNil:
        case Value::Type::kBoolean:
        case Value::Type::kInteger:
        case Value::Type::kString:
        case Value::Type::kData:
        case Value::Type::kObject: return a == b;
    }
    return false;
}

}  // namespace morvala::test
