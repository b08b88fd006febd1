#pragma once
// The debugger's tree of named values: the call stack of a stopped script
// (root → frames → variables → table entries).  A composite is a Lua table,
// a stack frame or the stack root and owns its children; a leaf is any other
// value.  Trees are built in the debugger's Lua state (CreateTValueTree) on
// its worker thread and handed whole to the GUI thread.

#include <QList>
#include <QString>

struct lua_State;

class TValueComponent
{
public:
    // Only records the parent; the caller adds the node to it.
    TValueComponent(const QString& name, const QString& value, TValueComponent* parent);
    virtual ~TValueComponent();
    TValueComponent(const TValueComponent&) = delete;
    TValueComponent& operator=(const TValueComponent&) = delete;

    virtual void add(TValueComponent* child);
    virtual void remove(TValueComponent* child);
    virtual int count() const;
    virtual TValueComponent* child(int i) const;
    virtual int indexOf(const TValueComponent* child) const;
    virtual void visit() = 0;

    // The table key or the frame text (empty at a root).
    QString name() const { return m_name; }
    // The display text of the value.
    QString value() const { return m_value; }
    TValueComponent* parent() const { return m_parent; }

protected:
    QString m_name;
    QString m_value;
    TValueComponent* m_parent;
};

class TValueComposite : public TValueComponent
{
public:
    TValueComposite(const QString& name, const QString& value, TValueComponent* parent);
    ~TValueComposite() override;

    void add(TValueComponent* child) override;
    // Deletes the child with its subtree; ignores a node that is no child.
    void remove(TValueComponent* child) override;
    int count() const override;
    TValueComponent* child(int i) const override;
    int indexOf(const TValueComponent* child) const override;
    void visit() override;

private:
    QList<TValueComponent*> m_children;
};

class TValueLeaf : public TValueComponent
{
public:
    TValueLeaf(const QString& name, const QString& value, TValueComponent* parent);
    void visit() override {}
};

// Converts the value on the top of the Lua stack into a new node called name
// (null: empty) below parent, which the caller adds it to.  The value stays
// on the stack and the stack is as it was.  Value texts come from the
// method ide:serializeValue, key texts from tostring; a table that contains
// itself further up the same path, and tables nested deeper than
// kValueTreeMaxDepth, become leaves.
TValueComponent* CreateTValueTree(lua_State* L, const char* name, TValueComponent* parent);

// Builds the stack tree from the stack table at index (each table entry a
// frame with "func" and "values"); the caller owns the root.
TValueComponent* CreateStackTree(lua_State* L, int index);

constexpr int kValueTreeMaxDepth = 100;

// The string form of the string or number at index, decoded from UTF-8;
// empty for any other value.  The stack stays as it is.
QString luaTextAt(lua_State* L, int index);
