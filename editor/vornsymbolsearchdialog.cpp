#include "editor/vornsymbolsearchdialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QTextCodec>

#include "editor/readtags.h"
#include "editor/textfile.h"

namespace {

// Entries shown without scrolling.
const int kVisibleRows = 4;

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
    if (receiver && receiver->metaObject()->indexOfSlot("onJumpTopSymbol(QString,int)") >= 0) {
        connect(this, SIGNAL(jumpTopSymbol(QString, int)), receiver, SLOT(onJumpTopSymbol(QString, int)),
                Qt::UniqueConnection);
    }
    ui.symbolLineEdit->installEventFilter(this);
    ui.symbolLineEdit->clear();
    ui.symbolLineEdit->setFocus();
}

VornSymbolSearchDialog::~VornSymbolSearchDialog() = default;

void VornSymbolSearchDialog::SetData(QString tagPath, QString text)
{
    m_tagPath = tagPath;
    if (!text.isEmpty() && !text.contains(QLatin1Char('\n')))
        ui.symbolLineEdit->setText(text);
    else
        ui.symbolLineEdit->clear();
    ui.symbolLineEdit->setFocus();
}

void VornSymbolSearchDialog::addEntries(const QByteArray& name, int options)
{
    TagFileInfo info;
    TagFile* tags = tagsOpen(m_tagPath.toLocal8Bit().constData(), &info);
    if (!tags)
        return;
    // Entries of one lookup often share files: each is read once.
    QHash<QString, QStringList> files;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec* locale = QTextCodec::codecForLocale();
    TagEntry entry;
    for (TagResult r = tagsFind(tags, &entry, name.constData(), options); r == TagSuccess;
         r = tagsFindNext(tags, &entry)) {
        if (!entry.file)
            continue;
        SymbolData data;
        data.file = locale->toUnicode(entry.file).replace(QLatin1Char('\\'), QLatin1Char('/'));
        data.line = static_cast<int>(entry.lineNumber);
        // Only the project's own scripts are opened from here.
        const QString real = QFileInfo(data.file).canonicalFilePath();
        if (data.line < 1 || !isInsideFolder(real, m_baseFolder))
            continue;
        auto known = files.find(data.file);
        if (known == files.end()) {
            QString text;
            if (!readFile(data.file, text, utf8).isEmpty())
                continue;  // gone or unreadable since the tag file was built
            known = files.insert(data.file, text.split(QLatin1Char('\n')));
        }
        const QString lineText = data.line - 1 < known->size() ? known->at(data.line - 1).trimmed() : QString();
        QString shown = data.file;
        shown.remove(m_baseFolder);
        auto* item = new QListWidgetItem(QStringLiteral("%1\n%2").arg(shown, lineText), ui.resultListWidget);
        item->setData(Qt::UserRole, QVariant::fromValue(data));
    }
    tagsClose(tags);
}

void VornSymbolSearchDialog::searchTextChanged(const QString& text)
{
    m_selected = 0;
    ui.resultListWidget->clear();
    if (!text.isEmpty()) {
        m_baseFolder = QFileInfo(QFileInfo(m_tagPath).absolutePath()).canonicalFilePath();
        if (!m_baseFolder.isEmpty())
            m_baseFolder += QStringLiteral("/qmr/src");
        const QByteArray name = text.toUtf8();
        addEntries(name, 0);
        // The tag names of definitions written "function M.name(...)" and
        // "obj:name(...)" keep their parameter list; they are found too.
        addEntries(name + '(', TagPartialMatch);
    }

    const int rows = qMin(ui.resultListWidget->count(), kVisibleRows);
    int height = m_rowHeight * rows;
    if (height != 0)
        height += 5;
    ui.resultListWidget->resize(width(), height);
    resize(width(), height + ui.symbolLineEdit->height());
    ui.resultListWidget->setCurrentRow(0);
}

void VornSymbolSearchDialog::itemSel(QListWidgetItem* item)
{
    if (!item)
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
        const int count = ui.resultListWidget->count();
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
