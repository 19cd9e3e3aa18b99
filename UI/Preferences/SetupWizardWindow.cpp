/*
 * Shows a wizard as a fixed-size window with a heading, a stack of four pages and a row of
 * buttons. The wizard object holds the current step; Back and Next just call it, and the window
 * redraws from it when it reports a new title or step. The widgets are built on the first
 * showWindow(), so until then such reports are ignored. Done, Escape and the window's own close
 * button end in closeEvent(), which tells the owner.
 */
#include "UI/Preferences/SetupWizardWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Common/ConfigKeys.h"
#include "Preferences/Wizard.h"
#include "UI/Preferences/BluetoothSetupView.h"
#include "UI/Preferences/BundleArt.h"
#include "UI/Preferences/ConfigCheckBox.h"

namespace morvala::ui {

// The wizard, the bundle and the switch are kept as references and must outlive the window.
// Observing starts here, before there are widgets to update.
SetupWizardWindow::SetupWizardWindow(Wizard& wizard, const Bundle& bundle, BluetoothSetupSwitch& setupSwitch,
                                     std::function<void()> windowWillClose, QWidget* parent)
    : QWidget(parent, Qt::Dialog), wizard_(wizard), bundle_(bundle), setupSwitch_(setupSwitch), windowWillClose_(std::move(windowWillClose)) {
    setObjectName("WizardWindow");
    for (const char* key : {Wizard::kTitle, Wizard::kStep}) wizard_.addObserver(*this, key, ObservingOptionNew);
}

// Must name the same keys as the constructor, or the wizard would keep an observer that is gone.
SetupWizardWindow::~SetupWizardWindow() {
    for (const char* key : {Wizard::kTitle, Wizard::kStep}) wizard_.removeObserver(*this, key);
}

// Building has to come before showStep(), which uses the widgets. The step is read anew each time,
// so a window shown again matches the wizard.
void SetupWizardWindow::showWindow() {
    if (!loaded_) windowDidLoad();
    showStep();
    show();
    raise();
    activateWindow();
}

// The widgets are made without a parent: the page's layouts adopt them, and the stack then adopts
// the page. `extra` passes to the page in the same way.
QWidget* SetupWizardWindow::makePage(const char* picture, const QString& heading, const QString& text, QWidget* extra) {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    auto* art = new QLabel;
    art->setPixmap(bundleIcon(bundle_, picture).pixmap(QSize(160, 160)));
    art->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    art->setFixedWidth(170);
    layout->addWidget(art);

    auto* words = new QVBoxLayout;
    auto* title = new QLabel(heading);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title->setFont(bold);
    auto* body = new QLabel(text);
    body->setWordWrap(true);
    body->setTextFormat(Qt::RichText);
    body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    words->addWidget(title);
    // With no text the label joins no layout, so nothing else would delete it.
    if (!text.isEmpty()) words->addWidget(body);
    else delete body;
    // An `extra` with an expanding height gets the spare room, and no alignment, which would hold
    // it at its preferred size. Any other keeps its size at the left, and the stretch below pushes
    // the words to the top.
    const bool fills = extra && extra->sizePolicy().verticalPolicy() == QSizePolicy::Expanding;
    if (extra) words->addWidget(extra, fills ? 1 : 0, fills ? Qt::Alignment() : Qt::AlignLeft);
    if (!fills) words->addStretch(1);
    layout->addLayout(words, 1);
    return page;
}

void SetupWizardWindow::windowDidLoad() {
    loaded_ = true;
    setWindowTitle(tr("Morvala Setup"));

    heading_ = new QLabel;
    QFont big = heading_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    heading_->setFont(big);
    heading_->setAlignment(Qt::AlignCenter);

    // showStep() uses the wizard's step directly as an index into this stack, so the pages must be
    // added in step order.
    pages_ = new QStackedWidget;
    // The usage question of the first start, asked here rather than in a window of its own.
    auto* statistics = new ConfigCheckBox(tr("Count usage to help improve Morvala"), wizard_.config(), keys::kUseMetricore);
    statistics->setObjectName("UseMetricore");
    pages_->addWidget(makePage("WizardWelcome", tr("Your keyboard, on every device"),
                               tr("Morvala makes this computer's keyboard a Bluetooth keyboard for your phone, tablet, TV box "
                                  "or another computer. Type on the device as if the keyboard were its own, and paste this "
                                  "computer's clipboard into it as typed text.<br><br>Usage counts say how often devices "
                                  "connect, never what you type, and stay on this computer."),
                               statistics));
    auto* openSettings = new QPushButton(tr("Open Bluetooth Settings"));
    openSettings->setObjectName("OpenBluetoothSettings");
    connect(openSettings, &QPushButton::clicked, this, [this] { wizard_.launchBluetoothPreferences(); });
    // It takes the page's room, so that the switch's wrapped lines get the height they need.
    auto* pairing = new QWidget;
    // The expanding height is what makePage() looks for when it decides whether to give this
    // widget the spare room.
    pairing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* pairingLayout = new QVBoxLayout(pairing);
    pairingLayout->setContentsMargins(0, 0, 0, 0);
    pairingLayout->setSpacing(14);
    pairingLayout->addWidget(openSettings, 0, Qt::AlignLeft);
    pairingLayout->addWidget(new BluetoothSetupView(setupSwitch_), 1);
    pages_->addWidget(makePage("WizardPair", tr("Pair the device"),
                               tr("Make the device discoverable in its Bluetooth settings, then pair it with this computer in "
                                  "the desktop's Bluetooth settings. Confirm the code on both sides."),
                               pairing));
    pages_->addWidget(makePage("WizardConnect", tr("Connect"),
                               tr("To add a device, connect from the device itself: pick this computer in its Bluetooth "
                                  "list. Morvala asks whether to add it, and you can give it a hot key. After that, choose "
                                  "it in Morvala's tray menu or press its hot key.<br><br>"
                                  "While connected, a small window shows the device: everything you type goes there. Click "
                                  "anywhere else to disconnect.")));
    helpTextView_ = makeHelpTextView(bundle_, "NeedHelp", nullptr);
    pages_->addWidget(makePage("WizardHelp", tr("If something goes wrong"), QString(), helpTextView_));

    back_ = new QPushButton(tr("Back"));
    next_ = new QPushButton(tr("Next"));
    done_ = new QPushButton(tr("Done"));
    next_->setDefault(true);
    // Both can be the default because showStep() shows just one of them. In a plain QWidget this
    // is a matter of looks; QDialog's handling of Return is absent, so keyPressEvent() does it.
    done_->setDefault(true);
    // No page is turned here: the wizard changes its step, and the observer call brings the window
    // up to date.
    connect(back_, &QPushButton::clicked, this, [this] { wizard_.back(); });
    connect(next_, &QPushButton::clicked, this, [this] { wizard_.next(); });
    connect(done_, &QPushButton::clicked, this, [this] { close(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back_);
    // Pushes Next and Done to the right edge, where the one that is shown takes the other's place.
    buttons->addStretch();
    buttons->addWidget(next_);
    buttons->addWidget(done_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 20);
    layout->setSpacing(16);
    layout->addWidget(heading_);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);
    // The texts have to fit this size. Margins of 28 on both sides leave 564 of the 620, and the
    // picture's 170 and the gap of 24 leave 370 for the words.
    setFixedSize(620, 400);
}

// Key and change are ignored, since showStep() reads everything from the wizard again. Before the
// first showWindow() the widget pointers are still null, hence the test.
void SetupWizardWindow::observeValueForKeyPath(const std::string&, const Observable&, const Change&) {
    if (loaded_) showStep();
}

void SetupWizardWindow::showStep() {
    heading_->setText(QString::fromStdString(wizard_.title()));
    pages_->setCurrentIndex(wizard_.step());
    back_->setVisible(!wizard_.prevIsHidden());
    next_->setVisible(!wizard_.nextIsHidden());
    done_->setVisible(wizard_.nextIsHidden());
    // Return presses the page's default button: the one that has the focus.
    (wizard_.nextIsHidden() ? done_ : next_)->setFocus();
}

void SetupWizardWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // The keypad modifier is masked out so that Enter on the number pad counts too; with Shift or
    // Control held, the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The focused button takes its own press; otherwise the page's default one.
        QPushButton* button = next_->isVisible() ? next_ : done_;
        // With Back focused, Return goes back. With the check box focused the cast gives null, and
        // the key presses Next or Done.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isVisible()) button = focused;
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SetupWizardWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // An empty function would throw when called, so it is tested first. The call stays last, after
    // the base class has handled the event.
    if (windowWillClose_) windowWillClose_();
}

}  // namespace morvala::ui
