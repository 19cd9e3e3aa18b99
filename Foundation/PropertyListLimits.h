#pragma once

#include <string>

namespace morvala::PropertyList {

// True when a binary property list refers to one non-empty array, set or dictionary from more
// than one place, or to the top object from anywhere (a loop). libplist copies a collection out
// once per reference, so a few hundred such bytes grow into billions of values. Writers share
// only plain values, so no document of ours is refused. Bytes that are no well-formed binary
// property list give false; the decoder refuses those itself.
bool sharesCollection(const std::string& bytes);

}  // namespace morvala::PropertyList
