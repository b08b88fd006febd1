#pragma once
// Stand-in until the command panel lands: the reader of the API database.

class ManageSql
{
public:
    ManageSql() = default;
};
