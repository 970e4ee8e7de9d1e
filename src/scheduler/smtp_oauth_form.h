// SmtpOauthForm, "Web Login": the window in which the user signs in at the
// mail provider so that the program receives an OAuth authorization code.
// The token sender shows it modally after filling the OAuth client; the
// window builds the sign-in address from the client, opens it in the
// system's default browser, receives the provider's redirect on its
// loopback listener, puts the code into the client and closes itself. An
// empty AuthorizationCode after it has closed means the sign-in failed or
// was given up.
//
// The redirect is taken only when it is a complete GET of "/" that brings
// back the state of the sign-in address; anything else is answered and the
// window keeps waiting.
//
// With "Use default browser" the window shows only the waiting text. The
// other ways sign in inside the window, in an embedded browser (Qt
// WebEngine), made when first needed; a build without it ends such a
// sign-in at once with a note saying so.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "platform/qt/window.h"

class QLabel;

namespace velmora {

namespace mail {
class LoopbackListener;
}
class OauthWrapper;

namespace qtwin {
class Timer;
}

inline constexpr const char* OauthCompletedPage =
    "<html><head><title>Oauth is completed</title></head><body>AuthorizationCode is returned, please close current "
    "window and return to the app.</body></html>";
inline constexpr const char* OauthNoCodePage = "Authorization code is not return, please close window and retry";
inline constexpr const char* OauthWaitingCaption = "Waiting for user authentication ...";
inline constexpr const char* OauthWaitingText =
    "Please sign in your account in web browser, after user authentication is completed, this window will be "
    "closed automatically.\n\nIf error occurred or browser was closed unexpectedly, you can close this window and "
    "retry!";
inline constexpr const char* OauthNeedsDefaultBrowserText =
    "Sign-in needs the default browser on this system; tick \"Use default browser\" in the e-mail settings.";
inline constexpr const char* OauthStateMismatchText = "State does not match.";

inline constexpr int SmtpOauthFormTwipsPerPixel = 15;

class SmtpOauthForm : public qtwin::Form<SmtpOauthForm> {
public:
    SmtpOauthForm();
    ~SmtpOauthForm() override;

    // The client whose sign-in the window serves; the token sender sets it
    // before it loads the window.
    static OauthWrapper* Oauth;

    void Form_Load();
    // Also the window's query-unload: the listener is closed.
    void Form_Unload();

    // Whether this build has the embedded browser.
    static bool HasEmbeddedBrowser();

    // The embedded browser's events.
    void OauthBrowser_TitleChange(const std::string& text);
    void OauthBrowser_NavigateComplete2(const std::string& url);
    void OauthBrowser_DocumentComplete(const std::string& url, const std::string& title);

    void oHttpListener_OnRequest(mail::LoopbackListener& sender, const std::string& url);
    void oHttpListener_OnError(mail::LoopbackListener& sender, const std::string& description);

    void ShowWaitingPage();

    // The value of the first "&"-separated part of the text's query (what
    // follows its first "?", or the whole text) that begins with `key`,
    // compared without regard to case; taken as it stands, undecoded. ""
    // when there is none.
    static std::string GetUrlParameter(const std::string& text, const std::string& key);

    // Closes the window without a code once `seconds` have passed; `onLimit`
    // runs just before. For a sign-in that nobody may be there to finish.
    void LimitSignInTime(int seconds, std::function<void()> onLimit);

    // Makes the window `twips` high (the sign-in in the default browser
    // needs only the waiting text).
    void SetHeightTwips(int twips);

    std::unique_ptr<mail::LoopbackListener> oHttpListener;
    // The page of text in the embedded browser's place: the waiting text, or
    // why the sign-in cannot run.
    QLabel* OauthBrowser;
    // The embedded browser once made (null until then, and in a build
    // without it).
    QWidget* EmbeddedBrowser() const { return web_; }

private:
    bool isCurrent() const;
    void closeWindow();
    void closeSoon();
    void endWithoutEmbeddedBrowser();
    bool statePasses(const std::string& url) const;
    // Shows the address in the embedded browser; false without one.
    bool navigate(const std::string& url);
    void stopBrowser();

    QWidget* web_ = nullptr;

    qtwin::Timer* signInLimit_;
    std::function<void()> onLimit_;
};

}  // namespace velmora
