// EngineDriver runs one engine (or a session's few engines behind one facade) on the
// Qt event loop, so that no session writes the "call, drain, re-arm" sequence itself:
//
//   bb::EngineDriver m_driver{{
//       .nextDeadline = [this] { return m_engine.nextDeadline(); },
//       .onTime = [this](bb::Millis now) { m_engine.onTime(now); },
//       .drain = [this] { while (auto e = m_engine.events().take()) show(*e); },
//   }};
//   ...
//   void Session::onBytes(QByteArray b)  // the transport's bytes
//   {
//       m_driver.call([&](bb::Millis now) { m_engine.onReceive(bb::byteSpan(b), now); });
//   }
//
// Every call into the engine goes through call(): it takes the time once, runs the
// call, hands the engine's queued events to the drain hook and arms the one deadline
// timer for the engine's next deadline. The deadline timer's own calls do the same.
// A drain handler may call into the engine again through call(): the inner call
// drains what is left in order and the outer drain then finds the queue empty.
// A drain handler must not destroy the driver (close a session with deleteLater()).
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <utility>

#include "common/core/engine.h"
#include "common/io/deadline_timer.h"

namespace bb {

class EngineDriver : public QObject {
public:
    struct Hooks {
        std::function<std::optional<Millis>()> nextDeadline;
        std::function<void(Millis)> onTime;
        std::function<void()> drain;  // takes the engine's queued events; may be empty
    };

    explicit EngineDriver(Hooks hooks, QObject* parent = nullptr)
        : QObject(parent),
          m_hooks(std::move(hooks)),
          m_timer(m_hooks.nextDeadline, [this](Millis now) { onTimer(now); }, this)
    {
    }

    static Millis now() { return DeadlineTimer::now(); }

    // Runs f(now) and settles the engine afterwards.
    template <typename F>
    decltype(auto) call(F&& f)
    {
        struct SettleAfter {
            EngineDriver& d;
            ~SettleAfter() { d.settle(); }
        } settleAfter{*this};
        return std::forward<F>(f)(now());
    }

    // Hands the queued events over and re-arms the deadline timer.
    void settle()
    {
        if (m_hooks.drain)
            m_hooks.drain();
        m_timer.rearm();
    }

    bool armed() const { return m_timer.armed(); }

private:
    void onTimer(Millis now)
    {
        m_hooks.onTime(now);
        if (m_hooks.drain)
            m_hooks.drain();
        // The timer re-arms itself after this returns.
    }

    Hooks m_hooks;
    DeadlineTimer m_timer;
};

}  // namespace bb
