#include "Foundation/PropertyListLimits.h"

#include "Foundation/PropertyListForms.h"

namespace morvala::PropertyList {

namespace {

const char* const kTooDeep = "The property list is nested deeper than 512 levels.";
const char* const kTooMuchMemory = "The property list would take more than 8 MiB of memory.";
const char* const kXmlTooLarge = "The property list's XML form would be larger than 4 MiB.";

// What the allocator adds to each block, and a value's slot in its array or dictionary: twice
// the value, as an array that grows holds up to twice what it uses.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kSlot = 2 * sizeof(Value) + kBlock;
// A dictionary entry beyond its value: the tree node and the key's string.
constexpr std::size_t kEntry = 32 + sizeof(std::string) + kBlock;
// A shared container, text or data beyond its slot.
constexpr std::size_t kShared = 32 + kBlock;

// One line of the XML form at `depth`: the indentation, the tags and the line break.
constexpr std::size_t line(std::size_t depth, std::string_view open, std::string_view close) {
    return depth + open.size() + close.size() + 1;
}

}  // namespace

Budget::Budget() : xml_(kXmlHeader.size() + kXmlFooter.size()) {}

bool Budget::charge(std::size_t memory, std::size_t xml) {
    memory_ += memory;
    xml_ += xml;
    if (memory_ > kMaxMemory) error_ = kTooMuchMemory;
    else if (xml_ > kMaxDocumentSize) error_ = kXmlTooLarge;
    return error_.empty();
}

bool Budget::container(std::size_t depth) {
    if (depth >= kMaxDepth) {
        error_ = kTooDeep;
        return false;
    }
    // An opening and a closing line; an empty one takes a single shorter line.
    return charge(kSlot + kShared, line(depth, "<array>", "") + line(depth, "</array>", ""));
}

bool Budget::key(const std::string& key, std::size_t depth) {
    return charge(kEntry + (key.size() > 15 ? key.size() + 1 + kBlock : 0), line(depth, "<key>", "</key>") + escapedSize(key));
}

bool Budget::scalar(const Value& value, std::size_t depth) {
    switch (value.type()) {
        case Value::Type::kBoolean: return charge(kSlot, line(depth, "<false/>", ""));
        case Value::Type::kInteger: return charge(kSlot, line(depth, "<integer>", "</integer>") + kMaxIntegerSize);
        case Value::Type::kReal: return charge(kSlot, line(depth, "<real>", "</real>") + kMaxRealSize);
        case Value::Type::kDate: return charge(kSlot, line(depth, "<date>", "</date>") + kXmlDateSize);
        case Value::Type::kString: {
            const std::string& text = value.stringValue();
            return charge(kSlot + kShared + text.size(), line(depth, "<string>", "</string>") + escapedSize(text));
        }
        case Value::Type::kData: {
            const std::size_t size = value.dataValue().size();
            return charge(kSlot + kShared + size, line(depth, "<data>", "</data>") + base64Size(size));
        }
        case Value::Type::kArray:
        case Value::Type::kDictionary:
        case Value::Type::kNil:
        case Value::Type::kObject: break;
    }
    return charge(kSlot, 0);
}

}  // namespace morvala::PropertyList
