#pragma once
// Web addresses the program opens or talks to.  Each is a setting in the group
// "WEB" with an https default, so an installation (or a test) can point them
// elsewhere.

#include <QString>
#include <QUrl>

namespace WebLinks {

enum Page { DevelopPlat, Assist, DownloadApp, UpdateDownload };

// The page of the help and release menus for the UI language (1 Chinese,
// any other value the international pages).
QUrl pageUrl(Page page, int language);

// Base address of the update and feedback exchanges (no trailing "/").
QString serviceBaseUrl();

} // namespace WebLinks
