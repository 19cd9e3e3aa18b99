/*
 * Packs a Value into a tagged byte string and unpacks it again. Encoding recurses through
 * containers and appends to one buffer, while decoding runs a loop over a cursor and a stack of
 * half-filled containers. Both give up as a whole at the first thing they cannot represent or
 * accept, so a caller sees a complete result or nullopt. The magic is written by encode and
 * checked by decode before a Reader is made, which starts right behind it.
 */
#include "Common/InteropWire.h"

#include <cstring>
#include <vector>

#include "Foundation/Utf16.h"

namespace morvala::InteropWire {

namespace {

constexpr std::uint8_t kMagic[4] = {'M', 'V', 'K', 0x01};
// These numbers are the format itself, counted up from 1 to 9, so a tag inserted in the middle or
// moved would make ends built apart misread each other.
enum Tag : std::uint8_t { kFalse = 1, kTrue, kInteger, kReal, kDate, kString, kData, kArray, kDictionary };

void put(Data& out, const void* bytes, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out.insert(out.end(), p, p + length);
}
void putU32(Data& out, std::size_t n) {
    const auto v = static_cast<std::uint32_t>(n);
    put(out, &v, sizeof v);
}
void putText(Data& out, Tag tag, const void* bytes, std::size_t length) {
    out.push_back(tag);
    putU32(out, length);
    put(out, bytes, length);
}

// Depth counts the containers around the value, 0 for the outermost, so 32 nested containers pass
// and a 33rd is refused even when empty. On false the buffer keeps the part already written;
// encode drops it.
bool encodeInto(Data& out, const Value& value, std::size_t depth) {
    switch (value.type()) {
        case Value::Type::kBoolean: out.push_back(value.boolValue() ? kTrue : kFalse); return true;
        case Value::Type::kInteger: {
            const std::int64_t v = value.integerValue();
            out.push_back(kInteger);
            put(out, &v, sizeof v);
            return true;
        }
        case Value::Type::kReal: {
            const double v = value.doubleValue();
            out.push_back(kReal);
            put(out, &v, sizeof v);
            return true;
        }
        case Value::Type::kDate: {
            const double v = value.dateValue().seconds;
            out.push_back(kDate);
            put(out, &v, sizeof v);
            return true;
        }
        case Value::Type::kString: putText(out, kString, value.stringValue().data(), value.stringValue().size()); return true;
        case Value::Type::kData: putText(out, kData, value.dataValue().data(), value.dataValue().size()); return true;
        case Value::Type::kArray:
            if (depth >= kMaxDepth) return false;
            out.push_back(kArray);
            putU32(out, value.arrayValue().size());
            for (const Value& element : value.arrayValue()) {
                if (!encodeInto(out, element, depth + 1)) return false;
            }
            return true;
        case Value::Type::kDictionary:
            if (depth >= kMaxDepth) return false;
            out.push_back(kDictionary);
            putU32(out, value.dictionaryValue().size());
            for (const auto& [key, element] : value.dictionaryValue()) {
                putU32(out, key.size());
                put(out, key.data(), key.size());
                if (!encodeInto(out, element, depth + 1)) return false;
            }
            return true;
        case Value::Type::kNil:
        case Value::Type::kObject: return false;
    }
    return false;
}

// Text passes when a trip to UTF-16 and back reproduces the same bytes.
bool validUtf8(const std::string& text) { return Utf16::toUtf8(Utf16::fromUtf8(text)) == text; }

// Reads the bytes front to back; containers being filled wait on an explicit stack.
class Reader {
public:
    // The cursor starts behind the magic, so the data must hold at least those four bytes, or
    // left() would wrap around. The bytes are only referenced and must outlive the Reader.
    explicit Reader(const Data& bytes) : bytes_(bytes), at_(sizeof kMagic) {}

    // One pass reads one value, with its key first when a dictionary is being filled. The array
    // [[true]] takes 15 bytes: two array heads open two stack entries, then true fills the inner
    // one, which closes into the outer one, which closes into the result.
    std::optional<Value> read() {
        std::optional<Value> top;
        for (;;) {
            std::string key;
            if (!stack_.empty() && stack_.back().value.isDictionary() && !readText(key)) return std::nullopt;
            std::optional<Value> value = readOne();
            if (!value) return std::nullopt;
            if (!place(std::move(*value), std::move(key), top)) return std::nullopt;
            // Closing a container fills a slot in its parent and may complete that too, hence a
            // loop. The entry is moved out and popped first because place() works on whatever is
            // on top.
            while (!stack_.empty() && stack_.back().left == 0) {
                Open done = std::move(stack_.back());
                stack_.pop_back();
                if (!place(std::move(done.value), std::move(done.key), top, false)) return std::nullopt;
            }
            if (stack_.empty() && top) return at_ == bytes_.size() ? top : std::nullopt;
        }
    }

private:
    struct Open {
        Value value;
        std::size_t left;  // elements still to come
        std::string key;   // under which it goes into its parent dictionary
    };

    // Puts a finished value into the container on top, or makes it the result. A container
    // that has elements to come is opened instead.
    bool place(Value value, std::string key, std::optional<Value>& top, bool fresh = true) {
        // The count is cleared once used, or the next scalar would be taken for a container. An
        // empty container has count 0 and is stored at once like a scalar, as no element would
        // ever arrive to close it.
        if (fresh && pendingCount_ > 0) {
            if (stack_.size() >= kMaxDepth) return false;
            stack_.push_back({std::move(value), pendingCount_, std::move(key)});
            pendingCount_ = 0;
            return true;
        }
        if (stack_.empty()) {
            top = std::move(value);
            return true;
        }
        Open& parent = stack_.back();
        --parent.left;
        if (parent.value.isArray()) {
            parent.value.mutableArray().push_back(std::move(value));
            return true;
        }
        // emplace keeps the first entry and reports false for a repeated key, which ends the
        // decoding.
        return parent.value.mutableDictionary().emplace(std::move(key), std::move(value)).second;
    }

    std::optional<Value> readOne() {
        std::uint8_t tag = 0;
        if (!take(&tag, 1)) return std::nullopt;
        switch (tag) {
            case kFalse: return Value(false);
            case kTrue: return Value(true);
            case kInteger: {
                std::int64_t v = 0;
                if (!take(&v, sizeof v)) return std::nullopt;
                return Value(static_cast<long long>(v));
            }
            case kReal:
            case kDate: {
                double v = 0;
                if (!take(&v, sizeof v)) return std::nullopt;
                return tag == kReal ? Value(v) : Value(Date{v});
            }
            case kString: {
                std::string text;
                if (!readText(text)) return std::nullopt;
                return Value(std::move(text));
            }
            case kData: {
                std::uint32_t length = 0;
                if (!take(&length, sizeof length) || length > left()) return std::nullopt;
                Data data(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
                at_ += length;
                return Value(std::move(data));
            }
            case kArray:
            case kDictionary: {
                std::uint32_t count = 0;
                // Each element takes a byte at least: a count past the rest is a lie.
                if (!take(&count, sizeof count) || count > left()) return std::nullopt;
                // A Value has no room for the expected count, so it travels to place() in this
                // field.
                pendingCount_ = count;
                Value container = tag == kArray ? Value::array() : Value::dictionary();
                return container;
            }
            default: return std::nullopt;
        }
    }

    bool readText(std::string& text) {
        std::uint32_t length = 0;
        if (!take(&length, sizeof length) || length > left()) return false;
        text.assign(reinterpret_cast<const char*>(bytes_.data() + at_), length);
        at_ += length;
        return validUtf8(text);
    }
    // Copying with memcpy spares the numbers any alignment; on false neither the cursor nor the
    // output changes.
    bool take(void* out, std::size_t length) {
        if (length > left()) return false;
        std::memcpy(out, bytes_.data() + at_, length);
        at_ += length;
        return true;
    }
    std::size_t left() const { return bytes_.size() - at_; }

    const Data& bytes_;
    std::size_t at_;
    std::size_t pendingCount_ = 0;  // elements of the container just read
    std::vector<Open> stack_;
};

}  // namespace

// The size test comes first so that memcmp stays inside short input.
bool isWire(const Data& bytes) { return bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0; }

std::optional<Data> encode(const Value& value) {
    Data out(kMagic, kMagic + sizeof kMagic);
    if (!encodeInto(out, value, 0)) return std::nullopt;
    return out;
}

std::optional<Value> decode(const Data& bytes) {
    if (!isWire(bytes)) return std::nullopt;
    return Reader(bytes).read();
}

}  // namespace morvala::InteropWire
