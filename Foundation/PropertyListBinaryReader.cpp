// The binary form: "bplist00", the objects, a table of their offsets, and a 32-byte trailer that
// holds the offset and reference sizes, the object count, the top object and the table's offset.
// The walk keeps its own stack; an object referred to from several places is made again for each
// reference, and counted again, so sharing buys a document nothing against the budget.
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "Foundation/PropertyListCodecs.h"
#include "Foundation/PropertyListForms.h"
#include "Foundation/PropertyListLimits.h"

namespace morvala::PropertyList {

namespace {

// Decodes a binary property list into a Value without recursion. readBinary checks the length and
// hands over to BinaryReader::read, which validates the trailer, visits the top object and then
// calls step until the stack is empty. step takes the next reference of the innermost collection;
// visit either pushes a frame for it or has place attach a scalar to the frame on top. locate
// bounds-checks an object before scalar or step reads its contents, so that order must be kept. A
// failing call sets error_ and returns false or nullopt, and read then returns the error without a
// value.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;
constexpr unsigned kSimple = 0x0, kInteger = 0x1, kReal = 0x2, kDate = 0x3, kData = 0x4, kAsciiString = 0x5, kUtf16String = 0x6,
                   kArray = 0xA, kDictionary = 0xD;

const char* const kMalformed = "The data is not a property list.";

// One object as the walk needs it: its kind and where its contents start; for text, data and
// collections how many units or entries they hold.
struct Object {
    unsigned type = 0;
    // The low four bits of the marker: a size exponent for numbers, a short count for text, data
    // and collections, the value itself for simple objects.
    unsigned info = 0;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    bool isCollection() const { return type == kArray || type == kDictionary; }
};

// Holds a pointer into the caller's bytes, which must outlive it, and serves for one read, as its
// stack, budget and error are not reset.
class BinaryReader {
public:
    explicit BinaryReader(std::string_view bytes)
        : bytes_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(bytes.size() - kTrailerSize) {}

    Decoded read() {
        // The trailer starts at end_: the offset size is its byte 6, the reference size its byte
        // 7, and three eight-byte numbers follow at 8, 16 and 24.
        const std::uint64_t offsetSize = bytes_[end_ + 6], count = number(end_ + 8, 8), top = number(end_ + 16, 8),
                            table = number(end_ + 24, 8);
        refSize_ = bytes_[end_ + 7];
        // Zero would divide by zero in the next check, and more than eight bytes would not fit the
        // 64 bits that number() builds.
        if (offsetSize < 1 || offsetSize > 8 || refSize_ < 1 || refSize_ > 8) return {{}, kMalformed};
        // The offset table bounds the count, so the flags below are no larger than the document.
        if (table < kHeaderSize || table > end_ || (end_ - table) / offsetSize < count || top >= count) return {{}, kMalformed};
        offsetSize_ = offsetSize;
        count_ = count;
        table_ = table;
        open_.assign(count_, false);
        // A scalar on top goes straight to top_ and leaves the stack empty, so the loop does not
        // run.
        if (!visit(top)) return {{}, error_};
        while (!stack_.empty()) {
            if (!step()) return {{}, error_};
        }
        return {std::move(top_), ""};
    }

private:
    struct Frame {
        Value container;
        // The object's number, kept to clear its flag in open_ when the collection is complete.
        std::uint64_t index;
        Object object;
        std::uint64_t next = 0;
        // The key read by step, waiting for place to store its value; unused in arrays.
        std::string key;
    };

    // Reads big-endian: the bytes 01 02 give 258. It checks no bounds, so the range must have been
    // checked before the call.
    std::uint64_t number(std::uint64_t at, std::uint64_t size) const {
        std::uint64_t n = 0;
        for (std::uint64_t i = 0; i < size; ++i) n = n << 8 | bytes_[at + i];
        return n;
    }

    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    // The next reference of the innermost collection, or its end.
    bool step() {
        Frame& frame = stack_.back();
        if (frame.next == frame.object.count) {
            // The flag covers just the time the collection is on the stack. An array may therefore
            // refer to the same object twice in a row, while an object that leads back to itself
            // is refused.
            open_[frame.index] = false;
            // The container is moved out before the pop, which ends the life of frame, and placed
            // after it, so that place finds the parent on top.
            Value done = std::move(frame.container);
            stack_.pop_back();
            place(std::move(done));
            return true;
        }
        // Advanced before visit is called, since visit may push onto stack_ and leave frame
        // dangling.
        const std::uint64_t i = frame.next++;
        if (frame.object.type == kArray) return visit(number(frame.object.first + i * refSize_, refSize_));
        // A dictionary stores all its key references first and then its value references. With 3
        // entries and one-byte references, entry 1 has its key at first + 1 and its value at first
        // + 4.
        Object key;
        if (!locate(number(frame.object.first + i * refSize_, refSize_), key)) return false;
        std::optional<Value> text = key.type == kAsciiString || key.type == kUtf16String ? scalar(key) : std::nullopt;
        // An empty error_ means the key was of another kind and scalar was not called; otherwise
        // scalar has already said what is wrong with the text.
        if (!text) return error_.empty() ? fail("The property list holds a dictionary key that is no text.") : false;
        frame.key = text->stringValue();
        // The stack already includes this dictionary, so its keys and values count one level
        // deeper than it does.
        if (!budget_.key(frame.key, stack_.size())) return fail(budget_.error());
        return visit(number(frame.object.first + (frame.object.count + i) * refSize_, refSize_));
    }

    // Makes the object a reference leads to: a collection is opened, anything else placed.
    bool visit(std::uint64_t index) {
        Object object;
        // locate also proves index < count_, which the use of open_[index] below relies on.
        if (!locate(index, object)) return false;
        const std::size_t depth = stack_.size();
        if (object.isCollection()) {
            if (open_[index]) return fail("The property list holds a collection that contains itself.");
            if (!budget_.container(depth)) return fail(budget_.error());
            open_[index] = true;
            stack_.push_back({object.type == kArray ? Value::array() : Value::dictionary(), index, object, 0, {}});
            return true;
        }
        std::optional<Value> value = scalar(object);
        if (!value) return false;
        if (!budget_.scalar(*value, depth)) return fail(budget_.error());
        place(std::move(*value));
        return true;
    }

    void place(Value value) {
        if (stack_.empty()) {
            top_ = std::move(value);
            return;
        }
        Frame& parent = stack_.back();
        if (parent.object.type == kArray) parent.container.mutableArray().push_back(std::move(value));
        else {
            Dictionary& entries = parent.container.mutableDictionary();
            // When a key comes twice, the later value replaces the earlier one. The end is just a
            // hint for the position, right when keys come in order.
            entries.insert_or_assign(entries.end(), std::move(parent.key), std::move(value));
        }
    }

    // Finds an object and checks that its contents lie within the objects.
    bool locate(std::uint64_t index, Object& object) {
        if (index >= count_) return fail(kMalformed);
        // read() has checked that count_ offsets fit between table_ and end_, so this stays in
        // bounds for an index below count_.
        const std::uint64_t at = number(table_ + index * offsetSize_, offsetSize_);
        if (at < kHeaderSize || at >= end_) return fail(kMalformed);
        const unsigned marker = bytes_[at];
        // The marker 0x53 gives type 5 and info 3: an ASCII text of three characters.
        object.type = marker >> 4;
        object.info = marker & 0xF;
        object.first = at + 1;
        std::uint64_t unit = 0;
        switch (object.type) {
            case kSimple: return true;
            // The size is a power of two: info 0 to 4 stands for 1, 2, 4, 8 or 16 bytes.
            case kInteger: return object.info <= 4 ? within(object.first, 1u << object.info) : fail(kMalformed);
            case kReal: return object.info == 2 || object.info == 3 ? within(object.first, 1u << object.info) : fail(kMalformed);
            case kDate: return object.info == 3 ? within(object.first, 8) : fail(kMalformed);
            case kData:
            case kAsciiString: unit = 1; break;
            case kUtf16String: unit = 2; break;
            case kArray: unit = refSize_; break;
            case kDictionary: unit = 2 * refSize_; break;
            default: return fail("The property list holds an object of an unsupported type.");
        }
        object.count = object.info;
        // For the bytes 5F 10 14 the integer marker 10 announces one byte, so count becomes 20 and
        // first moves to at + 3, past the count.
        if (object.info == 0xF) {  // the count follows as an integer object
            if (!within(object.first, 1)) return false;
            const unsigned intMarker = bytes_[object.first];
            if ((intMarker >> 4) != kInteger || (intMarker & 0xF) > 3) return fail(kMalformed);
            const std::uint64_t size = 1u << (intMarker & 0xF);
            if (!within(object.first + 1, size)) return false;
            object.count = number(object.first + 1, size);
            object.first += 1 + size;
        }
        // Keeps count * unit at or below end_, so the product cannot wrap and slip through
        // within().
        if (object.count > end_ / unit) return fail(kMalformed);
        return within(object.first, object.count * unit);
    }

    // Compares by subtraction because at + size could wrap for large values.
    bool within(std::uint64_t at, std::uint64_t size) { return at <= end_ && end_ - at >= size ? true : fail(kMalformed); }

    // Expects an object that locate has accepted. Each path that returns nothing has set error_
    // first, so callers need not report again.
    std::optional<Value> scalar(const Object& object) {
        const unsigned char* contents = bytes_ + object.first;
        switch (object.type) {
            case kSimple:
                if (object.info == 0x8 || object.info == 0x9) return Value(object.info == 0x9);
                fail("The property list holds an object of an unsupported type.");
                return std::nullopt;
            case kInteger: return integer(object);
            case kReal: {
                if (object.info == 3) {
                    // number() has put the bytes in the host's order, so copying the bits gives
                    // the right double on any machine with IEEE doubles.
                    const std::uint64_t bits = number(object.first, 8);
                    double d = 0;
                    std::memcpy(&d, &bits, sizeof d);
                    return Value(d);
                }
                const auto bits = static_cast<std::uint32_t>(number(object.first, 4));
                float f = 0;
                std::memcpy(&f, &bits, sizeof f);
                return Value(static_cast<double>(f));
            }
            case kDate: {
                const std::uint64_t bits = number(object.first, 8);
                double seconds = 0;
                std::memcpy(&seconds, &bits, sizeof seconds);
                if (isExactDate(seconds)) return Value(Date{seconds});
                fail("The property list holds a date that is not a whole second of the years 1 to 9999.");
                return std::nullopt;
            }
            case kData: return Value(Data(contents, contents + object.count));
            case kAsciiString: {
                std::string text(reinterpret_cast<const char*>(contents), object.count);
                // isXmlText accepts UTF-8, so bytes from 0x80 on have to be refused here for an
                // object that claims to be ASCII.
                for (const char c : text) {
                    if (static_cast<unsigned char>(c) >= 0x80) return textError();
                }
                return isXmlText(text) ? std::optional<Value>(Value(std::move(text))) : textError();
            }
            case kUtf16String: {
                // The count is in two-byte units, as in locate, not in bytes.
                std::optional<std::string> text = utf8FromUtf16(contents, object.count);
                return text && isXmlText(*text) ? std::optional<Value>(Value(std::move(*text))) : textError();
            }
            default: fail(kMalformed); return std::nullopt;
        }
    }

    std::optional<Value> textError() {
        fail("The property list holds a text with a character that a property list cannot hold.");
        return std::nullopt;
    }

    // One, two and four bytes are unsigned, eight signed; sixteen are signed too, and must fit
    // the signed 64 bits.
    std::optional<Value> integer(const Object& object) {
        if (object.info < 4) {
            const std::uint64_t n = number(object.first, 1u << object.info);
            // One cast serves all four sizes: a single byte FF gives 255, while eight bytes FF
            // give -1.
            return Value(static_cast<long long>(n));
        }
        const std::uint64_t high = number(object.first, 8), low = number(object.first + 8, 8);
        const bool negative = low >> 63;
        // The high half must repeat the sign bit of the low half. A high half of 0 with a low half
        // of 0x8000000000000000 means 2^63, one more than fits, and is refused.
        if (high != (negative ? ~std::uint64_t{0} : 0)) {
            fail("The property list holds an integer outside the signed 64-bit range.");
            return std::nullopt;
        }
        return Value(static_cast<long long>(low));
    }

    const unsigned char* bytes_;
    // Where the trailer starts; object contents must end at or before it.
    std::uint64_t end_;
    std::uint64_t offsetSize_ = 0, refSize_ = 0, count_ = 0, table_ = 0;
    // One flag per object number, set while that collection is on stack_.
    std::vector<bool> open_;
    std::vector<Frame> stack_;
    Budget budget_;
    Value top_;
    std::string error_;
};

}  // namespace

Decoded readBinary(std::string_view bytes) {
    // Must come before the reader is built: its constructor subtracts the trailer size from an
    // unsigned length, which would wrap for shorter input.
    if (bytes.size() < kHeaderSize + kTrailerSize) return {{}, kMalformed};
    return BinaryReader(bytes).read();
}

}  // namespace morvala::PropertyList
