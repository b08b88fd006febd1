/*
 * Decides whether the phone app's version fits this program, by one of two rules chosen by the
 * form of the app's version text.
 */
#include "device/appversion.h"

#include <QRegularExpression>
#include <QStringList>

#include "common/version.h"

int CompareVersion(const QString& a, const QString& b)
{
    // An empty part reads as 0, so "2..1" compares as 2, 0, 1.
    const QStringList left = a.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const int common = qMin(left.size(), right.size());
    for (int i = 0; i < common; ++i) {
        const qlonglong x = left.at(i).toLongLong();
        const qlonglong y = right.at(i).toLongLong();
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

bool isAppVersionAccepted(const QString& appVersion, const QString& programVersion)
{
    const QStringList parts = appVersion.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    // No colon: lowercase letters are stripped, so "2.0.010b" becomes "2.0.010" and compares as 2,
    // 0, 10.
    if (parts.size() < 2) {
        static const QRegularExpression letters(QStringLiteral("[a-z]+"));
        QString bare = appVersion;
        bare.remove(letters);
        return CompareVersion(bare, QLatin1String(kMinAppVersion)) >= 0;
    }
    QString program = programVersion;
    if (program.count(QLatin1Char('.')) == 3)
        program.truncate(program.lastIndexOf(QLatin1Char('.')));
    const qlonglong required = program.remove(QLatin1Char('.')).toLongLong();
    QString version = parts.at(1);
    const qlonglong app = version.remove(QLatin1Char('.')).simplified().toLongLong();
    // For "ios:2.0.6" with 210 required, the app reads 206: 210 − 206 = 4 < 5, accepted.
    if (parts.at(0).simplified().compare(QLatin1String("ios"), Qt::CaseInsensitive) == 0)
        return required - app < 5;
    return app >= required;
}
