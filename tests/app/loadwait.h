// Waits for the main window's load step and script export, which run on a worker thread.
#pragma once

#include "app/skyledgerkonvert.h"

#include <QTest>

namespace skyledger::test {

/// Turns the event loop until the window's read (or script export) is over and its messages
/// were answered (they come while the loop turns); false when it still works after 60 s.
[[nodiscard]] inline bool Waitforload(const Tskyledgerkonvert& window)
{
    return QTest::qWaitFor([&window] { return !window.Reading() && !window.Writing(); }, 60000);
}

} // namespace skyledger::test
