#pragma once

#include "Foundation/Value.h"

namespace morvala {

// What the running program is entitled to, as its own bundle declares it (stands for
// SecCodeCopySelf, then SecCodeCopySigningInformation
// with the requirement-information flag).
class Signature {
public:
    virtual ~Signature() = default;
    // The "entitlements-dict" of the signing information; nil when the signature cannot be read.
    virtual Value entitlements() = 0;
};

}  // namespace morvala
