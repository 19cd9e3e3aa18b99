/*
 * Runs the recorder as a two-state machine around recording_. A click or a starting key turns
 * recording on; from then on Qt's key events pass through translator_ and handleKeyEvent decides
 * whether each one updates the modifiers on show, ends recording, clears the value, is refused or
 * becomes the new value. The translator is also fed while the field is idle, so its view of the
 * modifiers is current when recording starts. heldModifiers_ only serves the display and is reset
 * whenever recording starts or stops. valueChanged is emitted for changes by the user, after the
 * state is settled.
 */
#include "UI/Controls/ShortcutRecorder.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "UI/Controls/KeyNames.h"

namespace morvala::ui {
namespace {

constexpr std::uint16_t kKeyCodeDelete = 0x33;         // kVK_Delete: Backspace
constexpr std::uint16_t kKeyCodeForwardDelete = 0x75;  // kVK_ForwardDelete
constexpr std::uint16_t kKeyCodeEscape = 0x35;         // kVK_Escape

// What the key types without modifiers, for showing it later: Qt names Latin-1 keys by their
// character whatever Control or Alt add to the event's text.
std::string charactersOf(const QKeyEvent& event) {
    const int key = event.key();
    // Qt's named keys, such as F5 or Left, lie far above 0xFF and give an empty string, so
    // shortcutText falls back to the key's cap. Ctrl+K has the key 0x4B and gives "k", though the
    // event's text would be a control character.
    if (key < 0x20 || key > 0xFF) return {};
    return QString(QChar(key)).toLower().toStdString();
}

}  // namespace

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QWidget(parent), clearButton_(new QToolButton(this)) {
    setFocusPolicy(Qt::StrongFocus);
    // Keys must arrive as plain key events, not be taken up by an input method for composing text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    clearButton_->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    clearButton_->setAutoRaise(true);
    clearButton_->setFocusPolicy(Qt::NoFocus);
    clearButton_->setCursor(Qt::ArrowCursor);
    clearButton_->setToolTip(tr("Clear shortcut"));
    connect(clearButton_, &QToolButton::clicked, this, [this] { clearValue(); });
    updateClearButton();
}

// Both masks are cut to the bits that handleKeyEvent keeps. A required bit outside them could
// never be present and would make each combination fail. A value already held is not checked
// again.
void ShortcutRecorder::setAllowedModifierFlags(std::uint64_t allowed, std::uint64_t required, bool allowsEmptyModifierFlags) {
    allowed_ = allowed & hot_key_dictionary::kModifierMask;
    required_ = required & hot_key_dictionary::kModifierMask;
    allowsEmpty_ = allowsEmptyModifierFlags;
}

void ShortcutRecorder::setDrawsASCIIEquivalentOfShortcut(bool ascii) {
    ascii_ = ascii;
    update();
}

// A recording in progress goes on; its prompt stays on show until it ends, and then the new value
// appears.
void ShortcutRecorder::setObjectValue(Value value) {
    value_ = std::move(value);
    updateClearButton();
    update();
}

QString ShortcutRecorder::displayText() const {
    if (recording_) return heldModifiers_ ? modifiersText(heldModifiers_) : tr("Type shortcut");
    auto combo = readHotKeyDictionary(value_);
    return combo ? shortcutText(*combo, ascii_) : tr("Click to record shortcut");
}

void ShortcutRecorder::handleKeyEvent(const Event& event) {
    if (!recording_) return;
    const std::uint64_t flags = event.modifierFlags & hot_key_dictionary::kModifierMask;
    if (event.type == Event::kFlagsChanged) {
        // The flags replace the old ones rather than adding to them, so letting go of Shift in
        // Ctrl+Shift leaves "Ctrl+" on show.
        heldModifiers_ = flags;
        update();
        return;
    }
    // Repeats are dropped so that the Space or Return that started recording is not itself
    // recorded while it is still held.
    if (event.type != Event::kKeyDown || event.isARepeat) return;
    // Escape, Backspace and Delete alone are handled before the masks and the delegate, so they
    // keep their meaning even where keys without modifiers are allowed. With a modifier, as in
    // Ctrl+Escape, they are combinations like others.
    if (flags == 0 && event.keyCode == kKeyCodeEscape) {
        endRecording();
        return;
    }
    if (flags == 0 && (event.keyCode == kKeyCodeDelete || event.keyCode == kKeyCodeForwardDelete)) {
        clearValue();
        return;
    }
    if (!modifiersAcceptable(flags, event.keyCode)) {
        refuse();
        return;
    }
    Value shortcut = makeHotKeyDictionary({event.keyCode, flags, event.charactersIgnoringModifiers});
    // The delegate is asked last, with the finished dictionary, while value_ still holds the old
    // one. A refusal leaves that value and the recording as they were.
    if (delegate_ && !delegate_->canRecordShortcut(*this, shortcut)) {
        refuse();
        return;
    }
    // Value, recording state and button are settled before the signal, so a slot sees the new
    // value and isRecording() false. Recording the same combination again also emits.
    value_ = std::move(shortcut);
    endRecording();
    updateClearButton();
    emit valueChanged();
}

// With Control and Shift allowed and Control required, Ctrl+Shift passes, Shift alone lacks the
// required bit and Ctrl+Alt has one too many. No modifiers at all is decided by allowsEmpty_
// alone, whatever is required.
bool ShortcutRecorder::modifiersAcceptable(std::uint64_t flags, std::uint16_t keyCode) {
    if (delegate_ && delegate_->shouldUnconditionallyAllowModifierFlags(*this, flags, keyCode)) return true;
    if (flags == 0) return allowsEmpty_;
    return (flags & ~allowed_) == 0 && (flags & required_) == required_;
}

// Recording stays on for another try. The prompt returns even if modifiers are still down, until
// the next modifier change.
void ShortcutRecorder::refuse() {
    QApplication::beep();
    heldModifiers_ = 0;
    update();
}

// The focus stays, so that Tab moves on from here and the key's release still arrives.
void ShortcutRecorder::endRecording() {
    recording_ = false;
    heldModifiers_ = 0;
    update();
}

void ShortcutRecorder::clearValue() {
    // Read before the reset, so that clearing an empty field ends recording without a signal.
    const bool hadValue = value_.count() > 0;
    value_ = Value();
    endRecording();
    updateClearButton();
    if (hadValue) emit valueChanged();
}

void ShortcutRecorder::updateClearButton() { clearButton_->setVisible(isEnabled() && value_.count() > 0); }

// QWidget::event turns Tab into a focus move before keyPressEvent would see it, so key presses are
// caught here while recording.
bool ShortcutRecorder::event(QEvent* event) {
    if (recording_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Tab and Shift+Tab move on, as everywhere; Tab with other modifiers may be recorded.
        const bool movesOn = (key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) ||
                             (key->key() == Qt::Key_Backtab && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier));
        if (movesOn) {
            // Recording ends first: if the focus has nowhere to go, QWidget::event hands the Tab
            // to keyPressEvent, which must not record it.
            endRecording();
            return QWidget::event(event);
        }
        // Any other key, Tab with Ctrl for one, is a key to record.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    // The translator follows every key, so that it knows which modifiers are down.
    auto translated = translator_.translate(*event);
    if (!recording_) {
        const bool starts = (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // The translated events of the starting key are discarded. Without the repeat check, a
        // Return just recorded and still held would start the next recording.
        if (starts && !event->isAutoRepeat()) {
            beginRecording();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    for (Event& e : translated) {
        if (e.type == Event::kKeyDown) e.charactersIgnoringModifiers = charactersOf(*event);
        // Once an event has ended recording, handleKeyEvent ignores those left in the list.
        handleKeyEvent(e);
    }
    event->accept();
}

void ShortcutRecorder::keyReleaseEvent(QKeyEvent* event) {
    const auto translated = translator_.translate(*event);
    if (!recording_) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    for (const Event& e : translated) handleKeyEvent(e);
    event->accept();
}

void ShortcutRecorder::beginRecording() {
    // The delegate is asked only when the widget is enabled; a refusal leaves the field idle.
    if (!isEnabled() || (delegate_ && !delegate_->shortcutRecorderShouldBeginRecording(*this))) return;
    recording_ = true;
    heldModifiers_ = 0;
    update();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    recording_ = false;
    heldModifiers_ = 0;
    update();
}

void ShortcutRecorder::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);  // takes the focus
    if (!recording_) beginRecording();
}

void ShortcutRecorder::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A disabled field gets no more keys, so a recording left on could not be finished.
        if (!isEnabled()) endRecording();
        updateClearButton();
    }
    QWidget::changeEvent(event);
}

QSize ShortcutRecorder::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("Ctrl+Alt+Shift+Meta+Backspace")) + 40, metrics.height() + 12};
}

void ShortcutRecorder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A square with a margin of 2 at the right end: a field of 200 by 28 puts a button of 24 by 24
    // at x 174.
    const int side = height() - 4;
    clearButton_->setGeometry(width() - side - 2, 2, side, side);
}

void ShortcutRecorder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    // Half a pixel inward, the thin idle outline runs through pixel centres and stays sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(recording_ ? QPen(colors.color(QPalette::Highlight), 2) : QPen(colors.color(QPalette::Mid)));
    painter.setBrush(isEnabled() ? colors.color(QPalette::Base) : colors.color(QPalette::Window));
    painter.drawRoundedRect(frame, height() / 2.0, height() / 2.0);

    // Follows the same cases as displayText, so that prompts are dimmed and real combinations are
    // not.
    const bool placeholder = recording_ ? heldModifiers_ == 0 : value_.count() == 0;
    painter.setPen(placeholder || !isEnabled() ? colors.color(QPalette::PlaceholderText) : colors.color(QPalette::Text));
    // The button's room is taken off both sides, which keeps the text centred in the whole field.
    const int reserved = clearButton_->isVisible() ? height() : 0;
    painter.drawText(rect().adjusted(reserved, 0, -reserved, 0), Qt::AlignCenter, displayText());
}

}  // namespace morvala::ui
