#pragma once

#include <QObject>
#include <exception>
#include <functional>

// The one place where a failure of an event handler ends: it is shown in the failure report
// (error icon, application title, OK) and the window goes on working. Exceptions must not unwind
// through Qt's event loop, so every handler runs inside RunHandler.
void ReportFailure(const std::exception& failure);
void RunHandler(const std::function<void()>& handler);

// Connects a signal to a handler of the receiver that runs inside RunHandler.
template <typename Sender, typename Signal, typename Receiver>
void ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                    void (Receiver::*handler)()) {
    QObject::connect(sender, signal, receiver, [receiver, handler] {
        RunHandler([receiver, handler] { (receiver->*handler)(); });
    });
}
