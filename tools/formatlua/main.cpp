// format-lua: formats a Lua file with the editor's formatter (the rules of
// "configCatchColor.lua" beside this program), as the editor's format command
// does: carriage returns removed, the text re-indented.
//   format-lua IN OUT
// Exit status: 0 written, 1 the formatter failed, 2 usage or file error,
// 3 IN is not UTF-8 text (the editor would not take it as such either).
// tools/check-lua-format.sh uses it to compare compiled code before and after.

#include <QCoreApplication>
#include <QFile>
#include <QTextCodec>
#include <cstdio>

#include "editor/codecheck.h"
#include "editor/savefile.h"
#include "editor/textfile.h"

namespace {

int fail(int status, const QString& message)
{
    std::fprintf(stderr, "format-lua: %s\n", message.toLocal8Bit().constData());
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(2, QStringLiteral("usage: format-lua IN OUT"));

    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly))
        return fail(2, QStringLiteral("%1: %2").arg(in.fileName(), in.errorString()));
    const QByteArray bytes = in.readAll();
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0)
        return fail(3, QStringLiteral("%1: not UTF-8 text").arg(in.fileName()));
    lineFeedsOnly(text);

    QString formatted;
    const QString error = sortLuaCode(text, formatted);
    if (!error.isEmpty())
        return fail(1, error);

    const QString unsaved = saveFileBytes(args.at(2), formatted.toUtf8());
    if (!unsaved.isEmpty())
        return fail(2, QStringLiteral("%1: %2").arg(args.at(2), unsaved));
    return 0;
}
