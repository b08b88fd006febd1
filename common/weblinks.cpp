/*
 * Builds the program's web addresses: each is read from a key of the "WEB" settings group, falling
 * back to a built-in https address. pageUrl picks the key by page and by whether the language is
 * 1, and serviceBaseUrl reads one key.
 */
#include "common/weblinks.h"

#include "common/storefiles.h"

namespace WebLinks {

namespace {

QString setting(const char* key, const char* fallback)
{
    CheckedSettings settings;
    settings.beginGroup(QStringLiteral("WEB"));
    QString value = settings.value(QLatin1String(key), QLatin1String(fallback)).toString().trimmed();
    // Every trailing slash goes, so a path appended after it has exactly one: "…org//" plus
    // "/login.html" reads "…org/login.html".
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

} // namespace

QUrl pageUrl(Page page, int language)
{
    const bool chinese = language == 1;
    switch (page) {
    case DevelopPlat:
        return chinese ? QUrl(setting("DeveloperSiteCn", "https://cn.developer.tavrin.example.org") + "/login.html")
                       : QUrl(setting("DeveloperSite", "https://developer.tavrin.example.org") + "/");
    case Assist:
        return chinese ? QUrl(setting("AssistPageCn", "https://notes.tavrin.example.org/tavrin-guide-cn"))
                       : QUrl(setting("AssistPage", "https://notes.tavrin.example.org/tavrin-guide-en"));
    case DownloadApp:
        return chinese ? QUrl(setting("DeveloperSiteCn", "https://cn.developer.tavrin.example.org") + "/userIndex.html")
                       : QUrl(setting("DeveloperSite", "https://developer.tavrin.example.org") + "/toolList.html");
    case UpdateDownload:  // where a newer version of this program is offered
        // The Chinese address is the same as for DownloadApp.
        return chinese ? QUrl(setting("DeveloperSiteCn", "https://cn.developer.tavrin.example.org") + "/userIndex.html")
                       : QUrl(setting("DeveloperSite", "https://developer.tavrin.example.org") + "/userIndex.html");
    }
    // Only a value outside the enum reaches here: an empty URL.
    return QUrl();
}

QString serviceBaseUrl()
{
    return setting("ServiceBase", "https://api.tavrin.example.org");
}

} // namespace WebLinks
