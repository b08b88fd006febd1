#include "device/tvaluecomponent.h"

#include <QCoreApplication>
#include <QSet>
#include <memory>

#include <lua.hpp>

TValueComponent::TValueComponent(const QString& name, const QString& value, TValueComponent* parent)
    : m_name(name), m_value(value), m_parent(parent)
{
}

TValueComponent::~TValueComponent() = default;

void TValueComponent::add(TValueComponent* child)
{
    Q_UNUSED(child);
}

void TValueComponent::remove(TValueComponent* child)
{
    Q_UNUSED(child);
}

int TValueComponent::count() const
{
    return 0;
}

TValueComponent* TValueComponent::child(int i) const
{
    Q_UNUSED(i);
    return nullptr;
}

int TValueComponent::indexOf(const TValueComponent* child) const
{
    Q_UNUSED(child);
    return -1;
}

TValueComposite::TValueComposite(const QString& name, const QString& value, TValueComponent* parent)
    : TValueComponent(name, value, parent)
{
}

TValueComposite::~TValueComposite()
{
    for (TValueComponent* c : qAsConst(m_children))
        delete c;
}

void TValueComposite::add(TValueComponent* child)
{
    m_children.append(child);
}

void TValueComposite::remove(TValueComponent* child)
{
    const int i = m_children.indexOf(child);
    if (i < 0)
        return;
    m_children.removeAt(i);
    delete child;
}

int TValueComposite::count() const
{
    return m_children.size();
}

TValueComponent* TValueComposite::child(int i) const
{
    return (i >= 0 && i < m_children.size()) ? m_children.at(i) : nullptr;
}

int TValueComposite::indexOf(const TValueComponent* child) const
{
    return m_children.indexOf(const_cast<TValueComponent*>(child));
}

void TValueComposite::visit()
{
    for (TValueComponent* c : qAsConst(m_children))
        c->visit();
}

TValueLeaf::TValueLeaf(const QString& name, const QString& value, TValueComponent* parent)
    : TValueComponent(name, value, parent)
{
}

// ---------------------------------------------------------------------------
// Conversion.  Everything that may run Lua code (metamethods, the debug
// script's serializeValue, tostring) runs in protected mode; the rest only
// reads raw tables.  The tree under construction is owned by unique_ptrs, so
// an error that still unwinds (out of memory) frees it.

namespace {

int serializeThunk(lua_State* L)
{
    if (lua_getglobal(L, "ide") != LUA_TTABLE || lua_getfield(L, -1, "serializeValue") != LUA_TFUNCTION)
        return 0;
    lua_pushvalue(L, -2);
    lua_pushvalue(L, 1);
    lua_call(L, 2, 1);
    return 1;
}

int tostringThunk(lua_State* L)
{
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// Calls thunk(value at index) in protected mode; false when it raised.
bool protectedText(lua_State* L, lua_CFunction thunk, int index, QString* text)
{
    index = lua_absindex(L, index);
    const int top = lua_gettop(L);
    lua_pushcfunction(L, thunk);
    lua_pushvalue(L, index);
    const bool ok = lua_pcall(L, 1, 1, 0) == LUA_OK;
    *text = ok ? luaTextAt(L, -1) : QString();
    lua_settop(L, top);
    return ok;
}

// Room the conversion of one level needs on the Lua stack: key, value and a
// protected call with its argument and result.
constexpr int kSlotsPerLevel = 8;

class TreeBuilder
{
public:
    explicit TreeBuilder(lua_State* L) : L(L) {}

    // Converts the value on the top of the stack; the stack stays as it is.
    std::unique_ptr<TValueComponent> build(const QString& name, TValueComponent* parent, int depth)
    {
        const int top = lua_gettop(L);
        QString text;
        if (!lua_checkstack(L, kSlotsPerLevel))
            return std::make_unique<TValueLeaf>(name, text, parent);
        protectedText(L, serializeThunk, top, &text);
        if (lua_type(L, top) != LUA_TTABLE)
            return std::make_unique<TValueLeaf>(name, text, parent);

        const void* table = lua_topointer(L, top);
        if (m_path.contains(table))
            return std::make_unique<TValueLeaf>(
                name, text + QCoreApplication::translate("QObject", " (contains itself)"), parent);
        if (depth >= kValueTreeMaxDepth)
            return std::make_unique<TValueLeaf>(name, text + QStringLiteral(" {...}"), parent);

        auto node = std::make_unique<TValueComposite>(name, text, parent);
        m_path.insert(table);
        lua_pushnil(L);
        while (lua_next(L, top) != 0) {
            QString key;
            if (protectedText(L, tostringThunk, -2, &key))
                node->add(build(key, node.get(), depth + 1).release());
            lua_pop(L, 1);
        }
        m_path.remove(table);
        lua_settop(L, top);
        return node;
    }

private:
    lua_State* L;
    // Tables being converted on the way from the root to the current value.
    QSet<const void*> m_path;
};

} // namespace

QString luaTextAt(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return QString();
    lua_pushvalue(L, index);  // lua_tolstring turns a number into a string in place
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    const QString result = QString::fromUtf8(text, int(length));
    lua_pop(L, 1);
    return result;
}

TValueComponent* CreateTValueTree(lua_State* L, const char* name, TValueComponent* parent)
{
    TreeBuilder builder(L);
    return builder.build(name ? QString::fromUtf8(name) : QString(), parent, 0).release();
}

TValueComponent* CreateStackTree(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    const int top = lua_gettop(L);
    auto root = std::make_unique<TValueComposite>(QString(), QString(), nullptr);
    if (!lua_checkstack(L, kSlotsPerLevel))
        return root.release();
    TreeBuilder builder(L);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -1) == LUA_TTABLE) {
            const int frame = lua_gettop(L);
            lua_pushliteral(L, "func");
            lua_rawget(L, frame);
            const QString text = luaTextAt(L, -1);
            lua_pop(L, 1);
            lua_pushliteral(L, "values");
            lua_rawget(L, frame);
            root->add(builder.build(text, root.get(), 0).release());
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return root.release();
}
