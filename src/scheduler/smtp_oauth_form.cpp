/*
 * Shows a web sign-in and leaves the authorization code in the shared OauthWrapper; a sign-in that
 * fails or runs out of time closes the window without setting one. Form_Load chooses the route.
 * Without a listener, the embedded browser is watched for a code in its address or in the page
 * title. With one, the redirect comes back to a loopback listener, and the page opens in the
 * default or the embedded browser. Oauth has to be set before the window loads. Closing goes
 * through closeWindow, and delayed steps check that the window still exists.
 */
#include "scheduler/smtp_oauth_form.h"

#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/state.h"
#include "platform/host.h"
#include "platform/mail/browser_opener.h"
#include "platform/mail/loopback_listener.h"
#include "platform/qt/window_timer.h"
#include "scheduler/oauth_wrapper.h"
#include "scheduler/scheduler_box.h"

#if VELMORA_HAVE_WEBENGINE
#include <unistd.h>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "platform/mail/tls_trust.h"
#endif

namespace velmora {

// Not owned by the window: nothing here creates or deletes the wrapper, so it has to outlive the
// sign-in. While it is null, Form_Load just closes.
OauthWrapper* SmtpOauthForm::Oauth = nullptr;

namespace {

constexpr int px(int twips) { return twips / SmtpOauthFormTwipsPerPixel; }

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The first "&"-separated part of the query that begins with `key`, without
// the key; nothing when no part does (a value may be empty).
std::optional<std::string> findParameter(const std::string& text, const std::string& key) {
    // Text without a "?" is searched from its start, which lets the same function read a page
    // title.
    const size_t q = text.find('?');
    const std::string rest = q == std::string::npos ? text : text.substr(q + 1);
    size_t start = 0;
    while (true) {
        const size_t end = rest.find('&', start);
        const std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The key includes its "=" and must open the part, so "code=" does not match
        // "error_code=1". Case is ignored in the key only. From "/?state=x&code=4%2FA" the result
        // is "4%2FA", still percent-encoded.
        if (startsWithNoCase(part, key)) return part.substr(key.size());
        if (end == std::string::npos) return std::nullopt;
        start = end + 1;
    }
}

// Tells a parameter that is present but empty from one that is absent, which GetUrlParameter
// cannot.
bool hasParameter(const std::string& text, const std::string& key) { return findParameter(text, key).has_value(); }

#if VELMORA_HAVE_WEBENGINE
// The embedded browser in silent mode: no script dialogs.
class SilentPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// The browser engine keeps a certificate store of its own. A server whose
// authority it does not know is still trusted when its chain verifies
// against SSL_CERT_FILE or SSL_CERT_DIR, as every other connection of the
// program does; any other certificate fault stays fatal.
bool trustedThroughEnvironment(const QWebEngineCertificateError& e) {
    // Only an unknown authority gets a second look; an expired certificate or a wrong host name is
    // refused here at once.
    if (e.type() != QWebEngineCertificateError::CertificateAuthorityInvalid) return false;
    const mail::TlsTrust trust = mail::TlsTrustFromEnvironment();
    QList<QSslCertificate> authorities;
    if (!trust.caFile.empty()) authorities += QSslCertificate::fromPath(QString::fromStdString(trust.caFile));
    for (const QString& dir : QString::fromStdString(trust.caDir).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        authorities += QSslCertificate::fromPath(dir + QStringLiteral("/*"), QSsl::Pem,
                                                 QSslCertificate::PatternSyntax::Wildcard);
    if (authorities.isEmpty()) return false;
    // The static verify call takes its authorities from the default configuration, so that is
    // swapped for the check and put back before returning. The new list replaces the old one: only
    // authorities from the environment count here.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration withThem = saved;
    withThem.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(withThem);
    // The host name is checked along with the chain; an empty list of errors means both hold.
    const bool ok = QSslCertificate::verify(e.certificateChain(), e.url().host()).isEmpty();
    QSslConfiguration::setDefaultConfiguration(saved);
    return ok;
}
#endif

constexpr const char* kTextReply = "text/plain; charset=utf-8";
constexpr const char* kHtmlReply = "text/html; charset=utf8";

}  // namespace

SmtpOauthForm::SmtpOauthForm() {
    setWindowTitle(QStringLiteral("Web Login"));
    setFixedSize(px(7860), px(9480));
    // Despite its name this is a plain label. It carries the waiting and error texts, and its
    // geometry is the place the embedded view takes over.
    OauthBrowser = new QLabel(this);
    OauthBrowser->setGeometry(px(120), px(240), px(7575), px(9135));
    OauthBrowser->setTextFormat(Qt::PlainText);
    OauthBrowser->setWordWrap(true);
    OauthBrowser->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    OauthBrowser->setStyleSheet(QStringLiteral("QLabel { color: #1f497d; background: white; padding: 8px; }"));
    QFont f = OauthBrowser->font();
    f.setPixelSize(14);
    OauthBrowser->setFont(f);
    signInLimit_ = new qtwin::Timer(this);
    // The interval goes to 0, used here as off, before the callback runs, so the limit does not
    // strike again while the callback is busy. The window closes last.
    signInLimit_->OnTimer = [this] {
        signInLimit_->setInterval(0);
        if (onLimit_) onLimit_();
        closeWindow();
    };
}

SmtpOauthForm::~SmtpOauthForm() = default;

bool SmtpOauthForm::HasEmbeddedBrowser() {
#if VELMORA_HAVE_WEBENGINE
    return true;
#else
    return false;
#endif
}

bool SmtpOauthForm::navigate(const std::string& url) {
#if VELMORA_HAVE_WEBENGINE
    // The view is made on the first call and reused afterwards. It is a child of this window, so
    // Qt deletes it along with the window.
    auto* view = static_cast<QWebEngineView*>(web_);
    if (!view) {
        // The engine's sandbox cannot run for the super-user.
        if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        view = new QWebEngineView(this);
        auto* page = new SilentPage(view);
        view->setPage(page);
        view->setGeometry(OauthBrowser->geometry());
        OauthBrowser->hide();
        view->show();
        web_ = view;
        // The window is the context object of these connections, so Qt drops them when the window
        // is destroyed and no handler runs on a dead one.
        QObject::connect(view, &QWebEngineView::titleChanged, this,
                         [this](const QString& t) { OauthBrowser_TitleChange(t.toStdString()); });
        QObject::connect(view, &QWebEngineView::urlChanged, this, [this](const QUrl& u) {
            OauthBrowser_NavigateComplete2(u.toString(QUrl::FullyEncoded).toStdString());
        });
        QObject::connect(view, &QWebEngineView::loadFinished, this, [this, view](bool) {
            OauthBrowser_DocumentComplete(view->url().toString(QUrl::FullyEncoded).toStdString(),
                                          view->title().toStdString());
        });
        QObject::connect(page, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& e) {
            // The signal hands over a const reference, while accepting and rejecting change the
            // object; the copy shares the same pending decision.
            QWebEngineCertificateError decision = e;
            if (trustedThroughEnvironment(e))
                decision.acceptCertificate();
            else
                decision.rejectCertificate();
        });
    }
    view->load(QUrl(QString::fromStdString(url)));
    // True means that loading has begun, not that the page arrived.
    return true;
#else
    (void)url;
    return false;
#endif
}

void SmtpOauthForm::stopBrowser() {
#if VELMORA_HAVE_WEBENGINE
    if (web_) static_cast<QWebEngineView*>(web_)->stop();
#endif
}

bool SmtpOauthForm::isCurrent() const {
    // IsLoaded is asked first, so Instance is not touched when no window is loaded. The address
    // comparison keeps an old window from unloading its successor.
    return qtwin::IsLoaded<SmtpOauthForm>() && &qtwin::Instance<SmtpOauthForm>() == this;
}

// A repeated call, or one from a window that is no longer the loaded one, does nothing, so several
// endings may call it.
void SmtpOauthForm::closeWindow() {
    if (isCurrent()) qtwin::Unload<SmtpOauthForm>();
}

// From inside Form_Load the window cannot go at once (it is still being
// loaded): it goes as soon as events run, which is when its modal wait
// begins.
void SmtpOauthForm::closeSoon() {
    QPointer<SmtpOauthForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->closeWindow();
    });
}

// The sign-in would need the embedded browser: the window says so, and once
// it is up, so does a message; then it closes without a code.
void SmtpOauthForm::endWithoutEmbeddedBrowser() {
    OauthBrowser->setText(QString::fromUtf8(OauthNeedsDefaultBrowserText));
    // The box at the end runs events while it waits, and the time limit may close the window
    // meanwhile. The pointer turns null then, which is why it is tested again after the box.
    QPointer<SmtpOauthForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isCurrent()) return;
        SchedulerBox(OauthNeedsDefaultBrowserText);
        if (self) self->closeWindow();
    });
}

void SmtpOauthForm::Form_Load() {
    OauthWrapper* o = Oauth;
    if (!o) {
        closeSoon();
        return;
    }
    // The provider's own redirect needs the embedded browser.
    if (!o->UseHttpListener) {
        // Done before the address is built, since a listener sign-in leaves its loopback address
        // in RedirectUri.
        o->ResetLocalRedirectUri();
        if (!navigate(o->GetFullAuthUri())) endWithoutEmbeddedBrowser();
        return;
    }
    oHttpListener = std::make_unique<mail::LoopbackListener>();
    // Both handlers are in place before listening starts, so not even the first request can be
    // missed.
    oHttpListener->OnRequest = [this](mail::LoopbackListener& s, const std::string& url) {
        oHttpListener_OnRequest(s, url);
    };
    oHttpListener->OnError = [this](mail::LoopbackListener& s, const std::string& d) { oHttpListener_OnError(s, d); };
    // Port 0 lets the system pick a free port, and the loopback address admits connections from
    // this machine only.
    if (!oHttpListener->Create("127.0.0.1", 0) || !oHttpListener->StartListen()) {
        SchedulerBox(oHttpListener->GetLastError());
        closeSoon();
        return;
    }
    // The port is known only once the listener is up, and the sign-in address has to carry the
    // redirect, so this step stands between the two.
    o->RedirectUri = "http://127.0.0.1:" + std::to_string(oHttpListener->ListenPort());
    const std::string url = o->GetFullAuthUri();
    if (o->UseDefaultBrowser) {
        mail::CurrentBrowserOpener().OpenUrl(url);
        OauthBrowser->resize(OauthBrowser->width(), px(2200));
        // The page opens outside this window and no load event will come, so the handler is called
        // by hand to put up the waiting text.
        OauthBrowser_DocumentComplete("about:blank", "");
    } else if (!navigate(url)) {
        endWithoutEmbeddedBrowser();
    }
}

void SmtpOauthForm::Form_Unload() {
    signInLimit_->setInterval(0);
    if (oHttpListener) {
        // The listener may be the one whose event is running: it goes later.
        oHttpListener->Close();
        // The handlers capture this window, and the listener lives on until deleteLater is carried
        // out, so they are cleared here.
        oHttpListener->OnRequest = nullptr;
        oHttpListener->OnError = nullptr;
        // Giving up ownership keeps the unique_ptr from deleting the listener at once when the
        // window is destroyed.
        oHttpListener.release()->deleteLater();
    }
}

// Seconds become milliseconds: 90 gives 90000. Zero or less switches the limit off.
void SmtpOauthForm::LimitSignInTime(int seconds, std::function<void()> onLimit) {
    onLimit_ = std::move(onLimit);
    signInLimit_->setInterval(seconds > 0 ? seconds * 1000 : 0);
}

void SmtpOauthForm::SetHeightTwips(int twips) { setFixedSize(width(), px(twips)); }

void SmtpOauthForm::OauthBrowser_TitleChange(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void SmtpOauthForm::OauthBrowser_NavigateComplete2(const std::string& url) {
    OauthWrapper* o = Oauth;
    // Acts only when the code is expected in the redirect address; the listener and the page title
    // have their own handlers.
    if (!o || o->UseHttpListener || o->ParseAuthorizationCodeInHtml) return;
    const std::string code = GetUrlParameter(url, "code=");
    // The address changes many times during a sign-in; pages without a code are passed over and
    // the window stays open.
    if (code.empty()) return;
    o->AuthorizationCode = PercentDecode(code);
    closeWindow();
}

void SmtpOauthForm::OauthBrowser_DocumentComplete(const std::string&, const std::string& title) {
    OauthWrapper* o = Oauth;
    if (!o) return;
    // Comes before the other tests, because the default browser is used together with the
    // listener, and the next test would return without the waiting text.
    if (o->UseDefaultBrowser) {
        ShowWaitingPage();
        return;
    }
    if (o->UseHttpListener || !o->ParseAuthorizationCodeInHtml) return;
    if (!startsWithNoCase(title, "success ")) return;
    // The 8 characters of "success " are cut off and the rest is read like a query: "Success
    // code=abc&state=x" gives "abc".
    const std::string code = GetUrlParameter(trim(title.substr(8)), "code=");
    if (code.empty()) return;
    o->AuthorizationCode = PercentDecode(code);
    closeWindow();
}

void SmtpOauthForm::ShowWaitingPage() {
    setWindowTitle(QString::fromUtf8(OauthWaitingCaption));
    OauthBrowser->setText(QString::fromUtf8(OauthWaitingText));
}

// Ties a reply to this sign-in through its state. A reply without a state passes only if it
// carries no code. A reply with one must match the expected state exactly after decoding, and
// fails when none is expected.
bool SmtpOauthForm::statePasses(const std::string& url) const {
    const std::string expected = Oauth ? Oauth->State() : std::string();
    if (!hasParameter(url, "state=")) return GetUrlParameter(url, "code=").empty();  // an error may come without
    return !expected.empty() && PercentDecode(GetUrlParameter(url, "state=")) == expected;
}

void SmtpOauthForm::oHttpListener_OnRequest(mail::LoopbackListener& sender, const std::string& url) {
    OauthWrapper* o = Oauth;
    // Only "/" answers the sign-in; the browser's icon and the like do not.
    if (url.substr(0, url.find('?')) != "/") {
        sender.ReplyRequest("404", kTextReply, "Not found.");
        return;
    }
    const std::string code = GetUrlParameter(url, "code=");
    // A request with neither a code nor an error is turned down without closing the listener, so a
    // later proper reply can still finish the sign-in. The state mismatch below is handled the
    // same way.
    if (code.empty() && !hasParameter(url, "error=")) {
        sender.ReplyRequest("400", kTextReply, "The request carries no authorization code.");
        return;
    }
    if (!statePasses(url)) {
        sender.ReplyRequest("400", kTextReply, OauthStateMismatchText);
        return;
    }
    if (!code.empty()) {
        sender.ReplyRequest("200", kHtmlReply, OauthCompletedPage);
        stopBrowser();
        if (o) o->AuthorizationCode = PercentDecode(code);
        // The pause and the event run come before closing, because Form_Unload closes the listener
        // that still has to deliver the page.
        QThread::msleep(300);
        host::DoEvents(0);
        mail::CurrentBrowserOpener().SetCompletionTitle("Oauth is completed");
        closeWindow();
        return;
    }
    sender.ReplyRequest("200", kHtmlReply, OauthNoCodePage);
    // Closed before the box opens, so that no further request is handled while the message waits.
    sender.Close();
    QPointer<SmtpOauthForm> self(this);
    SchedulerBox("Error with request url " + PercentDecode(GetUrlParameter(url, "error=")));
    // The window may have gone while the box was open, so it is closed only if it still exists.
    if (self) closeWindow();
}

void SmtpOauthForm::oHttpListener_OnError(mail::LoopbackListener&, const std::string& description) {
    if (Oauth && !Oauth->AuthorizationCode.empty()) SchedulerBox(description);
    closeWindow();
}

// An absent parameter and an empty one both give an empty string; callers that need the difference
// ask hasParameter.
std::string SmtpOauthForm::GetUrlParameter(const std::string& text, const std::string& key) {
    return findParameter(text, key).value_or(std::string());
}

}  // namespace velmora
