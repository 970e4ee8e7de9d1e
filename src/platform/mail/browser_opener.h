// Opens the OAuth sign-in page in the user's default browser. The sign-in
// window reaches the browser only through this interface, so a test hands
// in a "browser" of its own.
#pragma once

#include <string>

namespace velmora::mail {

class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    // Opens the address; false when no browser could be started.
    virtual bool OpenUrl(const std::string& url) = 0;
    // The title of the page that ends the sign-in; nothing depends on it.
    virtual void SetCompletionTitle(const std::string& title) { completionTitle_ = title; }
    const std::string& CompletionTitle() const { return completionTitle_; }

private:
    std::string completionTitle_;
};

// The desktop's default browser, through the program's outside launcher.
// Only http and https addresses are opened.
class DefaultBrowserOpener : public BrowserOpener {
public:
    bool OpenUrl(const std::string& url) override;
};

// The opener in force: the default browser unless one was set.
BrowserOpener& CurrentBrowserOpener();
// Puts an opener in place (not owned); nullptr goes back to the default one.
void SetBrowserOpener(BrowserOpener* opener);

}  // namespace velmora::mail
