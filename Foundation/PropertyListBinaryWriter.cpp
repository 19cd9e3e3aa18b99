// The binary form, one object per value and key, in breadth-first order so that a collection
// knows the numbers of its children when it is written. A first walk checks the values against
// the budget that reading applies and counts them, which sets the width of a reference.
#include <cstring>
#include <vector>

#include "Foundation/PropertyListCodecs.h"
#include "Foundation/PropertyListForms.h"
#include "Foundation/PropertyListLimits.h"

namespace morvala::PropertyList {

namespace {

// The bytes a number up to `largest` needs: 1, 2, 4 or 8.
unsigned widthFor(std::uint64_t largest) {
    if (largest <= 0xFF) return 1;
    if (largest <= 0xFFFF) return 2;
    if (largest <= 0xFFFFFFFF) return 4;
    return 8;
}

void appendNumber(std::string& out, std::uint64_t n, unsigned width) {
    // The highest byte goes first and the cast keeps the low eight bits: 300 in two bytes is 0x01
    // 0x2C.
    for (unsigned i = width; i-- > 0;) out += static_cast<char>(n >> (8 * i));
}

// A marker with its count, the count as an integer object when it does not fit the marker.
void appendMarker(std::string& out, unsigned type, std::uint64_t count) {
    // The low four bits can hold 15, but that value announces a separate count. An array of 14 is
    // the single byte 0xAE; one of 20 is 0xAF 0x10 0x14.
    if (count < 15) {
        out += static_cast<char>(type << 4 | count);
        return;
    }
    out += static_cast<char>(type << 4 | 0xF);
    const unsigned width = widthFor(count);
    // The low bits hold the power of two of the width, so widths 1, 2, 4 and 8 become 0, 1, 2 and
    // 3.
    out += static_cast<char>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3));
    appendNumber(out, count, width);
}

void appendDouble(std::string& out, unsigned char marker, double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    out += static_cast<char>(marker);
    appendNumber(out, bits, 8);
}

void appendText(std::string& out, const std::string& text) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        appendMarker(out, 0x5, text.size());
        out += text;
        return;
    }
    // Valid UTF-8 by now: written as big-endian UTF-16.
    std::string units;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = s[i];
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // Strips the length bits from the lead byte; for three bytes the mask is 0x7F >> 3 = 0x0F.
        // Each following byte then adds six bits.
        std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) code = code << 6 | (s[i + k] & 0x3F);
        i += length;
        // Code points past 16 bits become a surrogate pair: 0x1F600 leaves 0xF600, which gives
        // 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            appendNumber(units, 0xD800 + (code >> 10), 2);
            code = 0xDC00 + (code & 0x3FF);
        }
        appendNumber(units, code, 2);
    }
    // The count is in 16-bit units, not bytes or characters, so a surrogate pair counts as two.
    appendMarker(out, 0x6, units.size() / 2);
    out += units;
}

// One object to write: a value, or a dictionary's key.
struct Item {
    // Exactly one of the two pointers is set. Both point into the caller's value, which must stay
    // unchanged until writing ends.
    const Value* value;
    const std::string* key;
};

class BinaryWriter {
public:
    Encoded write(const Value& top) {
        // Has to run first: it sets count_, and it refuses the values that object() would write
        // nothing for.
        const std::string why = check(top);
        if (!why.empty()) return {"", why};
        // References run from 0 to count_ - 1, so 256 objects still fit one-byte references.
        refSize_ = widthFor(count_ - 1);
        out_ = "bplist00";
        std::vector<std::uint64_t> offsets;
        offsets.reserve(count_);
        items_.reserve(count_);
        items_.push_back({&top, nullptr});
        // The list grows during the loop, as object() appends the children of each collection. An
        // item's place in the list is its object number, and offsets gets its entry in the same
        // order.
        for (std::size_t i = 0; i < items_.size(); ++i) {
            offsets.push_back(out_.size());
            const Item item = items_[i];
            if (item.key) appendText(out_, *item.key);
            else object(*item.value);
            // Checked after every item so that an oversized value stops early; the check at the
            // end also covers the table and trailer.
            if (out_.size() > kMaxDocumentSize) return {"", "The property list's binary form would be larger than 4 MiB."};
        }
        const std::uint64_t table = out_.size();
        // Every object starts before the table, so a width that fits the table's own offset fits
        // all the others.
        const unsigned offsetSize = widthFor(table);
        for (const std::uint64_t offset : offsets) appendNumber(out_, offset, offsetSize);
        // The trailer: six zero bytes, the two sizes, then the object count, the top object (0, as
        // it was queued first) and the table's offset, 6 + 2 + 24 = 32 bytes in all.
        out_.append(6, '\0');
        out_ += static_cast<char>(offsetSize);
        out_ += static_cast<char>(refSize_);
        appendNumber(out_, offsets.size(), 8);
        appendNumber(out_, 0, 8);
        appendNumber(out_, table, 8);
        if (out_.size() > kMaxDocumentSize) return {"", "The property list's binary form would be larger than 4 MiB."};
        return {std::move(out_), ""};
    }

private:
    // Walks the values as reading would count them; counts the objects.
    std::string check(const Value& top) {
        // index is the position in an array and entry the position in a dictionary; only the one
        // that suits the container is advanced.
        struct Frame {
            const Value* container;
            std::size_t index;
            Dictionary::const_iterator entry;
        };
        Budget budget;
        std::vector<Frame> stack;
        const auto visit = [&](const Value& v, std::size_t depth) -> std::string {
            ++count_;
            if (v.isArray() || v.isDictionary()) {
                if (!budget.container(depth)) return budget.error();
                stack.push_back({&v, 0, v.dictionaryValue().begin()});
                return "";
            }
            std::string why = scalarError(v);
            if (why.empty() && !budget.scalar(v, depth)) why = budget.error();
            return why;
        };
        std::string why = visit(top, 0);
        while (why.empty() && !stack.empty()) {
            Frame& frame = stack.back();
            // The number of open collections, counted as the reader counts it, so both apply the
            // depth limit alike.
            const std::size_t depth = stack.size();
            if (frame.container->isArray()) {
                const Array& items = frame.container->arrayValue();
                if (frame.index == items.size()) stack.pop_back();
                else why = visit(items[frame.index++], depth);
                continue;
            }
            if (frame.entry == frame.container->dictionaryValue().end()) {
                stack.pop_back();
                continue;
            }
            const auto& [key, item] = *frame.entry++;
            // A key is written as an object of its own, so it counts towards the width of
            // references.
            ++count_;
            if (!isXmlText(key)) why = "A dictionary key holds a character that an XML property list cannot hold.";
            else if (!budget.key(key, depth)) why = budget.error();
            else why = visit(item, depth);
        }
        return why;
    }

    void object(const Value& v) {
        switch (v.type()) {
            case Value::Type::kBoolean: out_ += static_cast<char>(v.boolValue() ? 0x09 : 0x08); return;
            case Value::Type::kInteger: {
                const std::int64_t n = v.integerValue();
                // Shorter integers are read as unsigned, so a negative number needs all eight
                // bytes. 200 takes the one byte 0xC8, but -1 takes eight bytes of 0xFF.
                const unsigned width = n < 0 ? 8 : widthFor(static_cast<std::uint64_t>(n));
                out_ += static_cast<char>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3));
                appendNumber(out_, static_cast<std::uint64_t>(n), width);
                return;
            }
            case Value::Type::kReal: appendDouble(out_, 0x23, v.doubleValue()); return;
            case Value::Type::kDate: appendDouble(out_, 0x33, v.dateValue().seconds); return;
            case Value::Type::kData: {
                const Data& data = v.dataValue();
                appendMarker(out_, 0x4, data.size());
                out_.append(reinterpret_cast<const char*>(data.data()), data.size());
                return;
            }
            case Value::Type::kString: appendText(out_, v.stringValue()); return;
            case Value::Type::kArray: {
                appendMarker(out_, 0xA, v.count());
                for (const Value& item : v.arrayValue()) reference(&item, nullptr);
                return;
            }
            case Value::Type::kDictionary: {
                appendMarker(out_, 0xD, v.count());
                // Keys come first and values after. Both loops walk the dictionary in the same
                // order, which pairs the i-th key with the i-th value.
                for (const auto& entry : v.dictionaryValue()) reference(nullptr, &entry.first);
                for (const auto& entry : v.dictionaryValue()) reference(&entry.second, nullptr);
                return;
            }
            case Value::Type::kNil:
            case Value::Type::kObject: return;  // refused by check()
        }
    }

    void reference(const Value* value, const std::string* key) {
        // The size before the push is the number the new item will have, so these two lines must
        // stay in this order.
        appendNumber(out_, items_.size(), refSize_);
        items_.push_back({value, key});
    }

    std::uint64_t count_ = 0;
    unsigned refSize_ = 1;
    std::vector<Item> items_;
    std::string out_;
};

}  // namespace

// Each call needs a fresh writer, since the count, the items and the output build up in its
// members.
Encoded writeBinary(const Value& value) { return BinaryWriter().write(value); }

}  // namespace morvala::PropertyList
