#pragma once

#include <cstddef>
#include <string>

#include "Foundation/Value.h"

// What one property-list document may make. Reading and writing count the same costs of the same
// values, so whatever reads can be written back and whatever is written reads again.
namespace morvala::PropertyList {

// Levels of nested arrays and dictionaries a document may have.
constexpr std::size_t kMaxDepth = 512;
// The largest document read, and the largest one written (in either form).
constexpr std::size_t kMaxDocumentSize = 4 * 1024 * 1024;
// What the values of one document may take in memory, as estimated below.
constexpr std::size_t kMaxMemory = 8 * 1024 * 1024;

// Counts the values of one document as they are made (reading) or visited (writing): the memory
// they take and the size of their XML form as the writer lays it out, at most. A binary document
// may refer to one object from many places; it counts once per reference, as it is made once per
// reference. Each call records one value at `depth` (0 for the top value) and says false once a
// limit is passed; error() then says which.
class Budget {
public:
    Budget();

    bool container(std::size_t depth);
    bool key(const std::string& key, std::size_t depth);
    bool scalar(const Value& value, std::size_t depth);

    const std::string& error() const { return error_; }
    // The most the XML form of what was counted takes, header included.
    std::size_t xmlSize() const { return xml_; }

private:
    bool charge(std::size_t memory, std::size_t xml);

    std::size_t memory_ = 0;
    std::size_t xml_;
    std::string error_;
};

}  // namespace morvala::PropertyList
