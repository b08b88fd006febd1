/*
 * Builds the API list's data from one read of the database and hands it to the GUI. loadApiIndex
 * reads categories and units, then makes each unit's "$$$$" record and call-tip entries with one
 * CallTipMaker whose compiled patterns serve every unit. fillApiList and addCallTips later read
 * that finished ApiIndex and rely on categories, units and records lining up index by index.
 */
#include "commands/apiindex.h"

#include <QRegularExpression>
#include <QStandardItemModel>

#include <Qsci/qsciapis.h>

namespace {

class CallTipMaker
{
public:
    // A match turns "int, int pos(int x, int y)" into "pos(int,int)": group 1 takes the name with
    // an optional "obj." or "obj:" prefix, and group 2 the parameter text, from which m_parameter
    // picks each type.
    CallTipMaker()
        : m_line(QStringLiteral("\\A(?:\\w+\\s*,?\\s*\\w+)+\\s+((?:\\w+(?:\\.|:))?\\w+)\\(((?:(?:(?:\\w+\\s+)?\\w+,?\\s*)|\\.\\.\\.)*)\\)\\z"))
        , m_parameter(QStringLiteral("(\\w+)\\s+\\w+,?"))
    {
        m_line.optimize();
        m_parameter.optimize();
    }

    void append(const CommandUnit& unit, QStringList& out) const
    {
        // Each line separated by CR LF gives its own entry; blank ones are skipped once simplified
        // has collapsed their whitespace.
        const QStringList lines = unit.prototypes.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
        for (const QString& raw : lines) {
            const QString line = raw.simplified();
            if (line.isEmpty())
                continue;
            QString entry;
            const QRegularExpressionMatch whole = m_line.match(line);
            if (whole.hasMatch()) {
                entry = whole.captured(1) + QLatin1Char('(');
                const QString parameters = whole.captured(2);
                QRegularExpressionMatchIterator types = m_parameter.globalMatch(parameters);
                while (types.hasNext())
                    entry += types.next().captured(1) + QLatin1Char(',');
                // A list with no typed parameters leaves "name(" without a comma, which gives
                // "name()".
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
    // A typed prototype line: return types, an optionally qualified name and
    // the parameter list; and one typed parameter.
    QRegularExpression m_line;
    QRegularExpression m_parameter;
};

} // namespace

QString buildCommandRecord(const CommandUnit& unit)
{
    // All six texts go into one arg call, so a "%1" inside a text is kept as written instead of
    // being filled in a second pass.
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

ApiIndex loadApiIndex(const QString& path, const QString& table, const QStringList& lexerWords,
                      std::shared_ptr<const std::atomic<bool>> stop)
{
    ApiIndex index;
    {
        // The reader lives only in this block, so it is gone before the records are built.
        ManageSql reader(path, ApiReadLimits(), stop.get());
        index.loaded = reader.getFunction(table, index.categories, index.units);
    }
    if (!index.loaded)
        return index;
    CallTipMaker maker;
    index.records.reserve(index.units.size());
    for (const QList<CommandUnit>& category : qAsConst(index.units)) {
        // Checked once per category; a stop gives an empty, not loaded index instead of a partial
        // one.
        if (stop && stop->load(std::memory_order_relaxed))
            return ApiIndex();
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

namespace {

const QSize kItemSize(126, 28);

// `entry` with the dots of its qualified name (before any parameter list)
// replaced by `separator`.
QString withSeparator(QString entry, const QString& separator)
{
    // Only the name part changes: with ":" the entry "a.b(x.y)" becomes "a:b(x.y)".
    if (separator.isEmpty() || separator == QLatin1String("."))
        return entry;
    const int open = entry.indexOf(QLatin1Char('('));
    const QString name = (open < 0 ? entry : entry.left(open)).replace(QLatin1Char('.'), separator);
    return open < 0 ? name : name + entry.mid(open);
}

} // namespace

QStandardItem* makePanelListItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setData(kItemSize, Qt::SizeHintRole);
    QFont font;
    font.setPointSize(10);
    item->setData(font, Qt::FontRole);
    item->setData(QBrush(QColor(QStringLiteral("#b0b2b3"))), Qt::ForegroundRole);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

void fillApiList(const ApiIndex& index, QStandardItemModel* model)
{
    const QIcon icon(QStringLiteral(":/images/images/command_item_icon.png"));
    // Default item flags minus editing, computed once for every function row.
    const Qt::ItemFlags flags = QStandardItem().flags() & ~Qt::ItemIsEditable;
    QList<QStandardItem*> categories;
    categories.reserve(index.categories.size());
    for (int i = 0; i < index.categories.size(); ++i) {
        QStandardItem* category = makePanelListItem(index.categories.at(i));
        const QList<CommandUnit>& units = index.units.at(i);
        const QStringList& records = index.records.at(i);
        QList<QStandardItem*> functions;
        functions.reserve(units.size());
        for (int j = 0; j < units.size(); ++j) {
            auto* function = new QStandardItem(icon, units.at(j).name);
            // UserRole + 1 holds the unit's group and UserRole + 2 the record built for it at
            // load.
            function->setData(units.at(j).group, Qt::UserRole + 1);
            function->setData(records.at(j), Qt::UserRole + 2);
            function->setData(kItemSize, Qt::SizeHintRole);
            function->setFlags(flags);
            functions.append(function);
        }
        category->appendRows(functions);
        categories.append(category);
    }
    // All rows in one insertion: the page's filter and tree handle one
    // change instead of one per category (100,000 categories took seconds
    // of the window's thread, row by row).
    model->invisibleRootItem()->appendRows(categories);
}

void addCallTips(const ApiIndex& index, QsciAPIs* apis, const QString& separator)
{
    // Entries are added in index order, the functions' entries before the lexer words.
    for (const QString& entry : index.callTips)
        apis->add(withSeparator(entry, separator));
}
