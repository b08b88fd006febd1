// Filling the API list and preparing the Lua call tips from a 5,000-function
// database, the way the main window does it (read and build the index, fill
// the list's model, add the entries and prepare the call-tip list), against
// the sqlite3 command running the same SELECT plus a bare preparation of the
// same entries, in the same run.  Then the list of a database with 100,000
// categories filled under the page's filter and tree view, as the window's
// thread fills it, against the same rows put into a model without a view.

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <Qsci/qsciapis.h>
#include <Qsci/qscilexerlua.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "commands/apiindex.h"
#include "commands/myfilterproxymodel.h"
#include "common/mytreeview.h"
#include "resources/resources.h"

namespace {

// Number of generated rows; both sides must report exactly this many before anything is timed.
const int kFunctions = 5000;
// Rows are spread over modules and categories by i % kCategories, so mod7 holds functions 7, 57,
// 107 and so on.
const int kCategories = 50;
const char* const kTable = "sys_function_en";

// Seconds on the steady clock as a double; only differences between two calls are used.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sorts a copy and returns the element at size / 2, so for 15 rounds it is the 8th value; the
// vector must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Writes kFunctions rows in one transaction under a connection name of its own; ok chains each
// step so the first failure skips the rest and is returned.
bool makeDatabase(const QString& path)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_writer"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && query.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name TEXT, category TEXT, prototypes TEXT, "
                                             "description TEXT, parameters TEXT, example TEXT, extra TEXT)").arg(kTable));
        db.transaction();
        ok = ok && query.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(kTable));
        for (int i = 0; ok && i < kFunctions; ++i) {
            const QString module = QStringLiteral("mod%1").arg(i % kCategories);
            const QString name = QStringLiteral("%1.call%2").arg(module).arg(i);
            query.addBindValue(i + 1);
            query.addBindValue(name);
            query.addBindValue(QStringLiteral("category %1").arg(i % kCategories));
            // Each function gets two prototypes separated by CRLF.
            query.addBindValue(QStringLiteral("table %1(table rect, string colors, int fuzz, int priority)\r\n"
                                              "bool, int %1(int x, int y)").arg(name));
            query.addBindValue(QStringLiteral("Finds what function %1 finds and returns where it was found.").arg(i));
            query.addBindValue(QStringLiteral("|parameter|type|description|\r\n|:-:|:-:|:-:|\r\n|rect|table|the area|\r\n"
                                              "|colors|string|the colours|\r\n|fuzz|int|similarity|"));
            query.addBindValue(QStringLiteral("local found = %1(Rect(0, 0, 100, 100), \"0|0|0xFF0000\", 90, 0)").arg(name));
            // The last column holds the word the reference side counts in sqlite3's output, one
            // per row.
            query.addBindValue(QStringLiteral("function"));
            ok = query.exec();
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_writer"));
    return ok;
}

// Connects before calling prepare so the finished signal cannot be missed, then runs a local loop
// until preparation reports it is finished.
void waitPrepared(QsciAPIs* apis)
{
    QEventLoop loop;
    QObject::connect(apis, &QsciAPIs::apiPreparationFinished, &loop, &QEventLoop::quit);
    apis->prepare();
    loop.exec();
}

// Collects the Lua lexer's keyword sets 2 to 4, split on spaces, for the index loader.
QStringList luaWords(QsciLexer* lexer)
{
    QStringList words;
    for (int set = 2; set <= 4; ++set)
        words += QString::fromUtf8(lexer->keywords(set)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

// Ours: everything the window does between start and a usable list.
struct Ours {
    // Sum of the children under every top-level row of the list's model, which should equal
    // kFunctions.
    int functions = 0;
    QStringList tips;
};

Ours runOurs(const QString& path, const QStringList& words)
{
    // Each call rebuilds the index, the model and the prepared call tips from scratch, so every
    // timed round repeats the window's full start-up work.
    const ApiIndex index = loadApiIndex(path, QString::fromLatin1(kTable), words);
    QStandardItemModel model;
    fillApiList(index, &model);
    QsciLexerLua lexer;
    auto* apis = new QsciAPIs(&lexer);
    addCallTips(index, apis, lexer.autoCompletionWordSeparators().value(0));
    waitPrepared(apis);
    lexer.setAPIs(apis);
    Ours result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.functions += model.item(row)->rowCount();
    QList<int> shifts;
    // Both sides ask for the call tips of mod7 followed by call7 with no context, so their lists
    // can be compared directly.
    result.tips = apis->callTips({QStringLiteral("mod7"), QStringLiteral("call7"), QString()}, 0,
                                 QsciScintilla::CallTipsNoContext, shifts);
    return result;
}

// Reference: the sqlite3 command with the same SELECT, and a bare
// preparation of the same entries.
Ours runReference(const QString& path, const QStringList& entries)
{
    Ours result;
    QProcess sqlite;
    // The reference runs the SELECT in an external sqlite3 process, so starting the process is
    // part of its time.
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT * FROM [%1] order by [id]").arg(kTable)});
    sqlite.waitForFinished(-1);
    // Counts rows by the extra column's value at each line end of sqlite3's output.
    result.functions = sqlite.readAllStandardOutput().count("function\n");
    QsciLexerLua lexer;
    auto* apis = new QsciAPIs(&lexer);
    for (const QString& entry : entries)
        apis->add(entry);
    waitPrepared(apis);
    lexer.setAPIs(apis);
    QList<int> shifts;
    result.tips = apis->callTips({QStringLiteral("mod7"), QStringLiteral("call7"), QString()}, 0,
                                 QsciScintilla::CallTipsNoContext, shifts);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    initTavrinResources();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sys.db"));
    // Stops before any measuring if the table cannot be written.
    if (!makeDatabase(path)) {
        std::fprintf(stderr, "cannot write the benchmark database\n");
        return 1;
    }
    QsciLexerLua lexer;
    const QStringList words = luaWords(&lexer);

    // The same entries for the bare preparation: what the index adds, with
    // the lexer's separator in qualified names.
    const ApiIndex index = loadApiIndex(path, QString::fromLatin1(kTable), words);
    // First separator the Lua lexer uses between the words of a qualified name.
    const QString separator = lexer.autoCompletionWordSeparators().value(0);
    QStringList entries;
    for (const QString& tip : index.callTips) {
        // A tip such as mod7.call7(int x, int y) becomes mod7, the separator and call7, with the
        // argument part appended unchanged; only the dots in the name are replaced.
        const int open = tip.indexOf(QLatin1Char('('));
        QString name = open < 0 ? tip : tip.left(open);
        name.replace(QLatin1Char('.'), separator);
        entries << (open < 0 ? name : name + tip.mid(open));
    }
    // When BENCH_VERBOSE is set, times the index, the list and the tips once each on stderr,
    // outside the measured rounds.
    if (std::getenv("BENCH_VERBOSE")) {
        double t = now();
        const ApiIndex again = loadApiIndex(path, QString::fromLatin1(kTable), words);
        std::fprintf(stderr, "  index %.1f ms", (now() - t) * 1000);
        t = now();
        QStandardItemModel model;
        fillApiList(again, &model);
        std::fprintf(stderr, ", list %.1f ms", (now() - t) * 1000);
        t = now();
        QsciLexerLua l;
        auto* apis = new QsciAPIs(&l);
        addCallTips(again, apis, separator);
        waitPrepared(apis);
        std::fprintf(stderr, ", tips %.1f ms\n", (now() - t) * 1000);
    }

    const Ours check = runOurs(path, words);
    const Ours reference = runReference(path, entries);
    // Both sides must find kFunctions rows and return the same non-empty tips, otherwise the ratio
    // would compare unequal work.
    if (check.functions != kFunctions || reference.functions != kFunctions || check.tips != reference.tips
        || check.tips.isEmpty()) {
        std::fprintf(stderr, "the two sides differ: %d/%d functions, tips %s / %s\n", check.functions, reference.functions,
                     qPrintable(check.tips.join(';')), qPrintable(reference.tips.join(';')));
        return 1;
    }

    std::vector<double> ours, theirs;
    // The two sides alternate within each round, so a slow stretch of the machine tends to affect
    // both of them.
    for (int round = 0; round < 15; ++round) {
        double start = now();
        runOurs(path, words);
        ours.push_back(now() - start);
        start = now();
        runReference(path, entries);
        theirs.push_back(now() - start);
    }
    // A value above 1 means the window's path is slower than the reference.
    const double ratio = median(ours) / median(theirs);
    std::printf("bench api_list_5000_functions: %.2fx vs sqlite3 SELECT + bare QsciAPIs::prepare (target <= 3)\n", ratio);
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "  (median %.1f ms against %.1f ms)\n", median(ours) * 1000, median(theirs) * 1000);

    // 100,000 categories of one function each.
    ApiIndex wide;
    // The wide index is built in memory, skipping the database, and is marked loaded so
    // fillApiList accepts it.
    wide.loaded = true;
    for (int i = 0; i < 100000; ++i) {
        CommandUnit unit;
        unit.name = QStringLiteral("f%1").arg(i);
        unit.group = QStringLiteral("c%1").arg(i);
        wide.categories << unit.group;
        // Each category holds exactly one unit and one record.
        wide.units << QList<CommandUnit>{unit};
        wide.records << QStringList{buildCommandRecord(unit)};
    }
    std::vector<double> pageTimes, bareTimes;
    for (int round = 0; round < 3; ++round) {
        QStandardItemModel model;
        MyFilterProxyModel proxy;
        proxy.setFilterType(false);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setSourceModel(&model);
        MyTreeView view(nullptr);
        view.setModel(&proxy);
        view.resize(300, 600);
        view.show();
        // Handles the pending show and layout events before the clock starts, so only the filling
        // is timed.
        QApplication::processEvents();
        double start = now();
        fillApiList(wide, &model);
        // The second processEvents puts the proxy's and the view's reaction to the new rows into
        // the page time.
        QApplication::processEvents();
        pageTimes.push_back(now() - start);
        // Every category must pass the filter; any missing row ends the program with an error.
        if (proxy.rowCount() != 100000)
            return 1;

        start = now();
        // The same tree shape, one child per category, appended in a single appendRows call with
        // no proxy or view attached.
        QStandardItemModel bare;
        QList<QStandardItem*> rows;
        for (int i = 0; i < wide.categories.size(); ++i) {
            auto* category = new QStandardItem(wide.categories.at(i));
            category->appendRow(new QStandardItem(wide.units.at(i).first().name));
            rows << category;
        }
        bare.invisibleRootItem()->appendRows(rows);
        bareTimes.push_back(now() - start);
    }
    // The ratio compares the median time of the page's fill with the median time of the bare
    // model's fill, over the 3 rounds.
    std::printf("bench api_list_100000_categories: %.2fx vs the rows put into a model without a view (target <= 5)\n",
                median(pageTimes) / median(bareTimes));
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "  (median %.1f ms against %.1f ms)\n", median(pageTimes) * 1000, median(bareTimes) * 1000);
    return 0;
}
