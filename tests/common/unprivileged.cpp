#include "tests/common/unprivileged.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Unprivileged {

namespace {

// The system's own user for nobody in particular, and its group.
constexpr uid_t kUid = 65534;
constexpr gid_t kGid = 65534;
const char kAsk[] = "TAVRIN_TEST_UNPRIVILEGED";
// A child that could not become the user ends with this code.
constexpr int kCannotDrop = 77;

} // namespace

bool isRoot()
{
    return ::geteuid() == 0;
}

void dropIfAsked()
{
    if (!std::getenv(kAsk) || !isRoot())
        return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kGid) != 0 || ::setuid(kUid) != 0) {
        std::fprintf(stdout, "CANNOT DROP: %s\n", std::strerror(errno));
        std::fflush(stdout);
        std::_Exit(kCannotDrop);
    }
    // As open to its user as a process of theirs started as themselves:
    // the change of user made it undumpable (its /proc files root's).
    ::prctl(PR_SET_DUMPABLE, 1);
}

void ask(QProcessEnvironment& env)
{
    env.insert(QLatin1String(kAsk), QStringLiteral("1"));
}

QString handOver(const QString& path)
{
    const auto give = [](const QString& file) {
        return ::lchown(QFile::encodeName(file).constData(), kUid, kGid) == 0;
    };
    if (!give(path))
        return QStringLiteral("cannot give %1 away: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!give(file))
            return QStringLiteral("cannot give %1 away: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return QString();
}

namespace {
const char kHanded[] = "TAVRIN_TEST_HANDED_FIXTURE";
}

void handToRow(const QString& folder)
{
    qputenv(kHanded, QFile::encodeName(folder));
}

QString handedToRow()
{
    return isRoot() ? QString() : QFile::decodeName(qgetenv(kHanded));
}

RowRun rerunRow()
{
    RowRun run;
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString row = tag.isEmpty() ? function : function + QLatin1Char(':') + tag;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ask(env);
    // A fixture is handed to this row only.
    qunsetenv(kHanded);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {row});
    if (!child.waitForStarted(30000) || !child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished(10000);
        run.output = QStringLiteral("the row as an unprivileged user did not end: ") + QString::fromUtf8(child.readAll());
        return run;
    }
    const QString output = QString::fromUtf8(child.readAll());
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == kCannotDrop
        && output.contains(QLatin1String("CANNOT DROP"))) {
        run.skipped = output.trimmed();
        return run;
    }
    // The row passed only when it ran to its end as that user.
    const QString passed = QStringLiteral("PASS   : %1::%2(%3)")
                               .arg(QString::fromLatin1(QTest::testObject()->metaObject()->className()), function, tag);
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                 && (tag.isEmpty() ? output.contains(QStringLiteral("PASS   : ")) : output.contains(passed));
    if (!run.passed)
        run.output = QStringLiteral("as an unprivileged user:\n") + output;
    return run;
}

} // namespace Unprivileged
