#include "fixture/Fixture.h"

#include <QApplication>

class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void startsApplication() { QVERIFY(qApp != nullptr); }
};

LARKDEX_TEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
