// Pages 4 and 6 of the side panel, two plain lists: the saved devices and
// the debugger's call stack.

#include "commands/mycommand.h"

#include <QDebug>
#include <QDir>
#include <QListView>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "base/shownnames.h"
#include "commands/devipsitemdelegate.h"
#include "commands/panelstyle.h"
#include "device/saveddevices.h"
#include "device/tvaluecomponent.h"
#include "editor/linepiece.h"

namespace {

// The look both lists share: only the bottom line of the border shows, the
// selection is blue whether or not the list has the focus.  A row's text
// wraps to the width of the panel instead of being cut, and keeps clear of
// the `rightRoom` pixels at the row's right end (where a close icon sits).
void applyPanelListStyle(QListView* view, QWidget* page, int rightRoom = 0)
{
    view->setStyleSheet(QStringLiteral(
        "QListView{font: 12px; color:#b0b2b3;border: 1px solid black;border-top-color:transparent;"
        "border-left-color:transparent;border-right-color:transparent;}"
        "QListView::item{padding: 5px %1px 5px 0px;}"
        "QListView::item:selected:active{background:#0090ff;color:white;}"
        "QListView::item:selected:!active{background:#0090ff;color:white;}"
        "QListView::item:hover{background:transparent;color:white;}").arg(rightRoom));
    setPanelScrollBars(view, false);
    view->setWordWrap(true);
    view->setTextElideMode(Qt::ElideNone);
    view->setResizeMode(QListView::Adjust);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSpacing(0);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 15, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
}

} // namespace

// ---------------------------------------------------------------------------
// Saved devices

void MyCommand::initIPsView()
{
    if (m_ipsView)
        return;
    m_ipsView = new QListView(pageWidget(4));
    m_ipsView->setObjectName(QStringLiteral("_ips_view"));
    m_ipsModel = new QStandardItemModel(this);
    m_ipsDelegate = new DevIPsItemDelegate(this);
    connect(m_ipsDelegate, &DevIPsItemDelegate::deleteItem, this, &MyCommand::deleteIPSlot);
    // A double click or Return connects to the device.
    connect(m_ipsView, &QListView::activated, this, &MyCommand::doubleClickedSlot);
    m_ipsView->setItemDelegate(m_ipsDelegate);
    m_ipsView->setModel(m_ipsModel);
    m_ipsView->setDragEnabled(true);
    m_ipsView->setAcceptDrops(false);
    m_ipsView->setDragDropMode(QAbstractItemView::DragOnly);
    m_ipsView->setMouseTracking(true);
    applyPanelListStyle(m_ipsView, pageWidget(4), DevIPsItemDelegate::kCloseRoom);

    for (const QString& entry : SavedDevices::readEntries(SavedDevices::storedList()))
        m_ipsModel->appendRow(new QStandardItem(entry));
    m_ipsView->update();
}

void MyCommand::onAddIp(QString entry)
{
    if (!m_ipsModel)
        return;
    // The name comes from the phone: the list keeps only entries that split
    // into their three fields again.
    const QString cleaned = SavedDevices::entryFromConnection(entry);
    if (cleaned.isEmpty()) {
        qDebug().noquote() << "saved devices: entry not kept:" << entry;
        return;
    }
    m_ipsModel->insertRow(0, new QStandardItem(cleaned));
    writeIps();
}

void MyCommand::deleteIPSlot(const QModelIndex& index)
{
    if (!m_ipsModel || !index.isValid() || index.model() != m_ipsModel)
        return;
    m_ipsModel->removeRow(index.row());
    writeIps();
}

void MyCommand::writeIps() const
{
    QStringList entries;
    for (int row = 0; row < m_ipsModel->rowCount(); ++row)
        entries.append(m_ipsModel->item(row)->text());
    SavedDevices::store(entries);
}

void MyCommand::doubleClickedSlot(const QModelIndex& index)
{
    if (index.isValid())
        emit connectDev(index.data(Qt::DisplayRole).toString());
}

// ---------------------------------------------------------------------------
// Call stack

void MyCommand::initCallStackView()
{
    if (m_callStackView)
        return;
    m_callStackView = new QListView(pageWidget(6));
    m_callStackView->setObjectName(QStringLiteral("_callstack_view"));
    m_callStackModel = new QStandardItemModel(this);
    m_callStackView->setModel(m_callStackModel);
    m_callStackView->setDragEnabled(false);
    applyPanelListStyle(m_callStackView, pageWidget(6));
    connect(m_callStackView, &QListView::activated, this, &MyCommand::OnCallStackViewdoubleClickedSlot);
}

void MyCommand::OnUpdateStackInfo(TValueComponent* root)
{
    if (root && root == m_stack)
        return;
    // The rows and the variable view leave the old tree before it goes.
    if (m_callStackModel)
        m_callStackModel->removeRows(0, m_callStackModel->rowCount());
    TValueComponent* old = m_stack;
    m_stack = root;
    if (!root || root->count() == 0) {
        // No frame to show: the variable view must let go of the old tree,
        // but no location is announced.
        if (old)
            emit updateVariableInfo(QString(), 0, nullptr, false);
        delete old;
        return;
    }

    // The word string in square brackets with a quoted .lua name: the row
    // shows only the name.
    static const QRegularExpression tag(QStringLiteral("(?:\\[string\\s+\")(\\S+\\.lua)(?:\"\\])"));
    static const QRegularExpression location(QStringLiteral("at\\s+line\\s+\\d+"));
    if (m_callStackModel) {
        for (int i = 0; i < root->count(); ++i) {
            TValueComponent* frame = root->child(i);
            if (!frame)
                continue;
            QString text = frame->name();
            const QRegularExpressionMatch match = tag.match(text);
            if (match.hasMatch())
                text.replace(match.captured(0), match.captured(1), Qt::CaseSensitive);
            if (text.size() <= kLinePieceChars)
                text = stackRowText(text);
            // The phone writes the frame's text; however long it is (a
            // function defined on a minified line), the row shows a piece
            // of it around the location.
            if (text.size() > kLinePieceChars) {
                LineSpan span;
                span.end = text.size();
                text = linePiece(text, span, qMax(0, text.indexOf(location)), nullptr, kNarrowPieceBefore);
            }
            // One row, whatever the frame's file name holds.
            auto* item = new QStandardItem(oneLineText(text));
            item->setData(qlonglong(reinterpret_cast<quintptr>(frame)), Qt::UserRole);
            m_callStackModel->appendRow(item);
        }
        m_callStackView->update();
    }
    NotifyUpdateVariableInfo(root->child(0), true);
    delete old;
}

QString MyCommand::stackRowText(const QString& frame)
{
    // The phone's debugger writes these two forms in English.
    static const QRegularExpression chunk(
        QStringLiteral("^main chunk at line (\\d+) \\(defined in (.*)\\)$"));
    static const QRegularExpression function(
        QStringLiteral("^(.*) at line (\\d+) \\(defined at (.*):(\\d+)\\)$"));
    QRegularExpressionMatch match = chunk.match(frame);
    if (match.hasMatch())
        return tr("main chunk at line %1 (defined in %2)").arg(match.captured(1), match.captured(2));
    match = function.match(frame);
    if (match.hasMatch()) {
        return tr("%1 at line %2 (defined at %3:%4)")
            .arg(stackFunctionName(match.captured(1)), match.captured(2), match.captured(3), match.captured(4));
    }
    return frame;
}

QString MyCommand::stackFunctionName(const QString& name)
{
    // How the interpreter knows the function ("global 'f'", "method 'm'",
    // "function <anonymous>"): the kind is a word of the interpreter's, the
    // name in quotes the script's own.
    if (name == QLatin1String("main chunk"))
        return tr("main chunk");
    if (name == QLatin1String("function <anonymous>"))
        return tr("anonymous function");
    static const QRegularExpression named(QStringLiteral("^([a-z ]+) ('.*')$"));
    const QRegularExpressionMatch match = named.match(name);
    if (!match.hasMatch())
        return name;
    static const struct {
        const char* kind;
        const char* text;
    } kinds[] = {
        {"global", QT_TR_NOOP("global %1")},
        {"local", QT_TR_NOOP("local %1")},
        {"method", QT_TR_NOOP("method %1")},
        {"field", QT_TR_NOOP("field %1")},
        {"upvalue", QT_TR_NOOP("upvalue %1")},
        {"function", QT_TR_NOOP("function %1")},
        {"constant", QT_TR_NOOP("constant %1")},
        {"metamethod", QT_TR_NOOP("metamethod %1")},
        {"for iterator", QT_TR_NOOP("for iterator %1")},
    };
    for (const auto& kind : kinds) {
        if (match.captured(1) == QLatin1String(kind.kind))
            return tr(kind.text).arg(match.captured(2));
    }
    return name;
}

void MyCommand::NotifyUpdateVariableInfo(TValueComponent* frame, bool atStop)
{
    if (!frame)
        return;
    static const QRegularExpression where(QStringLiteral(
        "at\\s+line\\s+(\\d+)\\s+\\(defined\\s+(?:at|in)\\s+(?:\\[(?:string|module)\\s+\")?(\\S+\\.lua)(?:\"\\])?"
        "(?::\\d+)?\\)"));
    const QRegularExpressionMatch match = where.match(frame->name());
    QString file;
    int line = 0;
    if (match.hasMatch()) {
        file = match.captured(2);
        line = match.captured(1).toInt();
        // The name comes from the phone and is taken below the project's
        // script folder: one that leads out of it names no file.
        const QString clean = QDir::cleanPath(file);
        if (QDir::isAbsolutePath(file) || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))) {
            file.clear();
            line = 0;
        }
    }
    emit updateVariableInfo(file, line, frame, atStop);
}

TValueComponent* MyCommand::heldFrame(qlonglong address) const
{
    if (!m_stack)
        return nullptr;
    for (int i = 0; i < m_stack->count(); ++i) {
        TValueComponent* frame = m_stack->child(i);
        if (frame && qlonglong(reinterpret_cast<quintptr>(frame)) == address)
            return frame;
    }
    return nullptr;
}

void MyCommand::OnCallStackViewdoubleClickedSlot(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (TValueComponent* frame = heldFrame(index.data(Qt::UserRole).toLongLong()))
        NotifyUpdateVariableInfo(frame, false);
}

void MyCommand::clearCallStackView()
{
    if (m_callStackModel)
        m_callStackModel->removeRows(0, m_callStackModel->rowCount());
}
