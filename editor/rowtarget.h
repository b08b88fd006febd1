#pragma once
// Where a row of a result pane leads: the file it was found in and its line.
// The row's text shows the file's name on one row, escaped; what opens the
// file is this, never the text read back.

#include <QMetaType>
#include <QString>
#include <QVector>

struct RowTarget {
    QString file;   // empty: the row leads nowhere (it only says something)
    int line = -1;  // counted from 0

    bool leadsSomewhere() const { return !file.isEmpty(); }
};

Q_DECLARE_METATYPE(RowTarget)
Q_DECLARE_METATYPE(QVector<RowTarget>)
