#pragma once
// The look shared by the side panel's lists and trees.

class QAbstractScrollArea;

// Both scroll bars of a panel list or tree get the panel's border images;
// with trackMouse they follow the mouse too (the trees pass hovering on).
void setPanelScrollBars(QAbstractScrollArea* view, bool trackMouse);
