#pragma once
// The project attribute dialog: the manifest's keys and values and the
// project's native libraries (name and entry function) in two tables.  The
// caller reads the edited maps back after Accepted and writes the manifest.

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <QVariant>

class QTableWidget;
class Ui_setProjectValue;

class setProjectValue : public QDialog
{
    Q_OBJECT
public:
    setProjectValue(QMap<QString, QVariant> map, QMap<QString, QVariant> clibMap, QStringList unused1,
                    QStringList unused2, QWidget* parent);
    ~setProjectValue() override;

    QMap<QString, QVariant> getVariantMap() const { return m_map; }
    QMap<QString, QVariant> getClibSettingMap() const { return m_clibMap; }

private slots:
    void removeItem();
    void addItem();
    void removeClibItem();
    void addClibItem();
    void saveDialog();

private:
    void initDialog();
    static void fillTable(QTableWidget* table, const QMap<QString, QVariant>& map, const QStringList& headers);
    static QMap<QString, QVariant> readTable(QTableWidget* table, const QMap<QString, QVariant>& original);

    Ui_setProjectValue* ui;
    QMap<QString, QVariant> m_map;
    QMap<QString, QVariant> m_clibMap;
};
