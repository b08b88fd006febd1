#include "shell/startup.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include "common/mymessagebox.h"

bool applyApplicationStyle(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        MyMessageBox::information(nullptr, QObject::tr("tip"), QObject::tr("cannot find the config of style"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    QByteArray data = file.readAll();
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    qApp->setStyleSheet(QString::fromUtf8(data));
    return true;
}

QString commandLineProject(int argc, char** argv)
{
    // A path with blanks arrives split into several arguments.
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(QLatin1Char(' '));
}
