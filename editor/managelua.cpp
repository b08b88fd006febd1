#include "editor/managelua.h"

#include <QStringList>

FunctionUnit::FunctionUnit(const QString& name_, int line_)
    : line(line_)
    , name(name_.simplified())
{
}

FunctionUnit ManageLua::getFunctionName(const QString& line, int index)
{
    static const QString keyword = QStringLiteral("function");
    const int start = line.indexOf(keyword);
    if (start < 0)
        return FunctionUnit();
    const int paren = line.indexOf(QLatin1Char('('), start);
    if (paren < 0)
        return FunctionUnit();
    const int nameStart = start + keyword.size();
    return FunctionUnit(line.mid(nameStart, paren - nameStart), index);
}

QList<FunctionUnit> ManageLua::getFileFunctions(const QString& text)
{
    QList<FunctionUnit> functions;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const FunctionUnit unit = getFunctionName(lines.at(i), i);
        if (!unit.name.isEmpty() && !unit.name.contains(QLatin1Char(' ')))
            functions.append(unit);
    }
    return functions;
}
