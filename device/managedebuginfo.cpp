#include "device/managedebuginfo.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QMetaObject>
#include <QMutexLocker>
#include <QRegExp>
#include <QThread>
#include <QTime>

ManageDebugInfo::ManageDebugInfo(QsciScintilla* editor, QObject* parent)
    : QObject(parent), m_editor(editor)
{
    if (!m_editor)
        return;
    m_editor->setColor(Qt::white);
    m_editor->setPaper(QColor("#1f2022"));
    m_editor->setMouseTracking(true);
    m_editor->setReadOnly(true);
    m_editor->setUtf8(true);
    // A log pane has nothing to undo; keeping an undo history makes every
    // append cost time in proportion to the text already there.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    // Room for a full pane up front, so the buffer is not regrown while
    // batches arrive.
    m_editor->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, 8UL * 1024 * 1024);
}

ManageDebugInfo::~ManageDebugInfo()
{
    delete m_editor.data();
}

QsciScintilla* ManageDebugInfo::getScintilla() const
{
    return m_editor.data();
}

QString ManageDebugInfo::formatLine(const QString& text)
{
    if (text.startsWith(QLatin1String("error:")))
        return tr("error message:") + text.mid(6);
    return QStringLiteral("[%1] ").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))) + text;
}

void ManageDebugInfo::inputString(const QString& text)
{
    // The time belongs to the moment of the call, not of the delivery.
    const QString line = formatLine(text) + QLatin1Char('\n');
    appendInGuiThread(line, true);
}

void ManageDebugInfo::inputStrings(QStringList lines, bool trim)
{
    appendInGuiThread(lines.join(QString()), trim);
}

void ManageDebugInfo::appendInGuiThread(const QString& text, bool trim)
{
    if (QThread::currentThread() != thread()) {
        // Posted events of one sending thread keep their order.
        QMetaObject::invokeMethod(this, [this, text, trim]() { appendInGuiThread(text, trim); },
                                  Qt::QueuedConnection);
        return;
    }
    if (!m_editor)
        return;
    QMutexLocker locker(&m_mutex);
    if (trim)
        trimIfFull();
    if (!text.isEmpty()) {
        // One append of the whole batch, straight to the engine.
        const QByteArray bytes = text.toUtf8();
        const bool readOnly = m_editor->isReadOnly();
        m_editor->setReadOnly(false);
        m_editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, (unsigned long)bytes.size(), bytes.constData());
        m_editor->setReadOnly(readOnly);
    }
    m_editor->ensureLineVisible(m_editor->lines() - 1);
}

void ManageDebugInfo::trimIfFull()
{
    if (m_editor->lines() <= kMaxLines)
        return;
    const bool readOnly = m_editor->isReadOnly();
    m_editor->setReadOnly(false);
    const long end = m_editor->positionFromLineIndex(kTrimLines, 0);
    m_editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 0L, end);
    m_editor->setReadOnly(readOnly);
}

void ManageDebugInfo::clear()
{
    if (!m_editor)
        return;
    QMutexLocker locker(&m_mutex);
    m_editor->clear();
}

bool ManageDebugInfo::isEmpty() const
{
    return !m_editor || m_editor->text().simplified().isEmpty();
}

LuaErrorReference ManageDebugInfo::parseErrorReference(const QString& lineText)
{
    LuaErrorReference ref;
    QRegExp withProject(QStringLiteral("\\[string\\s+\"(\\S+)->(\\S+\\.lua)\"\\]:(\\d+)"));
    if (withProject.indexIn(lineText) >= 0) {
        ref.valid = true;
        ref.projectFolder = withProject.cap(1);
        ref.file = withProject.cap(2);
        ref.line = withProject.cap(3).toInt();
        return ref;
    }
    QRegExp bare(QStringLiteral("\\[string\\s+\"(\\S+\\.lua)\"\\]:(\\d+)"));
    if (bare.indexIn(lineText) >= 0) {
        ref.valid = true;
        ref.file = bare.cap(1);
        ref.line = bare.cap(2).toInt();
    }
    return ref;
}
