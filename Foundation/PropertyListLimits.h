#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a property-list document may hold before libplist reads it. libplist and the conversion
// into values recurse once per level, copy a collection out once per reference to it, abort on
// text with a NUL character and wrap integers beyond the signed 64-bit range, so documents that
// would do any of that are refused from their bytes, in one pass that does not recurse.
namespace morvala::PropertyList {

// Levels of nested arrays and dictionaries a document may have.
constexpr std::size_t kMaxDepth = 512;
// How many values copying out the collections that a binary document refers to from several
// places may add. Other writers share equal dictionaries; a chain of arrays that each hold the
// next one twice would grow into billions of values.
constexpr std::uint64_t kMaxCopiedValues = 64 * 1024;

// A plain sentence saying why the document is refused, or empty when it is within the limits.
// Bytes that are no well-formed document of the kind give empty; libplist refuses those itself.
std::string binaryLimitError(const std::string& bytes);
std::string xmlLimitError(const std::string& bytes);

}  // namespace morvala::PropertyList
