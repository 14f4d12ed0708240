// Waits for the main window's load step, which reads the log on a worker thread.
#pragma once

#include "app/skyledgerkonvert.h"

#include <QTest>

namespace skyledger::test {

/// Turns the event loop until the window's read is over and its messages were answered (they
/// come while the loop turns); false when it still reads after 60 s.
[[nodiscard]] inline bool Waitforload(const Tskyledgerkonvert& window)
{
    return QTest::qWaitFor([&window] { return !window.Reading(); }, 60000);
}

} // namespace skyledger::test
