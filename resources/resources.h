#pragma once
// Registers every resource bundle compiled into tavrin_core.  The library is
// static, so the bundles must be pulled in explicitly by main and by tests.
void initTavrinResources();
