// A crash must not write the shares or the key to disk, and no other process of the user may read
// them out of our memory.

#include "services/process_hardening.h"

#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>

class TestProcessHardening : public QObject
{
    Q_OBJECT

private slots:
    void leavesNoWayToDumpMemory();
};

void TestProcessHardening::leavesNoWayToDumpMemory()
{
    QVERIFY(hardenProcess());

    rlimit core{};
    QCOMPARE(getrlimit(RLIMIT_CORE, &core), 0);
    QCOMPARE(core.rlim_cur, rlim_t(0));
    // Also the hard limit, so that nothing later in the process can raise the soft one again.
    QCOMPARE(core.rlim_max, rlim_t(0));
    QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);

    // Calling it again, as a second start-up path might, still succeeds.
    QVERIFY(hardenProcess());
}

QTEST_GUILESS_MAIN(TestProcessHardening)
#include "test_process_hardening.moc"
