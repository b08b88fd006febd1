#include "editor/sqlitetool.h"

SQLiteTool* SQLiteTool::GetInstance()
{
    static SQLiteTool store;
    return &store;
}
