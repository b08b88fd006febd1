// The tests' watch on a named pipe (tests/common/pipewatch.h): code held at
// the pipe, in its open for reading or for writing, is let go and found out;
// code that is only slow, past the watch's bound, and never opened the pipe
// is not taken for code that waited, however busy the machine.

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "tests/common/joinedthread.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"

class tst_PipeWatch : public QObject
{
    Q_OBJECT

private slots:
    void heldOrSlow_data()
    {
        QTest::addColumn<bool>("writes");  // the code writes (else it reads)
        QTest::addColumn<bool>("opens");   // it opens the pipe and waits there
        QTest::newRow("a reader held in its open") << false << true;
        QTest::newRow("a writer held in its open") << true << true;
        QTest::newRow("slow, never reading the pipe") << false << false;
        QTest::newRow("slow, never writing the pipe") << true << false;
    }

    void heldOrSlow()
    {
        QFETCH(bool, writes);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString pipe = dir.filePath("pipe");
        QVERIFY(makePipe(pipe));
        // A bound shorter than anything the code does here.
        PipeWatch watch(pipe, 1, writes ? PipeWatch::Release::Writer : PipeWatch::Release::Reader);
        if (opens) {
            // A blocking open, as code that forgot the pipe would do: it
            // returns only once the watch is at the other end.
            const QByteArray path = QFile::encodeName(pipe);
            std::unique_ptr<JoinedThread> code(JoinedThread::create([path, writes] {
                const int fd = ::open(path.constData(), writes ? O_WRONLY : O_RDONLY);
                if (fd >= 0) {
                    if (writes)
                        (void)!::write(fd, "x", 1);
                    ::close(fd);
                }
            }));
            code->start();
            QVERIFY(code->wait(60000 * TestEnv::kWaitScale));
            QVERIFY2(!watch.finish(), "the code held at the pipe was not found out");
        } else {
            // Slow: the watch has looked for the other end, twice, while
            // the code was still at work.
            QTRY_VERIFY_WITH_TIMEOUT(watch.looks() >= 2, 60000 * TestEnv::kWaitScale);
            QVERIFY2(watch.finish(), "slow code was taken for code that waited on the pipe");
        }
    }
};

TAVRIN_TEST_MAIN(tst_PipeWatch)
#include "tst_pipewatch.moc"
