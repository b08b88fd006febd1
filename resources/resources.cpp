/*
 * Registers the eight compiled resource bundles with Qt through the single public call
 * initTavrinResources.
 */
#include "resources/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initBundles()
{
    // A name with no compiled bundle behind it fails at link time.
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(tavrin_images);
    Q_INIT_RESOURCE(projects);
    Q_INIT_RESOURCE(mainwindow);
    Q_INIT_RESOURCE(waitgif);
    Q_INIT_RESOURCE(editor);
    Q_INIT_RESOURCE(capturegif);
    Q_INIT_RESOURCE(commands);
}

void initTavrinResources()
{
    initBundles();
}
