#pragma once

#include <QWidget>

#include <cstdint>

#include "Foundation/HotKeyDictionary.h"
#include "Foundation/Value.h"
#include "Platform/Event.h"
#include "Platform/Qt/KeyEventTranslator.h"

class QToolButton;

namespace morvala::ui {

class ShortcutRecorder;

// The questions a recorder asks its owner; by default everything is allowed but the masks hold.
class ShortcutRecorderDelegate {
public:
    virtual ~ShortcutRecorderDelegate() = default;
    // May recording begin now (the control was clicked, or Space or Return pressed on it)?
    virtual bool shortcutRecorderShouldBeginRecording(ShortcutRecorder&) { return true; }
    // Are these modifiers acceptable for this key whatever the allowed and required masks say?
    virtual bool shouldUnconditionallyAllowModifierFlags(ShortcutRecorder&, std::uint64_t, std::uint16_t) { return false; }
    // May this hot-key dictionary become the value?
    virtual bool canRecordShortcut(ShortcutRecorder&, const Value&) { return true; }
};

// A field that records a key combination: it starts recording when clicked, or on Space or
// Return while it has the focus, and records until a combination is taken or the focus leaves.
// Tab and Shift+Tab always move the focus on, so the field is no keyboard trap. It shows the
// combination with this desktop's key names and holds it as a hot-key dictionary. Escape alone
// ends recording without a change, Backspace or Delete alone clears the value, and the clear
// button clears it at any time. A combination becomes the value only when its modifiers fit
// the masks (or the delegate allows them unconditionally) and the delegate accepts it.
class ShortcutRecorder final : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);

    // Modifiers a combination may hold, modifiers it must hold, and whether one with no
    // modifier at all may be recorded (device-independent flags: modifier_flags::kShift ...).
    void setAllowedModifierFlags(std::uint64_t allowed, std::uint64_t required, bool allowsEmptyModifierFlags);
    // Keys by their caps on a US keyboard rather than by what the current layout types.
    void setDrawsASCIIEquivalentOfShortcut(bool ascii);
    // Held without ownership; nullptr for the default answers.
    void setDelegate(ShortcutRecorderDelegate* delegate) { delegate_ = delegate; }

    // The hot-key dictionary (shared, as bound values are), nil when empty.
    const Value& objectValue() const { return value_; }
    // Sets the value without telling valueChanged: the bound side already has it.
    void setObjectValue(Value value);
    bool isRecording() const { return recording_; }
    // What the field shows now.
    QString displayText() const;

    // A key event as the platform's intake turns it into an Event; only key downs and modifier
    // changes while recording do anything.
    void handleKeyEvent(const Event& event);

    QSize sizeHint() const override;

signals:
    // The user recorded or cleared a combination; objectValue() holds the new value.
    void valueChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void beginRecording();
    void endRecording();
    void clearValue();
    bool modifiersAcceptable(std::uint64_t flags, std::uint16_t keyCode);
    void refuse();
    void updateClearButton();

    ShortcutRecorderDelegate* delegate_ = nullptr;
    KeyEventTranslator translator_;
    Value value_;
    std::uint64_t allowed_ = hot_key_dictionary::kModifierMask;
    std::uint64_t required_ = 0;
    bool allowsEmpty_ = false;
    bool ascii_ = false;
    bool recording_ = false;
    std::uint64_t heldModifiers_ = 0;
    // Last: making the button sends this widget events, which read the state above.
    QToolButton* clearButton_;
};

}  // namespace morvala::ui
