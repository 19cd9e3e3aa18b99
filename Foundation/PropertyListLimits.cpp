#include "Foundation/PropertyListLimits.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace morvala::PropertyList {

namespace {

const char* const kTooDeep = "The property list is nested deeper than 512 levels.";
const char* const kGrowsTooMuch =
    "The property list refers to its collections from so many places that reading it would add more than 65536 values.";
const char* const kHoldsItself = "The property list holds a collection that contains itself.";
const char* const kNulCharacter = "The property list holds text with a NUL character.";
const char* const kIntegerOutOfRange = "The property list holds an integer outside the signed 64-bit range.";
const char* const kMalformed = "The data is not a property list.";

// ---- binary: "bplist00", the objects, a table of their offsets, and a 32-byte trailer holding
// the offset and reference sizes, the object count, the top object and the table's offset.

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;
constexpr unsigned kInteger = 0x1, kAsciiString = 0x5, kUtf16String = 0x6, kArray = 0xA, kSet = 0xC, kDictionary = 0xD;

class BinaryDocument {
public:
    explicit BinaryDocument(const std::string& bytes) : bytes_(bytes), end_(bytes.size() - kTrailerSize) {}

    // The big-endian unsigned number of `size` bytes at `at`, or nothing past the objects.
    std::optional<std::uint64_t> number(std::uint64_t at, std::uint64_t size) const {
        if (size < 1 || size > 8 || at > end_ || end_ - at < size) return std::nullopt;
        std::uint64_t n = 0;
        for (std::uint64_t i = 0; i < size; ++i) n = n << 8 | static_cast<unsigned char>(bytes_[at + i]);
        return n;
    }
    std::optional<std::uint64_t> trailer(std::uint64_t at, std::uint64_t size) const {
        std::uint64_t n = 0;
        for (std::uint64_t i = 0; i < size; ++i) n = n << 8 | static_cast<unsigned char>(bytes_[end_ + at + i]);
        return n;
    }
    std::uint64_t end() const { return end_; }
    const char* at(std::uint64_t offset) const { return bytes_.data() + offset; }

private:
    const std::string& bytes_;
    std::uint64_t end_;
};

// One object as the walk needs it: its kind and, for strings and collections, where its
// contents start and how many units or references they hold.
struct Object {
    unsigned type = 0;
    unsigned info = 0;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    bool isCollection() const { return type == kArray || type == kSet || type == kDictionary; }
    std::uint64_t references() const { return type == kDictionary ? 2 * count : count; }
};

class BinaryWalk {
public:
    explicit BinaryWalk(const std::string& bytes) : document_(bytes) {}

    std::string run() {
        const auto offsetSize = document_.trailer(6, 1);
        const auto refSize = document_.trailer(7, 1);
        const auto count = document_.trailer(8, 8);
        const auto top = document_.trailer(16, 8);
        const auto table = document_.trailer(24, 8);
        offsetSize_ = *offsetSize;
        refSize_ = *refSize;
        count_ = *count;
        table_ = *table;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return kMalformed;
        // The offset table bounds the count, so the vectors below are no larger than the document.
        if (table_ > document_.end() || (document_.end() - table_) / offsetSize_ < count_ || *top >= count_) return kMalformed;
        state_.assign(count_, kUnvisited);
        height_.assign(count_, 0);
        values_.assign(count_, 0);
        return walkFrom(*top);
    }

private:
    enum : std::uint8_t { kUnvisited, kOpen, kDone };
    struct Frame {
        std::uint64_t index;
        Object object;
        std::uint64_t next = 0;
        std::uint64_t height = 1;  // collections on the deepest path down from here
        std::uint64_t values = 1;
    };

    // Depth first, with a stack of its own: the height of each collection is its deepest path,
    // its value count what copying it out makes, each shared object measured once.
    std::string walkFrom(std::uint64_t top) {
        std::uint64_t references = 0;
        std::vector<Frame> stack;
        std::string error = open(top, stack, references);
        while (error.empty() && !stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.object.references()) {
                const Frame done = frame;
                stack.pop_back();
                state_[done.index] = kDone;
                height_[done.index] = done.height;
                values_[done.index] = done.values;
                if (!stack.empty()) addChild(stack.back(), done.index);
                continue;
            }
            const auto child = document_.number(frame.object.first + frame.next++ * refSize_, refSize_);
            if (!child || *child >= count_) return kMalformed;
            if (state_[*child] == kOpen) return kHoldsItself;
            if (state_[*child] == kDone) {
                addChild(frame, *child);
                continue;
            }
            const std::size_t parent = stack.size() - 1;
            error = open(*child, stack, references);
            if (error.empty() && stack.size() == parent + 1) addChild(stack[parent], *child);
        }
        if (!error.empty()) return error;
        if (height_[top] > kMaxDepth) return kTooDeep;
        // Without shared collections reading makes one value per reference and one for the top;
        // a plain value referred to from many places costs no more than that.
        if (values_[top] > 1 + references + kMaxCopiedValues) return kGrowsTooMuch;
        return "";
    }

    // Reads an object reached for the first time: a collection goes on the stack, its references
    // counted, anything else is checked and done.
    std::string open(std::uint64_t index, std::vector<Frame>& stack, std::uint64_t& references) {
        Object object;
        if (!read(index, object)) return kMalformed;
        if (object.isCollection()) {
            if (stack.size() >= kMaxDepth) return kTooDeep;
            references += object.references();
            state_[index] = kOpen;
            stack.push_back({index, object});
            return "";
        }
        state_[index] = kDone;
        height_[index] = 0;
        values_[index] = 1;
        return checkPlain(object);
    }

    void addChild(Frame& frame, std::uint64_t child) {
        frame.height = std::max(frame.height, height_[child] + 1);
        // Saturates: past the limit the exact count no longer matters.
        frame.values = std::min(frame.values + values_[child], std::numeric_limits<std::uint64_t>::max() / 2);
    }

    bool read(std::uint64_t index, Object& object) const {
        const auto at = document_.number(table_ + index * offsetSize_, offsetSize_);
        if (!at || *at < kHeaderSize || *at >= document_.end()) return false;
        const unsigned marker = static_cast<unsigned char>(*document_.at(*at));
        object.type = marker >> 4;
        object.info = marker & 0xF;
        object.first = *at + 1;
        const bool counted = object.isCollection() || object.type == kAsciiString || object.type == kUtf16String;
        if (!counted) return true;
        object.count = object.info;
        if (object.info == 0xF) {  // the count follows as an integer object
            const auto intMarker = document_.number(object.first, 1);
            if (!intMarker || (*intMarker >> 4) != kInteger || (*intMarker & 0xF) > 3) return false;
            const std::uint64_t size = 1u << (*intMarker & 0xF);
            const auto n = document_.number(object.first + 1, size);
            if (!n) return false;
            object.count = *n;
            object.first += 1 + size;
        }
        const std::uint64_t unit = object.isCollection() ? refSize_ : object.type == kUtf16String ? 2 : 1;
        const std::uint64_t units = object.isCollection() ? object.references() : object.count;
        return object.count <= document_.end() && (document_.end() - object.first) / unit >= units;
    }

    // Text without NUL characters; integers that fit the signed 64 bits (a 16-byte integer is
    // read as unsigned, its upper half dropped).
    std::string checkPlain(const Object& object) const {
        if (object.type == kAsciiString && std::memchr(document_.at(object.first), '\0', object.count)) return kNulCharacter;
        if (object.type == kUtf16String) {
            for (std::uint64_t i = 0; i < object.count; ++i) {
                const char* unit = document_.at(object.first + 2 * i);
                if (unit[0] == '\0' && unit[1] == '\0') return kNulCharacter;
            }
        }
        if (object.type == kInteger && object.info == 4) {
            const auto high = document_.number(object.first, 8);
            const auto low = document_.number(object.first + 8, 8);
            if (!high || !low) return kMalformed;
            if (*high != 0 || *low > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return kIntegerOutOfRange;
        }
        return "";
    }

    BinaryDocument document_;
    std::uint64_t offsetSize_ = 0, refSize_ = 0, count_ = 0, table_ = 0;
    std::vector<std::uint8_t> state_;
    std::vector<std::uint64_t> height_;
    std::vector<std::uint64_t> values_;
};

// ---- XML: the nesting of array and dict elements, and the text of integer elements.

// libplist reads an integer as an optional minus and an unsigned number in C notation, and
// keeps the low 64 bits.
bool integerFits(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::string digits(text);
    errno = 0;
    const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, 0);
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    return errno != ERANGE && magnitude <= limit && (digits.empty() || digits.front() != '-');
}

// XML's white space, without the locale lookups of isspace: this runs once per byte of a name.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameEnd(char c) { return c == '>' || c == '/' || isXmlSpace(c); }

}  // namespace

std::string binaryLimitError(const std::string& bytes) {
    if (bytes.size() < kHeaderSize + kTrailerSize || bytes.compare(0, kHeaderSize, "bplist00") != 0) return "";
    return BinaryWalk(bytes).run();
}

std::string xmlLimitError(const std::string& bytes) {
    if (bytes.find('\0') != std::string::npos) return kNulCharacter;
    const std::string_view text(bytes);
    std::size_t depth = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const std::string_view rest = text.substr(at);
        std::string_view closer = ">";
        if (rest.substr(0, 4) == "<!--") closer = "-->";
        if (rest.substr(0, 9) == "<![CDATA[") closer = "]]>";
        const std::size_t close = text.find(closer, at + 1);
        if (close == std::string_view::npos) break;
        if (closer.size() > 1) {
            at = close + closer.size();
            continue;
        }
        const bool ending = rest.size() > 1 && rest[1] == '/';
        const std::size_t nameStart = at + (ending ? 2 : 1);
        std::size_t nameEnd = nameStart;
        while (nameEnd < close && !isNameEnd(text[nameEnd])) ++nameEnd;
        const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
        const bool empty = text[close - 1] == '/';
        at = close + 1;
        if (name == "array" || name == "dict") {
            if (ending) depth -= depth > 0 ? 1 : 0;
            else if (!empty && ++depth > kMaxDepth) return kTooDeep;
        } else if (name == "integer" && !ending && !empty) {
            const std::size_t textEnd = text.find('<', at);
            if (!integerFits(text.substr(at, textEnd == std::string_view::npos ? std::string_view::npos : textEnd - at))) {
                return kIntegerOutOfRange;
            }
        }
    }
    return "";
}

}  // namespace morvala::PropertyList
