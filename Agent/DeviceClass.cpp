/*
 * Sorts a remote host into a device type by its major class, using the minor class to tell a
 * tablet from a computer and to pick the audio/video devices that have a screen.
 */
#include "Agent/DeviceClass.h"

namespace morvala {

namespace {

// Bluetooth Assigned Numbers, Class of Device: major class in bits 8-12, minor in bits 2-7.
constexpr std::uint32_t kMajorComputer = 0x01;
constexpr std::uint32_t kMajorPhone = 0x02;
constexpr std::uint32_t kMajorAudioVideo = 0x04;
constexpr std::uint32_t kComputerTablet = 0x07;
constexpr std::uint32_t kAudioVideoSetTopBox = 0x09;
constexpr std::uint32_t kAudioVideoMonitor = 0x0E;
constexpr std::uint32_t kAudioVideoDisplayAndLoudspeaker = 0x0F;

}  // namespace

std::string deviceTypeOfClass(std::uint32_t classOfDevice) {
    // For 0x11C the major class is 1 and the minor is 0x47 & 0x3F = 7, a tablet.
    const std::uint32_t major = classOfDevice >> 8 & 0x1F;
    const std::uint32_t minor = classOfDevice >> 2 & 0x3F;
    if (major == kMajorComputer) return minor == kComputerTablet ? "tablet" : "computer";
    if (major == kMajorPhone) return "phone";
    const bool screen = minor == kAudioVideoSetTopBox || minor == kAudioVideoMonitor || minor == kAudioVideoDisplayAndLoudspeaker;
    // Minor numbers have a meaning only within their major class, so both are tested.
    if (major == kMajorAudioVideo && screen) return "tv";
    return "";
}

}  // namespace morvala
