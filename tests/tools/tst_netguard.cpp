// The network guard of the test runs: what it lets through, what it refuses
// and records, and that every test process carries it.

#include "tests/common/testmain.h"

#include <QProcess>
#include <QTemporaryDir>

#include <dlfcn.h>

class tst_NetGuard : public QObject
{
    Q_OBJECT

private slots:
    void refusesAllButLoopback();
    void everyTestCarriesIt();
};

// The probe runs through a shell, as a grandchild of this test: the guard
// reaches it through the inherited environment.
void tst_NetGuard::refusesAllButLoopback()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("records.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TAVRIN_NETGUARD));
    env.insert(QStringLiteral("TAVRIN_NETGUARD_LOG"), log);
    QProcess shell;
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\""), QStringLiteral(TAVRIN_NETGUARD_PROBE)});
    QVERIFY(shell.waitForFinished(20000));
    QCOMPARE(shell.exitCode(), 0);

    QMap<QString, QString> outcome;
    for (const QByteArray& line : shell.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            outcome.insert(QString::fromLatin1(parts.at(0)), QString::fromLatin1(parts.at(1)));
    }
    const QStringList refused = {"name", "outside-number", "connect-outside", "sendto-outside", "sendmsg-outside"};
    for (const QString& label : refused)
        QCOMPARE(outcome.value(label), QStringLiteral("refused"));
    for (const char* label : {"localhost", "loopback-number", "connect-loopback", "connect-mapped-loopback"})
        QCOMPARE(outcome.value(QLatin1String(label)), QStringLiteral("ok"));
    // Unconnected, the kernel itself refuses the stream send.
    QCOMPARE(outcome.value(QStringLiteral("sendto-loopback")), QStringLiteral("other"));
    if (outcome.value(QStringLiteral("connect-outside-v6")) != QLatin1String("unavailable"))
        QCOMPARE(outcome.value(QStringLiteral("connect-outside-v6")), QStringLiteral("refused"));

    QFile records(log);
    QVERIFY(records.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(records.readAll());
    for (const char* what : {"getaddrinfo example.org", "getaddrinfo 192.0.2.1", "connect 192.0.2.1",
                             "sendto 198.51.100.1", "sendmsg 203.0.113.1"})
        QVERIFY2(text.contains(QLatin1String(what)), what);
    QVERIFY(text.contains(QLatin1String(TAVRIN_NETGUARD_PROBE)));
    // One record per refusal, none for what was let through.
    QCOMPARE(text.count(QLatin1Char('\n')), 5 + (outcome.value(QStringLiteral("connect-outside-v6")) == QLatin1String("refused")));
}

// Under the test runner every test process has the guard loaded and a place
// for its records.
void tst_NetGuard::everyTestCarriesIt()
{
    if (qEnvironmentVariableIsEmpty("TAVRIN_NETGUARD_LOG"))
        QSKIP("started outside the test runner, which is what loads the guard");
    QVERIFY(dlsym(RTLD_DEFAULT, "tavrin_netguard_version") != nullptr);
    QVERIFY(qgetenv("LD_PRELOAD").contains(QFileInfo(QStringLiteral(TAVRIN_NETGUARD)).fileName().toUtf8()));
}

TAVRIN_TEST_MAIN(tst_NetGuard)
#include "tst_netguard.moc"
