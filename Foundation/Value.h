#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvala {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Data = std::vector<std::uint8_t>;

// Seconds since 2001-01-01 00:00:00 UTC, the property-list reference date.
struct Date {
    double seconds = 0;
    // A stored NaN is the same date each time it is read back.
    bool operator==(const Date& other) const {
        return seconds == other.seconds || (seconds != seconds && other.seconds != other.seconds);
    }
};

// An object that is not a property-list value but travels inside one (a device in an array,
// an object in a change record). Equality defaults to identity.
class ValueObject {
public:
    virtual ~ValueObject() = default;
    virtual std::string description() const = 0;
    virtual bool isEqual(const ValueObject& other) const { return this == &other; }
};

// A property-list value. Arrays and dictionaries are reference types, as mutable containers
// are in the system this models: copying a Value shares its container, so a dictionary handed
// to two owners is one dictionary. copy() makes a new container with the same elements.
// Booleans, integers and reals are all numbers: they convert into each other and compare by
// numeric value (true == 1 == 1.0).
class Value {
public:
    enum class Type { kNil, kBoolean, kInteger, kReal, kString, kDate, kData, kArray, kDictionary, kObject };

    Value() = default;
    Value(bool b);
    Value(int i);
    Value(long i);
    Value(long long i);
    Value(unsigned i);
    Value(unsigned long i);
    Value(unsigned long long i);
    Value(double d);
    Value(const char* s);
    Value(std::string s);
    Value(Date d);
    Value(Data d);
    Value(Array a);
    Value(Dictionary d);
    Value(std::shared_ptr<ValueObject> object);

    static Value array() { return Value(Array{}); }
    static Value dictionary() { return Value(Dictionary{}); }

    Type type() const { return type_; }
    bool isNil() const { return type_ == Type::kNil; }
    bool isNumber() const { return type_ == Type::kBoolean || type_ == Type::kInteger || type_ == Type::kReal; }
    bool isString() const { return type_ == Type::kString; }
    bool isData() const { return type_ == Type::kData; }
    bool isDate() const { return type_ == Type::kDate; }
    bool isArray() const { return type_ == Type::kArray; }
    bool isDictionary() const { return type_ == Type::kDictionary; }
    bool isObject() const { return type_ == Type::kObject; }
    explicit operator bool() const { return !isNil(); }

    // Number conversions; a value that is not a number gives 0 / false, as a message to nil does.
    bool boolValue() const;
    std::int64_t integerValue() const;
    double doubleValue() const;

    // The string, or an empty one when this is not a string.
    const std::string& stringValue() const;
    const Data& dataValue() const;
    Date dateValue() const;

    // Container access. The const accessors on a value of another type see an empty container;
    // the mutating ones require the right type.
    const Array& arrayValue() const;
    const Dictionary& dictionaryValue() const;
    Array& mutableArray();
    Dictionary& mutableDictionary();

    // Dictionary lookup: nil when absent or when this is no dictionary.
    Value operator[](const std::string& key) const;
    bool contains(const std::string& key) const;
    void set(const std::string& key, Value value);
    void remove(const std::string& key);

    std::size_t count() const;
    Value at(std::size_t index) const;
    void append(Value value);

    template <class T>
    std::shared_ptr<T> object() const {
        return isObject() ? std::dynamic_pointer_cast<T>(std::static_pointer_cast<ValueObject>(storage_)) : nullptr;
    }

    // A new container with the same elements (shallow), or the value itself for scalars.
    Value copy() const;
    // New containers all the way down.
    Value deepCopy() const;
    // True when both share one container (or are the same scalar object).
    bool isSameContainer(const Value& other) const;

    bool operator==(const Value& other) const;

    // Text for logs: strings bare, numbers as digits, containers
    // in the old-style property-list form with four-space indentation.
    std::string description() const;

private:
    void describe(std::string& out, int indent) const;
    // What storage_ holds for this type: a string, data, an array, a dictionary or an object.
    template <class T>
    T& stored() const {
        return *static_cast<T*>(storage_.get());
    }

    // Small on purpose: a document of many values holds one of these per value.
    Type type_ = Type::kNil;
    union {
        bool bool_;
        std::int64_t integer_ = 0;
        double real_;  // also a date's seconds
    };
    std::shared_ptr<void> storage_;
};

}  // namespace morvala
