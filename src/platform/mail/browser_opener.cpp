#include "platform/mail/browser_opener.h"

#include <cctype>

#include "platform/qt/outside_programs.h"

namespace velmora::mail {

namespace {

BrowserOpener* installed = nullptr;

bool webAddress(const std::string& url) {
    std::string scheme;
    for (char c : url.substr(0, url.find(':')))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (scheme == "http" || scheme == "https") && url.find("://") == scheme.size();
}

}  // namespace

bool DefaultBrowserOpener::OpenUrl(const std::string& url) {
    if (!webAddress(url)) return false;
    return OpenInDefaultBrowser(url);
}

BrowserOpener& CurrentBrowserOpener() {
    static DefaultBrowserOpener desktop;
    return installed ? *installed : desktop;
}

void SetBrowserOpener(BrowserOpener* opener) { installed = opener; }

}  // namespace velmora::mail
