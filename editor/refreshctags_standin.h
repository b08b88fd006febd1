#pragma once
// Stand-in until the tag-file work lands: rebuilding a project's tag file.
// It does nothing yet; callers run it on the global thread pool and never wait.

class ManageProject;

inline void RefreshCtagsFilee(ManageProject* project)
{
    (void)project;
}
