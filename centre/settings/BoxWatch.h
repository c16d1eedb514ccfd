#pragma once
// Box arrival, departure and per-key changes, for `tessivar watch` and the
// agent: the caller's timer calls Poll() (the window polls every 3 s).

#include "BoxSession.h"

#include <memory>
#include <vector>

namespace centre::settings {

struct WatchEvent {
    enum class Kind {
        Arrived,  // a model-66 box answers; `identity` says which
        Departed, // it no longer answers
        Changed,  // a key's value differs from the last reading
    };
    Kind kind = Kind::Changed;
    box::Identification identity; // Arrived
    KeyValue value;               // Changed: the new value
    KeyValue was;                 // Changed: the value before
};

class BoxWatch {
public:
    // One tick, as the window's connection poll: TRELDA_OPEN, and when the
    // answer differs from the last tick's, the identification (a box of
    // another model counts as none). While the box stays, every key is read
    // and compared with the last reading; a value whose read failed is left
    // out until it answers again. The first tick with a box reports its
    // arrival and takes the reading that later ticks compare with.
    std::vector<WatchEvent> Poll();

    bool Present() const { return m_session != nullptr; }
    // The box while it is present, else nullptr.
    BoxSession* Session() const { return m_session.get(); }
    // The last reading, in the order of Keys().
    const std::vector<KeyValue>& Values() const { return m_values; }

private:
    std::unique_ptr<BoxSession> m_session;
    std::vector<KeyValue> m_values;
};

} // namespace centre::settings
