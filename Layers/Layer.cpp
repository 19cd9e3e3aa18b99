/*
 * Keeps a layer's model values apart from what is shown, and computes the shown state on demand
 * from the stored animations and fades at a time t. Setters write the model at once; inside a
 * transaction, setValueForKeyPath also adds an animation that covers the jump. Adding or removing
 * a sublayer maintains both the owning list and the raw back pointer, and starts fades only in a
 * shown tree. Ended entries stay stored until pruneEnded runs on a later change, so the const
 * queries check for themselves whether an entry is over.
 */
#include "Layers/Layer.h"

#include <algorithm>
#include <stdexcept>

namespace morvala::layers {

Layer::~Layer() {
    // Sublayers can have other owners and outlive this layer; without the reset, inShownTree would
    // follow a dangling pointer.
    for (auto& sublayer : sublayers_) sublayer->superlayer_ = nullptr;
}

double Layer::Fade::at(double t) const {
    // For a linear departure of 2 seconds, 0.5 seconds in, progress is 0.25 and the layer keeps
    // 0.75 of its opacity.
    const double progress = duration > 0 ? timing((t - begin) / duration) : 1;
    return arriving ? progress : 1 - progress;
}

std::optional<Layer::Fade> Layer::transactionFade(bool arriving) const {
    const TransactionOptions* transaction = context_.currentTransaction();
    if (!transaction || transaction->duration <= 0) return std::nullopt;
    // Duration and curve are copied, so the fade goes on after the transaction is committed.
    return Fade{context_.now(), transaction->duration, transaction->timingFunction, arriving};
}

void Layer::changed() const {
    if (inShownTree()) context_.setNeedsDisplay();
}

void Layer::setBounds(Size size) {
    model_.bounds = size;
    changed();
}

void Layer::setAnchorPoint(Point anchor) {
    model_.anchorPoint = anchor;
    changed();
}

void Layer::setPosition(Point position) {
    // Each coordinate is a property of its own, so a move in a transaction adds up to two
    // animations, and an unchanged coordinate adds none.
    setValueForKeyPath("position.x", position.x);
    setValueForKeyPath("position.y", position.y);
}

void Layer::setValueForKeyPath(const std::string& keyPath, const PropertyValue& value) {
    const auto property = propertyForKeyPath(keyPath);
    if (!property) throw std::invalid_argument("no animatable property at key path " + keyPath);
    if (model_.get(*property) == value) return;
    if (const TransactionOptions* transaction = context_.currentTransaction(); transaction && transaction->duration > 0) {
        // Starts from the shown value, not the model's: if opacity is halfway through a linear run
        // from 0 to 1 and is set back to 0, the new run begins at 0.5. This must be read before
        // the running animation is replaced and before the model is overwritten.
        Animation implicit = Animation::basic(keyPath, presentationAt(context_.now()).get(*property), value);
        implicit.duration = transaction->duration;
        implicit.timingFunction = transaction->timingFunction;
        // The key path serves as the key, so a newer implicit animation replaces the older one for
        // the same path.
        addAnimation(std::move(implicit), keyPath);
    }
    model_.set(*property, value);
    changed();
}

void Layer::setContents(std::string pictureName) {
    contents_ = std::move(pictureName);
    changed();
}

bool Layer::inShownTree() const {
    const Layer* top = this;
    while (top->superlayer_) top = top->superlayer_;
    return context_.isShownRoot(top);
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
    if (layer.get() == this) throw std::invalid_argument("a layer cannot be its own sublayer");
    layer->removeFromSuperlayer();
    pruneEnded();
    // Re-adding a layer that was just removed from here may leave a departure entry, possibly made
    // by the call above; dropping it keeps the layer from being listed both as a sublayer and as
    // departing.
    std::erase_if(departing_, [&](const auto& entry) { return entry.first == layer; });
    sublayers_.push_back(layer);
    layer->superlayer_ = this;
    if (!inShownTree()) return;
    layer->arrival_ = transactionFade(true);
    layer->orderIn();
    context_.setNeedsDisplay();
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    // The parent's list may hold the last owning reference, so this one keeps the layer alive
    // until the method returns.
    auto self = shared_from_this();
    std::erase(parent->sublayers_, self);
    superlayer_ = nullptr;
    arrival_.reset();
    // The parent is asked because this layer's own link is already cut.
    if (!parent->inShownTree()) return;
    parent->pruneEnded();
    // The entry shares ownership, which lets a removed layer live through its fade even when
    // nobody else holds it.
    if (auto fade = transactionFade(false)) parent->departing_.emplace_back(self, *fade);
    context_.setNeedsDisplay();
}

void Layer::addAnimation(Animation animation, const std::string& key) {
    pruneEnded();
    animation.beginTime = context_.now();
    removeAnimationForKey(key);
    // Appending puts the newest animation last, where presentationAt lets it win over earlier ones
    // on the same property.
    animations_.emplace_back(key, std::move(animation));
    changed();
}

void Layer::removeAnimationForKey(const std::string& key) {
    if (std::erase_if(animations_, [&](const auto& entry) { return entry.first == key; })) changed();
}

void Layer::removeAllAnimations() {
    if (animations_.empty()) return;
    animations_.clear();
    changed();
}

// An ended animation counts as absent if it is removed on completion, even while still stored. The
// pointer refers into the animation list, so adding or removing animations can invalidate it.
const Animation* Layer::animationForKey(const std::string& key) const {
    for (const auto& [k, animation] : animations_)
        if (k == key && !(animation.removedOnCompletion && animation.endedAt(context_.now()))) return &animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, animation] : animations_)
        if (animationForKey(key)) keys.push_back(key);
    return keys;
}

void Layer::setActionForKey(const std::string& key, Animation action) { actions_.insert_or_assign(key, std::move(action)); }

void Layer::orderIn() {
    // A copy is added, so the stored action can run again each time the layer enters.
    if (auto it = actions_.find("onOrderIn"); it != actions_.end()) addAnimation(it->second, "onOrderIn");
    for (auto& sublayer : sublayers_) sublayer->orderIn();
}

LayerState Layer::presentationAt(double t) const {
    // Works on a copy of the model; where two running animations target one property, the later
    // added one overwrites the earlier.
    LayerState state = model_;
    for (const auto& entry : animations_)
        if (auto value = entry.second.valueAt(t)) state.set(entry.second.property, *value);
    return state;
}

double Layer::fadeAt(double t) const { return arrival_ && !arrival_->over(t) ? arrival_->at(t) : 1.0; }

std::vector<std::pair<const Layer*, double>> Layer::departingAt(double t) const {
    std::vector<std::pair<const Layer*, double>> layers;
    for (const auto& [layer, fade] : departing_)
        if (!fade.over(t)) layers.emplace_back(layer.get(), fade.at(t));
    return layers;
}

// An animation that repeats for ever keeps this true for the whole tree above it. Departing layers
// count only through their fades, not their own animations.
bool Layer::animatingAt(double t) const {
    if (arrival_ && !arrival_->over(t)) return true;
    for (const auto& entry : animations_)
        if (!entry.second.endedAt(t)) return true;
    for (const auto& [layer, fade] : departing_)
        if (!fade.over(t)) return true;
    return std::any_of(sublayers_.begin(), sublayers_.end(), [t](const auto& layer) { return layer->animatingAt(t); });
}

void Layer::pruneEnded() {
    const double t = context_.now();
    std::erase_if(animations_, [t](const auto& entry) { return entry.second.removedOnCompletion && entry.second.endedAt(t); });
    std::erase_if(departing_, [t](const auto& entry) { return entry.second.over(t); });
    if (arrival_ && arrival_->over(t)) arrival_.reset();
}

void TextLayer::setString(std::string text) {
    string_ = std::move(text);
    changed();
}

void TextLayer::setFontName(std::string name) {
    fontName_ = std::move(name);
    changed();
}

void TextLayer::setFontSize(double size) {
    fontSize_ = size;
    changed();
}

void TextLayer::setAlignmentMode(TextAlignment alignment) {
    alignment_ = alignment;
    changed();
}

}  // namespace morvala::layers
