#pragma once
// Stand-in until the debugger's value tree lands: a node of the tree of
// values the debugger reports (a stack frame or table owns its children).

#include <QList>
#include <QString>

class TValueComponent
{
public:
    TValueComponent(const QString& name, const QString& value, TValueComponent* parent = nullptr)
        : m_name(name), m_value(value), m_parent(parent) {}
    virtual ~TValueComponent() { qDeleteAll(m_children); }

    QString name() const { return m_name; }
    QString value() const { return m_value; }
    TValueComponent* parent() const { return m_parent; }
    void add(TValueComponent* child) { child->m_parent = this; m_children.append(child); }
    int count() const { return m_children.size(); }
    TValueComponent* child(int index) const { return m_children.value(index); }
    int indexOf(const TValueComponent* child) const { return m_children.indexOf(const_cast<TValueComponent*>(child)); }

private:
    QString m_name;
    QString m_value;
    TValueComponent* m_parent;
    QList<TValueComponent*> m_children;
};
