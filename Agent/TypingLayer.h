#pragma once

#include <memory>

#include "Layers/Layer.h"

namespace morvala {

// The typing indicator: a coloured pill with three white dots bouncing in a wave while keys are
// typed, turned into a blinking caret while nothing is typed.
class TypingLayer final : public layers::Layer {
public:
    // The pill, its three dots, the blink; in the dots shape.
    static std::shared_ptr<TypingLayer> layer(layers::LayerContext& context);

    // A dot at the pill's centre moved by offset, bouncing through the four bumper heights
    // whenever it is shown; already a sublayer.
    std::shared_ptr<layers::Layer> addDotWithOffset(double offset, double bumper1, double bumper2, double bumper3,
                                                    double bumper4);

    bool waiting() const { return waiting_; }
    // True: the caret shape, blinking once the turn is over; false: the dots shape.
    void setWaiting(bool waiting);

    std::shared_ptr<layers::Layer> dot1, dot2, dot3;
    layers::Animation blinker;

private:
    using Layer::Layer;
    void setShape(bool caret);

    bool waiting_ = false;
};

}  // namespace morvala
