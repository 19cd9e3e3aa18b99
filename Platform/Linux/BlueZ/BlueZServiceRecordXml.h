#pragma once

#include <string>

#include "Foundation/Value.h"

namespace morvala::lnx {

// One service record turned into the record XML that bluetoothd parses for a profile's
// "ServiceRecord" option. `error` is empty on success and otherwise says what was wrong.
struct ServiceRecordXml {
    std::string xml;
    std::string error;
};

// Converts the service dictionary form of the agent's record resources: keys are attribute IDs
// in hexadecimal ("0x0001"), each value one data element, a dictionary with a single entry
// whose key names the element type (uint8 ... int64, uuid16, uuid32, uuid128, string, url,
// bytes, bool, sequence, alternative). The record handle (0x0000) is bluetoothd's to assign.
ServiceRecordXml serviceRecordXml(const Value& serviceDictionary);

}  // namespace morvala::lnx
