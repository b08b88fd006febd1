#pragma once
// Stand-in until the debugger's value tree lands: the model of the variable view.

#include <QStandardItemModel>

class VornVariableModel : public QStandardItemModel
{
    Q_OBJECT
public:
    explicit VornVariableModel(QObject* parent) : QStandardItemModel(parent) {}
};
