#include "commands/apiindex.h"

#include <QRegExp>

namespace {

// The two patterns of a typed prototype line: return types, an optionally
// qualified name and the parameter list; and one typed parameter.
class CallTipMaker
{
public:
    CallTipMaker()
        : m_line(QStringLiteral("(?:\\w+\\s*,?\\s*\\w+)+\\s+((?:\\w+(?:\\.|:))?\\w+)\\(((?:(?:(?:\\w+\\s+)?\\w+,?\\s*)|\\.\\.\\.)*)\\)"))
        , m_parameter(QStringLiteral("(\\w+)\\s+\\w+,?"))
    {
    }

    void append(const CommandUnit& unit, QStringList& out)
    {
        const QStringList lines = unit.prototypes.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
        for (const QString& raw : lines) {
            const QString line = raw.simplified();
            if (line.isEmpty())
                continue;
            QString entry;
            if (m_line.exactMatch(line)) {
                entry = m_line.cap(1) + QLatin1Char('(');
                const QString parameters = m_line.cap(2);
                int pos = 0;
                while ((pos = m_parameter.indexIn(parameters, pos)) != -1) {
                    entry += m_parameter.cap(1) + QLatin1Char(',');
                    pos += m_parameter.matchedLength();
                }
                if (entry.endsWith(QLatin1Char(',')))
                    entry.chop(1);
                entry += QLatin1Char(')');
            } else {
                entry = line;
            }
            entry.replace(QLatin1Char(':'), QLatin1Char('.'));
            out.append(entry);
        }
    }

private:
    QRegExp m_line;
    QRegExp m_parameter;
};

} // namespace

QString buildCommandRecord(const CommandUnit& unit)
{
    return QStringLiteral("%1$$$$%2$$$$%3$$$$%4$$$$%5$$$$%6")
        .arg(unit.name, unit.prototypes, unit.description, unit.parameters, unit.example, unit.extra);
}

QStringList callTipEntries(const CommandUnit& unit)
{
    QStringList entries;
    CallTipMaker().append(unit, entries);
    return entries;
}

QString apiTableName(int language)
{
    return language == 2 ? QStringLiteral("sys_function_en") : QStringLiteral("sys_function_cn");
}

ApiIndex loadApiIndex(const QString& path, const QString& table, const QStringList& lexerWords)
{
    ApiIndex index;
    {
        ManageSql reader(path);
        index.loaded = reader.getFunction(table, index.categories, index.units);
    }
    if (!index.loaded)
        return index;
    CallTipMaker maker;
    index.records.reserve(index.units.size());
    for (const QList<CommandUnit>& category : qAsConst(index.units)) {
        QStringList records;
        records.reserve(category.size());
        for (const CommandUnit& unit : category) {
            records.append(buildCommandRecord(unit));
            maker.append(unit, index.callTips);
        }
        index.records.append(records);
    }
    for (const QString& word : lexerWords) {
        if (!word.isEmpty())
            index.callTips.append(word);
    }
    return index;
}
