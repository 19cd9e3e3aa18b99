#pragma once

#include <memory>

#include <QObject>
#include <QTimer>

#include "Platform/Linux/Process/ThreadDispatch.h"

namespace morvala::ui {

// Runs the main queue of the dispatcher inside Qt's event loop, on the loop's thread: a task
// posted from any thread wakes the loop with a posted event, a delayed task with a timer armed
// for its due time. Nothing polls, so the loop sleeps while no task is due.
//
// Modal dialogs (alerts) run a nested event loop; tasks keep running inside it, as the
// platform's main queue does during a modal session.
class QtMainQueue final : public QObject {
public:
    explicit QtMainQueue(lnx::ThreadDispatch& dispatch);
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

private:
    struct Waker;
    // Runs every task that is due and arms the timer for the next one.
    void drain();
    void arm();

    lnx::ThreadDispatch& dispatch_;
    QTimer timer_;
    std::shared_ptr<Waker> waker_;
};

}  // namespace morvala::ui
