#include "action_delay.h"

#include "widgets/custom_menu_bar.h"

#include <QTest>
#include <QTimer>

void passActionDelay()
{
    // The context ends the mark with this function, should the wait ever give up.
    QObject context;
    bool passed = false;
    QTimer::singleShot(CustomMenuBar::actionDelayMs, &context, [&passed] { passed = true; });
    // qWaitFor delivers the deferred deletions as well, each time round.
    QVERIFY2(QTest::qWaitFor([&passed] { return passed; }), "the action delay never passed");
}
