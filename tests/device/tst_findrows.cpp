// The result pane of find in project, fed by the real search as the window
// joins them: every row stands whole on a line of its own, and every row
// opens the file it was found in.

#include "tests/common/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <Qsci/qsciscintilla.h>

#include "base/shownnames.h"
#include "device/managedebuginfo.h"
#include "editor/findinproject.h"
#include "editor/textdocument.h"
#include "tests/editor/findfixture.h"

class tst_FindRows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void namesStayOneRow_data();
    void namesStayOneRow();
    void rowsOpenTheirOwnFiles_data();
    void rowsOpenTheirOwnFiles();
    void paneShowsEveryRow_data();
    void paneShowsEveryRow();

private:
    QString write(const QString& relative, const QByteArray& content)
    {
        return FindFixture::write(m_dir, relative, content);
    }
    static ProjectSearchRequest request(const QString& text, const QStringList& files)
    {
        return FindFixture::request(text, files);
    }

    QTemporaryDir m_dir;
};

void tst_FindRows::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// A file's name may hold a line break: its row shows the name escaped, so
// the pane keeps it one row.
void tst_FindRows::namesStayOneRow_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("line feed") << "two\nrows.lua";
    QTest::newRow("carriage return") << "cr\rname.lua";
    QTest::newRow("line separator") << QString::fromUtf8("sep\u2028x.lua");
    QTest::newRow("backslash n in the name") << "back\\nslash.lua";
}

void tst_FindRows::namesStayOneRow()
{
    QFETCH(QString, name);
    const QString path = write(QStringLiteral("names/%1/qmr/src/").arg(QTest::currentDataTag()) + name,
                               "-- nothing\nlocal hit = 1\n");
    QVERIFY(QFileInfo(path).isFile());
    const QStringList lines = FindFixture::search(request(QStringLiteral("hit"), {path}));
    QCOMPARE(lines.size(), 1);

    auto* editor = new QsciScintilla;
    ManageDebugInfo pane(editor, nullptr);
    pane.inputStrings(lines, false);
    QTRY_VERIFY_WITH_TIMEOUT(!pane.hasWaitingText(), 60000);
    QCOMPARE(editor->lines(), 2);
    QCOMPARE(editor->text(0), lines.at(0));
}

// Names that show alike unless escaped whole, and a name that looks like a
// result row itself: every row of the real result pane opens the file it
// was found in, by a double click, Return or Enter on it, as the window
// wires the pane (TextDocument::activated).
void tst_FindRows::rowsOpenTheirOwnFiles_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("gesture");

    const QStringList alike{"two\nrows.lua", "two\\nrows.lua"};
    const QStringList rowLike{"weird.lua(2) x.lua", "weird.lua"};
    for (const QString gesture : {"double click", "Return", "Enter"}) {
        QTest::newRow(qPrintable("a line break and a backslash n, " + gesture)) << alike << gesture;
        QTest::newRow(qPrintable("a name like a row, " + gesture)) << rowLike << gesture;
    }
}

void tst_FindRows::rowsOpenTheirOwnFiles()
{
    QFETCH(QStringList, names);
    QFETCH(QString, gesture);
    const QString folder = QStringLiteral("open/%1/qmr/src/").arg(QTest::currentDataTag());
    QStringList files;
    for (int i = 0; i < names.size(); ++i)
        files << write(folder + names.at(i), "-- nothing\nlocal hit = " + QByteArray::number(i) + "\n");
    for (const QString& file : files)
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));

    auto* editor = new TextDocument(nullptr, nullptr);
    ManageDebugInfo pane(editor, nullptr);
    editor->resize(900, 300);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    ProjectSearchDelivery delivery;
    connect(&delivery, &ProjectSearchDelivery::batch, &pane,
            [&pane](const QStringList& lines, bool first, const QVector<RowTarget>& targets) {
                if (first)
                    pane.clear();
                pane.inputRows(lines, targets, false);
            });
    QList<RowTarget> opened;
    connect(editor, &TextDocument::activated, &pane, [&] {
        int line = -1;
        int index = -1;
        editor->getCursorPosition(&line, &index);
        opened << pane.rowTarget(line);
    });
    QSignalSpy finished(&delivery, &ProjectSearchDelivery::finished);
    delivery.start(request(QStringLiteral("hit"), files));
    QVERIFY(finished.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!pane.hasWaitingText(), 60000);

    QCOMPARE(editor->lines(), files.size() + 1);
    QSet<QString> rows;
    for (int i = 0; i < files.size(); ++i) {
        const QString row = editor->text(i);
        QCOMPARE(row, oneLineText(files.at(i)) + QStringLiteral("(2) local hit = %1\r").arg(i));
        rows.insert(row);
    }
    QCOMPARE(rows.size(), files.size());

    for (int i = files.size() - 1; i >= 0; --i) {
        if (gesture == QLatin1String("double click")) {
            const long at = editor->positionFromLineIndex(i, 3);
            const QPoint point(int(editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, at)),
                               int(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, at)) + 2);
            QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, point);
            QTest::mouseDClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        } else {
            editor->setCursorPosition(i, 0);
            QTest::keyClick(editor, gesture == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Enter,
                            gesture == QLatin1String("Return") ? Qt::NoModifier : Qt::KeypadModifier);
        }
        QCOMPARE(opened.size(), files.size() - i);
        QCOMPARE(opened.last().file, files.at(i));
        QCOMPARE(opened.last().line, 1);
    }
    // The pane's text is not changed by the keys.
    QCOMPARE(editor->lines(), files.size() + 1);
}

void tst_FindRows::paneShowsEveryRow_data()
{
    QTest::addColumn<int>("rowChars");
    QTest::newRow("rows of 100 characters") << 100;
    QTest::newRow("rows of 200 characters") << 200;
    QTest::newRow("rows of 400 characters") << 400;
}

// Through the real search and the real result pane, as the window joins
// them: every row the search reports stands whole on a line of its own,
// the note of a file's matches left out included.
void tst_FindRows::paneShowsEveryRow()
{
    QFETCH(int, rowChars);
    const QString folder = QStringLiteral("pane%1/qmr/src/").arg(rowChars);
    QStringList files;
    for (int f = 0; f < 3; ++f) {
        // The last file has more matches than a file lists.
        const int count = f == 2 ? 1005 : 300;
        const QString path = m_dir.filePath(folder + QStringLiteral("file%1.lua").arg(f));
        QByteArray text;
        for (int i = 1; i <= count; ++i) {
            QByteArray line = "-- needle " + QByteArray::number(i).rightJustified(4, '0') + ' ';
            const int row = path.size() + QStringLiteral("(%1) ").arg(i).size() + line.size();
            line += QByteArray(qMax(1, rowChars - row), 'x');
            text += line + '\n';
        }
        files << write(folder + QStringLiteral("file%1.lua").arg(f), text);
    }

    auto* editor = new QsciScintilla;
    ManageDebugInfo pane(editor, nullptr);
    ProjectSearchDelivery delivery;
    QStringList reported;
    connect(&delivery, &ProjectSearchDelivery::batch, &pane, [&](QStringList lines, bool first) {
        if (first)
            pane.clear();
        reported << lines;
        pane.inputStrings(lines, false);
    });
    QSignalSpy finished(&delivery, &ProjectSearchDelivery::finished);
    delivery.start(request(QStringLiteral("needle"), files));
    QVERIFY(finished.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!pane.hasWaitingText(), 60000);

    QCOMPARE(reported.size(), 300 + 300 + 1000 + 1);
    QVERIFY2(reported.last().contains(QLatin1String("5 more matches")), qPrintable(reported.last()));
    QCOMPARE(editor->lines(), reported.size() + 1);
    for (int i = 0; i < reported.size(); ++i) {
        if (editor->text(i) != reported.at(i))
            QFAIL(qPrintable(QStringLiteral("row %1 shows \"%2\", reported \"%3\"")
                                 .arg(i).arg(editor->text(i).left(500), reported.at(i))));
    }
}

TAVRIN_TEST_MAIN(tst_FindRows)
#include "tst_findrows.moc"
