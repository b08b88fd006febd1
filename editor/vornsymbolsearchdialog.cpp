#include "editor/vornsymbolsearchdialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QTextCodec>

#include <limits>
#include <cerrno>

#include "base/shownnames.h"
#include "base/regularfile.h"
#include "common/storefiles.h"
#include "editor/linepiece.h"
#include "editor/readtags.h"
#include "common/desktopwindows.h"

namespace {

// Entries shown without scrolling.
const int kVisibleRows = 4;
// Entries listed for one lookup at most.  A name can have any number of tags
// (a generated table may define one name thousands of times); past this many
// they are only counted, so each change of the typed text stays quick.
const int kMostEntries = 100;
// Bytes of source files read for one lookup at most, so that each change of
// the typed text stays quick: definitions farther into their files than
// this are listed with their line number instead of their text.
const qint64 kLookupBytes = 16 * 1024 * 1024;

bool isInsideFolder(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

VornSymbolSearchDialog::VornSymbolSearchDialog(QObject* receiver, QWidget* parent)
    : QDialog(parent), m_receiver(receiver)
{
    qRegisterMetaType<SymbolData>("VornSymbolSearchDialog::SymbolData");
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setMouseTracking(true);
    connect(ui.symbolLineEdit, &QLineEdit::textChanged, this, &VornSymbolSearchDialog::searchTextChanged);
    connect(ui.resultListWidget, &QListWidget::itemPressed, this, &VornSymbolSearchDialog::itemSel);
    // Return on a row the focus reached opens it too.
    connect(ui.resultListWidget, &QListWidget::itemActivated, this, &VornSymbolSearchDialog::itemSel);
    if (receiver && receiver->metaObject()->indexOfSlot("onJumpTopSymbol(QString,int)") >= 0) {
        connect(this, SIGNAL(jumpTopSymbol(QString, int)), receiver, SLOT(onJumpTopSymbol(QString, int)),
                Qt::UniqueConnection);
    }
    ui.symbolLineEdit->installEventFilter(this);
    ui.symbolLineEdit->clear();
    ui.symbolLineEdit->setFocus();
    DesktopWindows::fixSize(this);
}

VornSymbolSearchDialog::~VornSymbolSearchDialog() = default;

void VornSymbolSearchDialog::SetData(QString tagPath, QString text)
{
    m_tagPath = tagPath;
    if (!text.isEmpty() && !text.contains(QLatin1Char('\n')))
        ui.symbolLineEdit->setText(text);
    else
        ui.symbolLineEdit->clear();
    // The word taken from the editor is replaced by what the user types.
    DesktopWindows::focusField(ui.symbolLineEdit);
}

void VornSymbolSearchDialog::collectTags(const QByteArray& name, int options, Lookup& lookup)
{
    TagFileInfo info;
    TagFile* tags = tagsOpen(m_tagPath.toLocal8Bit().constData(), &info);
    // A tag file that is there but cannot be read finds nothing: said once,
    // not taken for a project without symbols.
    if (!tags) {
        if (info.errorNumber != 0 && info.errorNumber != ENOENT)
            reportRefusedStore(QStringList{m_tagPath},
                               QObject::tr("the symbols of the project cannot be searched: %1")
                                   .arg(openRegularFileError(m_tagPath, info.errorNumber)));
        return;
    }
    forgetRefusedStore(m_tagPath);
    QTextCodec* locale = QTextCodec::codecForLocale();
    TagEntry entry;
    for (TagResult r = tagsFind(tags, &entry, name.constData(), options); r == TagSuccess;
         r = tagsFindNext(tags, &entry)) {
        if (!entry.file)
            continue;
        if (lookup.tags.size() >= kMostEntries) {
            // Only counted: the list stays short whatever the tag file holds.
            ++lookup.more;
            continue;
        }
        // A line the editor cannot address is no definition to jump to.
        if (entry.lineNumber < 1 || entry.lineNumber > static_cast<unsigned long>(std::numeric_limits<int>::max()))
            continue;
        SymbolData data;
        data.file = locale->toUnicode(entry.file).replace(QLatin1Char('\\'), QLatin1Char('/'));
        data.line = static_cast<int>(entry.lineNumber);
        // Only the project's own scripts are opened from here.
        auto known = lookup.files.find(data.file);
        if (known == lookup.files.end())
            known = lookup.files.insert(data.file, isInsideFolder(QFileInfo(data.file).canonicalFilePath(), m_baseFolder));
        if (known.value())
            lookup.tags.append(data);
    }
    tagsClose(tags);
}

void VornSymbolSearchDialog::addEntries(const QByteArray& name, const Lookup& lookup)
{
    // Each file is read once for all its definitions, only as far as the
    // last of them, and all files together no further than the lookup's
    // budget: a file of hundreds of megabytes, or a minified one whose lines
    // are megabytes long, costs no more than that.
    QHash<QString, QList<int>> wanted;
    for (const SymbolData& data : lookup.tags)
        wanted[data.file].append(data.line);
    qint64 budget = kLookupBytes;
    QHash<QString, LinePieces> read;
    for (const SymbolData& data : lookup.tags) {
        if (!read.contains(data.file))
            read.insert(data.file,
                        readLinePieces(data.file, wanted.value(data.file), name, &budget, kNarrowPieceBefore));
    }
    for (const SymbolData& data : lookup.tags) {
        const LinePieces& pieces = read[data.file];
        // Gone or unreadable: no entries.
        if (!pieces.opened)
            continue;
        QString lineText;
        const auto piece = pieces.pieces.constFind(data.line);
        if (piece != pieces.pieces.constEnd())
            lineText = piece.value().trimmed();
        else if (pieces.unread.contains(data.line))
            lineText = tr("line %1").arg(data.line);
        QString shown = data.file;
        shown.remove(m_baseFolder);
        auto* item =
            new QListWidgetItem(QStringLiteral("%1\n%2").arg(oneLineText(shown), lineText), ui.resultListWidget);
        // The tag file counts lines by line feeds; the jump goes to the
        // editor's row, which a lone carriage return also ends.
        SymbolData target = data;
        target.line = pieces.rows.value(data.line, data.line);
        item->setData(Qt::UserRole, QVariant::fromValue(target));
        ++m_entries;
    }
}

void VornSymbolSearchDialog::searchTextChanged(const QString& text)
{
    m_selected = 0;
    m_entries = 0;
    ui.resultListWidget->clear();
    if (!text.isEmpty()) {
        m_baseFolder = QFileInfo(QFileInfo(m_tagPath).absolutePath()).canonicalFilePath();
        if (!m_baseFolder.isEmpty())
            m_baseFolder += QStringLiteral("/qmr/src");
        const QByteArray name = text.toUtf8();
        Lookup lookup;
        collectTags(name, 0, lookup);
        // The tag names of definitions written "function M.name(...)" and
        // "obj:name(...)" keep their parameter list; they are found too.
        collectTags(name + '(', TagPartialMatch, lookup);
        addEntries(name, lookup);
        if (lookup.more > 0) {
            // Said, not listed: a row that cannot be chosen.
            auto* rest = new QListWidgetItem(tr("... and %1 more").arg(lookup.more), ui.resultListWidget);
            rest->setFlags(Qt::NoItemFlags);
        }
    }

    const int rows = qMin(ui.resultListWidget->count(), kVisibleRows);
    int height = m_rowHeight * rows;
    if (height != 0)
        height += 5;
    ui.resultListWidget->resize(width(), height);
    // One size for each number of rows, told to the window manager.
    DesktopWindows::fixSize(this, QSize(width(), height + ui.symbolLineEdit->height()));
    ui.resultListWidget->setCurrentRow(0);
}

void VornSymbolSearchDialog::itemSel(QListWidgetItem* item)
{
    // The row that counts the entries left out leads nowhere.
    if (!item || !item->data(Qt::UserRole).isValid())
        return;
    const SymbolData data = item->data(Qt::UserRole).value<SymbolData>();
    jumpToSymbolImp(data.file, data.line);
}

void VornSymbolSearchDialog::jumpToSymbolImp(QString file, int line)
{
    emit jumpTopSymbol(file, line - 1);
    accept();
    returnToReceiver();
}

void VornSymbolSearchDialog::reject()
{
    QDialog::reject();
    returnToReceiver();
}

void VornSymbolSearchDialog::returnToReceiver()
{
    // The pop-up had the keyboard; a desktop that hands it to the window
    // under the mouse would otherwise leave it with no window at all.
    if (auto* widget = qobject_cast<QWidget*>(m_receiver.data())) {
        if (widget->isVisible())
            widget->window()->activateWindow();
    }
}

bool VornSymbolSearchDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ui.symbolLineEdit && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Up and Down go round the entries, never onto the row after them.
        const int count = m_entries;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (QListWidgetItem* current = ui.resultListWidget->currentItem()) {
                itemSel(current);
            } else {
                accept();
                returnToReceiver();
            }
            return false;
        case Qt::Key_Up:
            if (count > 0) {
                if (m_selected != -1)
                    --m_selected;
                m_selected = (count + m_selected) % count;
                ui.resultListWidget->setCurrentRow(m_selected);
            }
            return true;
        case Qt::Key_Down:
            if (count > 0) {
                m_selected = (m_selected + 1) % count;
                ui.resultListWidget->setCurrentRow(m_selected);
            }
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool VornSymbolSearchDialog::event(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && isVisible() && QApplication::activeWindow() != this)
        accept();
    return QDialog::event(e);
}
