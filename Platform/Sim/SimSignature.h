#pragma once

#include "Platform/Signature.h"

namespace morvala::sim {

// A program's signature as the test sets it; by default it grants one application group.
class SimSignature final : public Signature {
public:
    explicit SimSignature(Value entitlements) : entitlements_(std::move(entitlements)) {}
    // The entitlements of a program signed for this one group.
    static Value grantingGroup(const std::string& groupIdentifier) {
        Value groups = Value::array();
        groups.append(groupIdentifier);
        Value entitlements = Value::dictionary();
        entitlements.set("com.apple.security.application-groups", groups);
        return entitlements;
    }

    Value entitlements() override { return entitlements_; }

private:
    Value entitlements_;
};

}  // namespace morvala::sim
