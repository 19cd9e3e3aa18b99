#pragma once

#include <map>
#include <memory>
#include <string>

class QSvgRenderer;

namespace morvala {

class Bundle;

// The bundle's SVG pictures by name, each parsed once.
class Pictures {
public:
    explicit Pictures(const Bundle& bundle);
    ~Pictures();
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // Nothing when the bundle has no such picture or it does not parse.
    QSvgRenderer* pictureNamed(const std::string& name);

private:
    const Bundle& bundle_;
    std::map<std::string, std::unique_ptr<QSvgRenderer>> loaded_;
};

}  // namespace morvala
