#include "Platform/Linux/Desktop/CanberraSound.h"

#include <canberra.h>

#include <filesystem>

#include "Foundation/Log.h"

namespace morvala::ui {

CanberraSound::~CanberraSound() {
    if (context_) ca_context_destroy(context_);
}

void CanberraSound::play(const std::string& name) {
    // A resource is a file name inside the resources folder, never a path out of it.
    if (name.empty() || name.find('/') != std::string::npos) return;
    const std::string path = resourcesFolder_ + "/" + name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    if (!context_ && ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    const int result = ca_context_play(context_, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_EVENT_DESCRIPTION, "Connected",
                                       nullptr);
    if (result != CA_SUCCESS) Log::debug("Sound '%@' not played: %s", name, ca_strerror(result));
}

}  // namespace morvala::ui
