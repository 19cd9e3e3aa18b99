#include "UI/InputWindow/Pictures.h"

#include <QSvgRenderer>

#include "Agent/InputView.h"
#include "Foundation/Log.h"
#include "Platform/Bundle.h"

namespace morvala {

Pictures::Pictures(const Bundle& bundle) : bundle_(bundle) {}

Pictures::~Pictures() = default;

QSvgRenderer* Pictures::pictureNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = loaded_.find(name);
    if (it == loaded_.end()) {
        std::unique_ptr<QSvgRenderer> renderer;
        if (auto bytes = bundle_.contentsOfResource(name, InputView::kImageType)) {
            renderer = std::make_unique<QSvgRenderer>(QByteArray::fromStdString(*bytes));
            if (!renderer->isValid()) {
                Log::info("Picture %s is not a valid SVG file", name.c_str());
                renderer.reset();
            }
        }
        it = loaded_.emplace(name, std::move(renderer)).first;
    }
    return it->second.get();
}

}  // namespace morvala
