#pragma once

#include "Foundation/Value.h"

namespace morvala {

// The running program's own code signature (SecCodeCopySelf, then SecCodeCopySigningInformation
// with the requirement-information flag).
class Signature {
public:
    virtual ~Signature() = default;
    // The "entitlements-dict" of the signing information; nil when the signature cannot be read.
    virtual Value entitlements() = 0;
};

}  // namespace morvala
