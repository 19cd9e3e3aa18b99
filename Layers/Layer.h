#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Layers/Animation.h"
#include "Layers/LayerContext.h"
#include "Layers/LayerState.h"

namespace morvala::layers {

enum class ContentsGravity { Resize, ResizeAspect };

// A layer: geometry, appearance, a picture, sublayers and animations. Setting an animatable
// value inside a transaction animates it from what is shown to the new value; adding or
// removing a sublayer of a shown tree inside one fades it in or out.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> layer(LayerContext& context) { return std::shared_ptr<Layer>(new Layer(context)); }
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    LayerContext& context() const { return context_; }
    const LayerState& model() const { return model_; }

    void setBounds(Size size);
    void setAnchorPoint(Point anchor);
    void setPosition(Point position);
    void setOpacity(double opacity) { setValueForKeyPath("opacity", opacity); }
    void setCornerRadius(double radius) { setValueForKeyPath("cornerRadius", radius); }
    void setBorderWidth(double width) { setValueForKeyPath("borderWidth", width); }
    void setBorderColor(Color color) { setValueForKeyPath("borderColor", color); }
    void setBackgroundColor(Color color) { setValueForKeyPath("backgroundColor", color); }
    void setZPosition(double z) { setValueForKeyPath("zPosition", z); }
    // Throws std::invalid_argument for a key path that names no animatable property.
    void setValueForKeyPath(const std::string& keyPath, const PropertyValue& value);

    // The picture by its bundle name; empty for none.
    const std::string& contents() const { return contents_; }
    void setContents(std::string pictureName);
    ContentsGravity contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(ContentsGravity gravity) { contentsGravity_ = gravity; }

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void removeFromSuperlayer();
    bool inShownTree() const;

    // The animation starts now; one under the same key is replaced.
    void addAnimation(Animation animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    const Animation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    // Run when the layer enters a shown tree ("onOrderIn"): the animation is added under that key.
    void setActionForKey(const std::string& key, Animation action);

    // What shows at time t: the model values as the running animations change them.
    LayerState presentationAt(double t) const;
    // A fraction that an arrival or departure fade lends the layer's opacity at t.
    double fadeAt(double t) const;
    // Layers removed inside a transaction that still fade out at t, with the opacity left them.
    std::vector<std::pair<const Layer*, double>> departingAt(double t) const;
    // Whether anything of this layer or its tree still changes after t.
    bool animatingAt(double t) const;

    // Runs the "onOrderIn" actions of this layer and its sublayers.
    void orderIn();

protected:
    explicit Layer(LayerContext& context) : context_(context) {}
    void changed() const;

private:
    struct Fade {
        double begin;
        double duration;
        TimingFunction timing;
        bool arriving;
        double at(double t) const;
        bool over(double t) const { return t >= begin + duration; }
    };
    std::optional<Fade> transactionFade(bool arriving) const;
    void pruneEnded();

    LayerContext& context_;
    LayerState model_;
    std::string contents_;
    ContentsGravity contentsGravity_ = ContentsGravity::Resize;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    std::vector<std::pair<std::string, Animation>> animations_;  // in the order they were added
    std::map<std::string, Animation> actions_;
    std::optional<Fade> arrival_;
    std::vector<std::pair<std::shared_ptr<Layer>, Fade>> departing_;
};

enum class TextAlignment { Natural, Left, Right, Center };

// A layer that shows one line of text at the top of its bounds.
class TextLayer final : public Layer {
public:
    static std::shared_ptr<TextLayer> layer(LayerContext& context) {
        return std::shared_ptr<TextLayer>(new TextLayer(context));
    }

    const std::string& string() const { return string_; }
    void setString(std::string text);
    const std::string& fontName() const { return fontName_; }
    void setFontName(std::string name);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    void setForegroundColor(Color color) { setValueForKeyPath("foregroundColor", color); }
    TextAlignment alignmentMode() const { return alignment_; }
    void setAlignmentMode(TextAlignment alignment);

private:
    using Layer::Layer;
    std::string string_;
    std::string fontName_;
    double fontSize_ = 36;
    TextAlignment alignment_ = TextAlignment::Natural;
};

}  // namespace morvala::layers
