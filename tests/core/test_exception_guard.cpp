// The exception guard before any sink is installed.

#include "core/Errors.h"
#include "core/ExceptionGuard.h"

#include <QTest>

using namespace korva;

class TestExceptionGuard : public QObject {
    Q_OBJECT

private slots:
    void beforeTheSinkIsInstalledExceptionsReachTheCaller() {
        // Clears any handler first so no sink is installed; runGuarded with a null object must
        // then let the Error reach this caller.
        removeExceptionHandler();
        QVERIFY_THROWS_EXCEPTION(Error, runGuarded(nullptr, [] { throw Error("early"); }));
    }
};

QTEST_MAIN(TestExceptionGuard)
#include "test_exception_guard.moc"
