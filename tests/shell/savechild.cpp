// A save of the program's in a process of its own, for the tests that stop
// it at a given step (tests/common/renamekill.c preloaded):
//   tavrin_savechild FILE CONTENT
// writes the bytes of the file CONTENT into FILE as a document's save does
// (the stores of the program's own names below HOME);
//   tavrin_savechild --put-back COPY
// puts the kept copy COPY back over its file, as the start's Yes does.
// Exit status 0 when written, 1 with the reason on the standard error
// stream otherwise.

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "editor/savefile.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ostery"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--put-back")) {
        const QString error = SaveFile::putKeptCopyBack(SaveFile::keptCopy(args.at(2)));
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return error.isEmpty() ? 0 : 1;
    }
    QFile content(args.value(2));
    if (args.size() != 3 || !content.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: tavrin_savechild FILE CONTENT | --put-back COPY\n");
        return 1;
    }
    const QString error = saveFileBytes(args.at(1), content.readAll());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
