#pragma once
// Stand-in until the restore dialog lands: one backed-up file offered for restore.

#include <QList>
#include <QMetaType>
#include <QString>

struct RestoreRecord {
    QString time;      // backup time as locale text
    QString project;   // project folder name
    QString file;      // path below the project's src or ui folder
    bool ticked = true;
};
Q_DECLARE_METATYPE(RestoreRecord)
Q_DECLARE_METATYPE(QList<RestoreRecord>)

// Registers "RestoreRecord" and QList<RestoreRecord>; safe to call more than once.
void registerRestoreRecord();
