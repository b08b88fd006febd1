// The main window's capture-tool slot: the capture window is made on first use
// and kept for the rest of the run.

#include "shell/mymainwindow.h"

#include "common/storefiles.h"
#include <QSettings>

#include "capture/codetestrunner.h"
#include "capture/mycatchscreen.h"
#include "capture/pictureedit.h"

void MyMainWindow::catchScreen()
{
    if (!m_pictureEdit) {
        // Made with no parent, so it opens as its own top-level window and takes the run action it
        // is handed.
        m_pictureEdit = new PictureEdit(m_runScriptAction, nullptr);
        m_pictureEdit->SetIsConnected(m_runState.linked());
        CheckedSettings settings;
        settings.beginGroup(QStringLiteral("GEOMETRY"));
        const QByteArray geometry = settings.value(QStringLiteral("PictureEdit")).toByteArray();
        settings.endGroup();
        // An empty value means no geometry was saved, so the window keeps its default placement.
        if (!geometry.isEmpty())
            m_pictureEdit->restoreGeometry(geometry);
    }
    // An open window is restored from the task bar and brought to the front rather than shown
    // again.
    if (m_pictureEdit->isVisible()) {
        if (m_pictureEdit->isMinimized())
            m_pictureEdit->showNormal();
        m_pictureEdit->raise();
        m_pictureEdit->activateWindow();
    } else {
        m_pictureEdit->show();
    }
}

void MyMainWindow::endCodeTest()
{
    // Before the first capture there is no window and nothing to cancel.
    if (m_pictureEdit && m_pictureEdit->colourPicker())
        m_pictureEdit->colourPicker()->codeTests()->cancel();
}
