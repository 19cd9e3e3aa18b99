/*
 * Implements a tagged value that keeps numbers and dates inline and puts strings, data, containers
 * and objects in shared, type-erased storage. The tag alone tells what the storage points to, so
 * the constructors set both together and the methods check the tag before they cast. Copies of a
 * Value share storage, so a change made to a container through one of them shows in the others,
 * until copy() or deepCopy() makes a new container. Reading as the wrong type gives zero, nil or
 * something empty, while changing a value that is not the right container throws.
 */
#include "Foundation/Value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace morvala {

namespace {

// Accessors that return a reference need an object that outlives the call, so a value of the wrong
// type hands out one of these.
const std::string kEmptyString;
const Data kEmptyData;
const Array kEmptyArray;
const Dictionary kEmptyDictionary;

bool needsQuotes(const std::string& s) {
    // Without quotes an empty string would leave no trace in the text.
    if (s.empty()) return true;
    for (unsigned char c : s) {
        // Bytes from 0x80 up count as plain, so UTF-8 letters alone do not force quotes: a-b stays
        // bare, while a b is quoted. The unsigned type matters, as isalnum() is undefined for
        // negative values other than EOF.
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '/' || c == '-' || c == ':' || c >= 0x80)) return true;
    }
    return false;
}

std::string quoted(const std::string& s) {
    if (!needsQuotes(s)) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // Keeps a quoted string on one line of the description; other control characters are
        // copied unchanged.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string formatReal(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // Prefer the shortest text that reads back as the same number.
    for (int precision = 1; precision <= 17; ++precision) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, d);
        // 0.1 is done at precision 1, whereas a third needs 16 digits. NaN never equals itself, so
        // it runs through the whole loop and is returned from the first buffer.
        if (std::strtod(shorter, nullptr) == d) return shorter;
    }
    return buf;
}

}  // namespace

Value::Value(bool b) : type_(Type::kBoolean), bool_(b) {}
Value::Value(int i) : type_(Type::kInteger), integer_(i) {}
Value::Value(long i) : type_(Type::kInteger), integer_(i) {}
Value::Value(long long i) : type_(Type::kInteger), integer_(i) {}
Value::Value(unsigned i) : type_(Type::kInteger), integer_(i) {}
Value::Value(unsigned long i) : type_(Type::kInteger), integer_(static_cast<std::int64_t>(i)) {}
// A number above the signed 64-bit range turns negative: 2^64 - 1 is stored as -1.
Value::Value(unsigned long long i) : type_(Type::kInteger), integer_(static_cast<std::int64_t>(i)) {}
Value::Value(double d) : type_(Type::kReal), real_(d) {}
// A null pointer gives an empty string, not nil. Without this overload a string literal would pick
// the bool constructor, since a pointer converts to bool before any class conversion is
// considered.
Value::Value(const char* s) : Value(std::string(s ? s : "")) {}
Value::Value(std::string s) : type_(Type::kString), storage_(std::make_shared<std::string>(std::move(s))) {}
// The seconds share the field of reals, but the tag keeps a date from counting as a number, so it
// never equals one.
Value::Value(Date d) : type_(Type::kDate), real_(d.seconds) {}
Value::Value(Data d) : type_(Type::kData), storage_(std::make_shared<Data>(std::move(d))) {}
Value::Value(Array a) : type_(Type::kArray), storage_(std::make_shared<Array>(std::move(a))) {}
Value::Value(Dictionary d) : type_(Type::kDictionary), storage_(std::make_shared<Dictionary>(std::move(d))) {}
// The tag is declared before the storage and so is set first, while the pointer has not been moved
// from yet; a null pointer makes the value nil. The storage keeps the address as a ValueObject
// pointer, which is the type object() and stored() cast it back to.
Value::Value(std::shared_ptr<ValueObject> object) : type_(object ? Type::kObject : Type::kNil), storage_(std::move(object)) {}

bool Value::boolValue() const {
    switch (type_) {
        case Type::kBoolean: return bool_;
        case Type::kInteger: return integer_ != 0;
        // NaN differs from 0, so it counts as true.
        case Type::kReal: return real_ != 0;
        case Type::kNil:
        case Type::kString:
        case Type::kDate:
        case Type::kData:
        case Type::kArray:
        case Type::kDictionary:
        case Type::kObject: return false;
    }
    return false;
}

std::int64_t Value::integerValue() const {
    switch (type_) {
        case Type::kBoolean: return bool_ ? 1 : 0;
        case Type::kInteger: return integer_;
        // The fraction is cut toward zero, so -2.7 gives -2; NaN and the infinities give 0.
        case Type::kReal: return std::isfinite(real_) ? static_cast<std::int64_t>(real_) : 0;
        case Type::kNil:
        case Type::kString:
        case Type::kDate:
        case Type::kData:
        case Type::kArray:
        case Type::kDictionary:
        case Type::kObject: return 0;
    }
    return 0;
}

double Value::doubleValue() const {
    switch (type_) {
        case Type::kBoolean: return bool_ ? 1 : 0;
        case Type::kInteger: return static_cast<double>(integer_);
        case Type::kReal: return real_;
        case Type::kNil:
        case Type::kString:
        case Type::kDate:
        case Type::kData:
        case Type::kArray:
        case Type::kDictionary:
        case Type::kObject: return 0;
    }
    return 0;
}

const std::string& Value::stringValue() const { return isString() ? stored<std::string>() : kEmptyString; }
const Data& Value::dataValue() const { return isData() ? stored<Data>() : kEmptyData; }
Date Value::dateValue() const { return isDate() ? Date{real_} : Date{}; }
const Array& Value::arrayValue() const { return isArray() ? stored<Array>() : kEmptyArray; }
const Dictionary& Value::dictionaryValue() const { return isDictionary() ? stored<Dictionary>() : kEmptyDictionary; }

// Throws on a wrong type, because the shared empty array that readers get must not be handed out
// for writing. What is changed through the reference shows in every Value that shares the
// container.
Array& Value::mutableArray() {
    if (!isArray()) throw std::logic_error("Value is not an array");
    return stored<Array>();
}

Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) throw std::logic_error("Value is not a dictionary");
    return stored<Dictionary>();
}

// The result is a new Value, so assigning to it does not touch the dictionary; if it is a
// container, though, it shares storage with the entry and changes to its contents do. A stored nil
// looks the same as a missing key here, and contains() tells them apart.
Value Value::operator[](const std::string& key) const {
    if (!isDictionary()) return {};
    const Dictionary& entries = stored<Dictionary>();
    auto it = entries.find(key);
    return it == entries.end() ? Value() : it->second;
}

bool Value::contains(const std::string& key) const { return isDictionary() && stored<Dictionary>().count(key) != 0; }

// Setting nil removes the key, so this method never stores a nil entry. Both paths go through
// mutableDictionary() and throw when this is no dictionary, even if there is nothing to remove.
void Value::set(const std::string& key, Value value) {
    if (value.isNil()) {
        remove(key);
        return;
    }
    mutableDictionary()[key] = std::move(value);
}

void Value::remove(const std::string& key) { mutableDictionary().erase(key); }

std::size_t Value::count() const {
    if (isArray()) return stored<Array>().size();
    if (isDictionary()) return stored<Dictionary>().size();
    return 0;
}

Value Value::at(std::size_t index) const {
    if (!isArray() || index >= stored<Array>().size()) return {};
    return stored<Array>()[index];
}

void Value::append(Value value) { mutableArray().push_back(std::move(value)); }

// Strings and data may go on sharing storage because no method changes them in place. An object
// stays the same object.
Value Value::copy() const {
    if (isArray()) return Value(stored<Array>());
    if (isDictionary()) return Value(stored<Dictionary>());
    return *this;
}

// Recursion gives every place in the tree its own container: an array that was listed twice
// becomes two separate arrays. Objects are still shared with the source. No container may contain
// itself, or the recursion would not end.
Value Value::deepCopy() const {
    if (isArray()) {
        Array out;
        out.reserve(stored<Array>().size());
        for (const auto& v : stored<Array>()) out.push_back(v.deepCopy());
        return Value(std::move(out));
    }
    if (isDictionary()) {
        Dictionary out;
        for (const auto& [k, v] : stored<Dictionary>()) out.emplace(k, v.deepCopy());
        return Value(std::move(out));
    }
    return *this;
}

bool Value::isSameContainer(const Value& other) const {
    // The kinds are checked first because numbers, dates and nil have no storage, and their null
    // pointers would compare as the same container. Two strings give false even when they share
    // storage.
    const bool sameKind = (isArray() && other.isArray()) || (isDictionary() && other.isDictionary()) || (isObject() && other.isObject());
    return sameKind && storage_ == other.storage_;
}

bool Value::operator==(const Value& other) const {
    if (isNumber() && other.isNumber()) {
        // One real is enough to compare both as doubles. Two integers are compared as integers,
        // since doubles would merge large neighbours such as 2^53 and 2^53 + 1.
        if (type_ == Type::kReal || other.type_ == Type::kReal) {
            // A stored NaN is the same setting each time it is read back.
            const double a = doubleValue(), b = other.doubleValue();
            return a == b || (std::isnan(a) && std::isnan(b));
        }
        return integerValue() == other.integerValue();
    }
    if (type_ != other.type_) return false;
    switch (type_) {
        case Type::kNil: return true;
        case Type::kBoolean:
        case Type::kInteger:
        case Type::kReal: return false;  // handled above
        case Type::kString: return stored<std::string>() == other.stored<std::string>();
        case Type::kDate: return Date{real_} == Date{other.real_};
        case Type::kData: return stored<Data>() == other.stored<Data>();
        // Shared storage settles the answer without walking the elements; otherwise they are
        // compared in order, down through nested containers.
        case Type::kArray: return storage_ == other.storage_ || stored<Array>() == other.stored<Array>();
        case Type::kDictionary: return storage_ == other.storage_ || stored<Dictionary>() == other.stored<Dictionary>();
        // For two different objects the left one's isEqual() decides.
        case Type::kObject: return storage_ == other.storage_ || stored<ValueObject>().isEqual(other.stored<ValueObject>());
    }
    return false;
}

std::string Value::description() const {
    std::string out;
    describe(out, 0);
    return out;
}

// The indent is the nesting depth and goes up by one for each container. At depth 1 the elements
// stand 8 spaces in and the closing bracket 4; the opening bracket gets no padding, as the caller
// has already begun the line.
void Value::describe(std::string& out, int indent) const {
    const std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    const std::string innerPad(static_cast<std::size_t>(indent + 1) * 4, ' ');
    switch (type_) {
        case Type::kNil: out += "(null)"; return;
        case Type::kBoolean: out += bool_ ? "1" : "0"; return;
        case Type::kInteger: out += std::to_string(integer_); return;
        case Type::kReal: out += formatReal(real_); return;
        // Only a string that is the whole value is written bare; inside a container it goes
        // through quoted(), so that its end can be told from the punctuation around it.
        case Type::kString: out += indent == 0 ? stored<std::string>() : quoted(stored<std::string>()); return;
        case Type::kDate: out += formatReal(real_); return;
        case Type::kData: {
            out += "{length = " + std::to_string(stored<Data>().size()) + ", bytes = 0x";
            // Room for two hex digits and the terminating null.
            char hex[3];
            for (auto b : stored<Data>()) {
                std::snprintf(hex, sizeof hex, "%02x", b);
                out += hex;
            }
            out += "}";
            return;
        }
        case Type::kArray: {
            out += "(\n";
            const Array& items = stored<Array>();
            for (std::size_t i = 0; i < items.size(); ++i) {
                out += innerPad;
                items[i].describe(out, indent + 1);
                // Commas stand between array elements and the last has none, while every
                // dictionary entry ends in a semicolon.
                out += i + 1 < items.size() ? ",\n" : "\n";
            }
            out += pad + ")";
            return;
        }
        case Type::kDictionary: {
            out += "{\n";
            for (const auto& [k, v] : stored<Dictionary>()) {
                out += innerPad + quoted(k) + " = ";
                v.describe(out, indent + 1);
                out += ";\n";
            }
            out += pad + "}";
            return;
        }
        case Type::kObject: out += stored<ValueObject>().description(); return;
    }
}

}  // namespace morvala
