// A run's own folder in the temporary folder: it goes with what it holds
// when the run removes it, and a later start's sweep takes only the folders
// of ended runs that carry our mark, never one a run still holds, one
// without the mark, or what a link leads to.

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "base/sessionfolder.h"
#include "tests/common/testmain.h"

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The temporary folder of the test, for the code under test too.
class TemporaryFolder
{
public:
    TemporaryFolder() : m_before(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(m_dir.path())); }
    ~TemporaryFolder() { qputenv("TMPDIR", m_before); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_before;
};

} // namespace

class tst_SessionFolder : public QObject
{
    Q_OBJECT

private slots:
    // Made with its mark, removed with all it holds (folders, links whose
    // targets stay), and the temporary folder as it was.
    void madeAndRemoved()
    {
        QTemporaryDir outside;
        TemporaryFolder temporary;
        QVERIFY(writeText(outside.filePath("kept.txt"), "the link's target\n"));
        {
            SessionFolder folder;
            QVERIFY(folder.isValid());
            QVERIFY(folder.path().startsWith(temporary.path() + "/Tavrin-"));
            QCOMPARE(entriesOf(temporary.path()).size(), 1);
            struct stat info;
            QVERIFY(::stat(QFile::encodeName(folder.path()).constData(), &info) == 0);
            QCOMPARE(int(info.st_mode & 07777), 0700);
            QVERIFY(writeText(folder.filePath("bookmarks.db"), "data"));
            QVERIFY(QDir().mkpath(folder.filePath("Ostery/Tavrin")));
            QVERIFY(writeText(folder.filePath("Ostery/Tavrin/lexerColor.txt"), "colours"));
            QVERIFY(QFile::link(outside.path(), folder.filePath("Ostery/linked")));
            // A sweep meanwhile leaves the folder of a run that goes on.
            QCOMPARE(SessionFolder::sweep(), 0);
            QVERIFY(QFileInfo(folder.filePath("bookmarks.db")).isFile());
            QVERIFY(folder.remove());
            QVERIFY(!QFileInfo::exists(folder.path()));
        }
        QCOMPARE(entriesOf(temporary.path()), QStringList());
        QCOMPARE(entriesOf(outside.path()), QStringList{"kept.txt"});
    }

    // What a sweep finds at names of our kind in the temporary folder.
    void sweep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("goes");
        QTest::newRow("a folder of an ended run") << "ended" << true;
        QTest::newRow("a folder of an ended run, with folders in it") << "ended, nested" << true;
        QTest::newRow("a folder of a run that goes on") << "held" << false;
        QTest::newRow("a folder without the mark") << "no mark" << false;
        QTest::newRow("a folder whose mark has other text") << "other text" << false;
        QTest::newRow("a link to a folder of an ended run") << "link" << false;
        QTest::newRow("a name not of our kind") << "other name" << false;
    }

    void sweep()
    {
        QFETCH(QString, kind);
        QFETCH(bool, goes);
        QTemporaryDir outside;
        TemporaryFolder temporary;
        std::unique_ptr<SessionFolder> running;
        QString name = "Tavrin-aB3dE9";
        QString folder = temporary.filePath(name);
        if (kind == "held") {
            running = std::make_unique<SessionFolder>();
            QVERIFY(running->isValid());
            folder = running->path();
            name = QFileInfo(folder).fileName();
        } else if (kind == "link") {
            folder = outside.filePath("ended");
            QVERIFY(QFile::link(folder, temporary.filePath(name)));
        } else if (kind == "other name") {
            name = "Tavrin-aB3dE9x";
            folder = temporary.filePath(name);
        }
        if (kind != "held") {
            QVERIFY(QDir().mkpath(folder));
            if (kind != "no mark")
                QVERIFY(writeText(folder + "/.session", kind == "other text" ? "not ours\n" : "tavrin session folder\n"));
        }
        QVERIFY(writeText(folder + "/bookmarks.db", "data"));
        if (kind == "ended, nested") {
            QVERIFY(QDir().mkpath(folder + "/Ostery/Tavrin"));
            QVERIFY(writeText(folder + "/Ostery/Tavrin.conf", "[DEFAULT]\n"));
            QVERIFY(QFile::link(outside.path(), folder + "/Ostery/outside"));
        }
        const QStringList before = entriesOf(folder);

        QCOMPARE(SessionFolder::sweep(), goes ? 1 : 0);
        if (goes) {
            QCOMPARE(entriesOf(temporary.path()), QStringList());
        } else {
            QCOMPARE(entriesOf(temporary.path()), QStringList{name});
            QCOMPARE(entriesOf(folder), before);
        }
        // What a link leads to is never touched.
        QVERIFY(QFileInfo(outside.path()).isDir());
    }
};

TAVRIN_TEST_MAIN(tst_SessionFolder)
#include "tst_sessionfolder.moc"
