#pragma once
// One of the program's translations (a .qm file in the program's folder,
// such as "tavrin_cn.qm") on the whole application while a test row runs:
// installed when made, taken away when destroyed or at release(), whichever
// comes first.  An empty name installs nothing: the source texts stay.
//
//     RowLanguage language(translation);
//     QVERIFY(language.loaded());
//     Dialog dialog(nullptr);
//     language.release();  // only the construction speaks the row's language

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include "common/seams.h"

class RowLanguage
{
public:
    explicit RowLanguage(const QString& file)
    {
        if (file.isEmpty())
            return;
        m_installed = m_translator.load(Seams::programDir() + QLatin1Char('/') + file)
                      && QCoreApplication::installTranslator(&m_translator);
        m_loaded = m_installed;
    }
    ~RowLanguage() { release(); }
    RowLanguage(const RowLanguage&) = delete;
    RowLanguage& operator=(const RowLanguage&) = delete;

    // The file asked for was loaded and installed (true when none was asked
    // for); a test checks it before anything it runs in that language.
    bool loaded() const { return m_loaded; }

    // The source texts from here on; the rest of the row runs without the
    // translation.
    void release()
    {
        if (m_installed)
            QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }

private:
    QTranslator m_translator;
    bool m_installed = false;
    bool m_loaded = true;
};
