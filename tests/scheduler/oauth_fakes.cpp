/*
 * Runs a pretend mail provider as a Python child process and drives it from C++ through files in a
 * temporary directory. The OAuthFakeServer constructor makes the certificates, starts the script
 * and waits for its port. After that, control.json carries orders to the script, and numbered
 * request files carry back what it received. TestBrowser plays the user: OpenUrl starts a worker
 * thread that fetches the sign-in address with libcurl and ends at the program's listener. Its
 * answers may be read only after join(), because the worker fills them without a lock.
 */
#include "oauth_fakes.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/qt/window.h"
#include "scheduler/smtp_oauth_form.h"
#include "support/child_process.h"
#include "support/postgres_server.h"

namespace velmora::vtest {

namespace {

namespace fs = std::filesystem;

const char* const kScript = R"PY(
# A mail provider's OAuth side on 127.0.0.1 over HTTPS. Steered by
# control.json in the output directory; every request is recorded there as
# reqNNNN.json. The port is written to port.json. Ends on SIGTERM.
import base64, hashlib, json, os, signal, ssl, sys, threading, time, urllib.parse
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler

outdir, cert, key = sys.argv[1:4]
lock = threading.Lock()
count = [0]
issued = {}  # code -> PKCE challenge

def control():
    try:
        with open(os.path.join(outdir, "control.json")) as f:
            return json.load(f)
    except Exception:
        return {}

def record(rec):
    with lock:
        count[0] += 1
        path = os.path.join(outdir, "req%04d.json" % count[0])
    with open(path + ".tmp", "w") as f:
        json.dump(rec, f)
    os.rename(path + ".tmp", path)

def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()

def id_token(claims):
    return b64url(b'{"alg":"none","typ":"JWT"}') + "." + b64url(json.dumps(claims).encode()) + "."

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def reply(self, status, body, ctype="application/json", headers=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
    def rec(self, body):
        u = urllib.parse.urlsplit(self.path)
        record({"method": self.command, "path": u.path, "query": u.query,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": base64.b64encode(body).decode()})
    def do_GET(self):
        self.rec(b"")
        c = control()
        u = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(u.query)
        if u.path.endswith("/nativeclient") or u.path.endswith("/nativeclient/"):
            return self.reply(200, "<html><head><title>Signed in</title></head><body></body></html>", "text/html")
        if u.path.endswith("/approval"):
            # The page of an out-of-band sign-in: the code in its title.
            title = "Success code=" + urllib.parse.quote(q.get("code", [""])[0], safe="") + "&amp;scope=email"
            return self.reply(200, "<html><head><title>" + title + "</title></head><body>Copy this code</body></html>",
                              "text/html")
        if not (u.path.endswith("/auth") or u.path.endswith("/authorize")):
            return self.reply(404, "no such page", "text/plain")
        redirect = q.get("redirect_uri", [""])[0]
        state = q.get("state", [""])[0]
        code = c.get("code", "4/0Ab+c&d%e")
        issued[code] = q.get("code_challenge", [""])[0]
        mode = c.get("authorize", "code")
        # The program's listener is asked for "/"; the provider's own pages
        # take the query directly.
        sep = "/?" if redirect.startswith("http://127.0.0.1") else "?"
        if redirect == "urn:ietf:wg:oauth:2.0:oob":
            location = "/o/oauth2/approval?code=" + urllib.parse.quote(code, safe="")
        elif mode == "error":
            location = redirect + sep + "error=x"
        else:
            if mode == "wrongstate":
                state = "forged"
            location = (redirect + sep + "code=" + urllib.parse.quote(code, safe="") + "&scope=email&state=" +
                        urllib.parse.quote(state, safe=""))
        self.reply(302, "", "text/plain", [("Location", location)])
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.rec(body)
        c = control()
        path = urllib.parse.urlsplit(self.path).path
        if path.endswith("/token"):
            mode = c.get("token", "ok")
            if mode == "hang":
                time.sleep(120)
                return
            if mode == "400":
                return self.reply(400, '{"error":"invalid_grant","error_description":"Bad <b>code</b>"}')
            form = urllib.parse.parse_qs(body.decode(), keep_blank_values=True)
            grant = form.get("grant_type", [""])[0]
            if grant == "authorization_code":
                code = form.get("code", [""])[0]
                verifier = form.get("code_verifier", [""])[0]
                challenge = b64url(hashlib.sha256(verifier.encode()).digest())
                if code not in issued or issued[code] != challenge:
                    return self.reply(400, '{"error":"invalid_grant","error_description":"code or verifier"}')
                claims = {"sub": "1"} if mode == "noemail" else {"sub": "1", "email": c.get("email", "station@plant.test")}
                answer = {"access_token": c.get("access_token", "at-1"), "refresh_token": c.get("refresh_token", "rt-1"),
                          "expires_in": c.get("expires_in", 3599), "token_type": "Bearer", "id_token": id_token(claims)}
            elif grant == "refresh_token":
                answer = {"access_token": c.get("access_token", "at-2"), "token_type": "Bearer"}
                if mode != "norefresh":
                    answer["refresh_token"] = c.get("refresh_token", "rt-2")
                    answer["expires_in"] = c.get("expires_in", 3599)
            else:
                return self.reply(400, '{"error":"unsupported_grant_type"}')
            return self.reply(200, json.dumps(answer))
        if path == "/upload/gmail/v1/users/me/messages/send":
            return self.reply(200, '{"id":"m1","labelIds":["SENT"]}')
        if path == "/v1.0/me/sendMail":
            return self.reply(202, "", "text/plain")
        self.reply(404, "no such page", "text/plain")

class Server(ThreadingHTTPServer):
    daemon_threads = True

ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(cert, key)
httpd = Server(("127.0.0.1", 0), Handler)
httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True)
with open(os.path.join(outdir, "port.json.tmp"), "w") as f:
    json.dump({"port": httpd.server_address[1]}, f)
os.rename(os.path.join(outdir, "port.json.tmp"), os.path.join(outdir, "port.json"))
signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
httpd.serve_forever()
)PY";

// A file that cannot be opened gives "", the same as an empty one. Callers that parse the result
// as JSON then get an empty object.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// libcurl may call this many times for one body, hence the append. Returning anything but the byte
// count it passed in would abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// A transfer that fails leaves status at 0 and lastUrl untouched. An HTTP error such as 404 still
// counts as a completed transfer, so its status and body reach the caller.
TestBrowser::Answer fetch(const std::string& url, const std::string& caFile, bool follow, std::string* lastUrl) {
    TestBrowser::Answer a;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which matters because this runs on
    // TestBrowser's worker thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The server's certificate is signed by the test CA, which the system's store does not know;
    // without this the HTTPS handshake would fail.
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    // Early requests want the listener's own answer, while the sign-in must pass through the
    // provider's 302 to reach the listener.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &a.body);
    if (curl_easy_perform(easy) == CURLE_OK) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &a.status);
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        // The effective address belongs to the handle, so it is copied before the cleanup below
        // frees it.
        if (lastUrl && effective) *lastUrl = effective;
    }
    curl_easy_cleanup(easy);
    return a;
}

}  // namespace

std::string RedirectOf(const std::string& url, const std::string& caFile) {
    std::string body, location;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    // The body is collected only to keep it off standard output, where libcurl writes by default.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    char* to = nullptr;
    if (curl_easy_perform(easy) == CURLE_OK && curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &to) == CURLE_OK && to)
        location = to;
    curl_easy_cleanup(easy);
    return location;
}

// Header names are compared without regard to case, as HTTP defines them, and the first match
// wins. A missing header and one with an empty value both give "".
std::string FakeRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (QString::fromStdString(k).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return v;
    return {};
}

// Failures do not throw: they return early with error_ set and started_ still false, so a test
// must check started() before it uses base().
OAuthFakeServer::OAuthFakeServer() {
    const fs::path d = dir_.path();
    fs::create_directories(d / "out");
    const std::string ca = (d / "ca-cert.pem").string(), caKey = (d / "ca-key.pem").string();
    const std::string key = (d / "server-key.pem").string(), csr = (d / "server.csr").string();
    const std::string cert = (d / "server-cert.pem").string(), ext = (d / "server.ext").string();
    // Clients match the address they connect to against subjectAltName, so the IP must be listed
    // there. The unnamed stream closes at the end of the statement, which puts the text on disk
    // before openssl reads it.
    std::ofstream(ext) << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n";
    const std::string log = (d / "openssl.log").string();
    const std::string openssl = "/usr/bin/openssl";
    // Each step needs the files of the one before: the CA, then the server's key and request, then
    // the signed certificate. The && chain stops at the first failure. With -nodes the keys are
    // stored unencrypted, so neither openssl nor Python asks for a passphrase.
    bool ok = RunProgram({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-keyout", caKey, "-out", ca, "-days", "2", "-subj", "/CN=Velmora Test CA",
                          "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=keyCertSign,cRLSign"},
                         30, log) == 0 &&
              RunProgram({openssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                          "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"},
                         30, log) == 0 &&
              RunProgram({openssl, "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-out",
                          cert, "-days", "2", "-extfile", ext},
                         30, log) == 0;
    if (!ok) {
        error_ = "openssl could not make the test CA: " + readAll(log);
        return;
    }
    std::ofstream(d / "oauth_server.py") << kScript;
    pid_ = fork();
    if (pid_ == 0) {
        // The child's output goes to server.log, which is read back into error_ if the script ends
        // at start-up.
        int in = open("/dev/null", O_RDONLY), err = open((d / "server.log").c_str(), O_WRONLY | O_CREAT, 0600);
        dup2(in, 0);
        dup2(err, 1);
        dup2(err, 2);
        const std::string script = (d / "oauth_server.py").string(), out = (d / "out").string();
        // Python takes the script's path as sys.argv[0], so the script finds the output directory,
        // certificate and key in sys.argv[1:4], in this order.
        execl("/usr/bin/python3", "python3", script.c_str(), out.c_str(), cert.c_str(), key.c_str(), nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, which must not run twice.
        _exit(127);
    }
    // The script binds its socket before writing this file and renames it into place, so once it
    // exists the port is complete and already accepts connections.
    const fs::path portFile = d / "out" / "port.json";
    switch (WaitForChildFile(pid_, portFile)) {
    case ChildReady::Ready: break;
    case ChildReady::Ended:
        error_ = "the fake provider ended at start-up: " + readAll(d / "server.log");
        return;
    case ChildReady::TimedOut:
        error_ = "the fake provider did not start within 20 s";
        return;
    }
    // The script binds to port 0 and the system picks a free one, so the number is known only from
    // here. Unreadable JSON gives 0, which does not count as started.
    port_ = QJsonDocument::fromJson(QByteArray::fromStdString(readAll(portFile))).object()["port"].toInt();
    started_ = port_ > 0;
}

// A destructor's body runs before the members are destroyed, so the child is stopped while dir_
// still exists.
OAuthFakeServer::~OAuthFakeServer() { StopChild(pid_); }

std::string OAuthFakeServer::caFile() const { return (dir_.path() / "ca-cert.pem").string(); }

// Each call replaces all earlier settings: after {"token":"400"}, a call with {"code":"x"} puts
// token back to "ok". It takes effect from the next request.
void OAuthFakeServer::setControl(const QJsonObject& control) {
    const fs::path p = dir_.path() / "out" / "control.json";
    // Written aside and renamed, so the server sees either the old file or the new one.
    // Half-written JSON would fail to parse there and silently turn every setting back to its
    // default.
    std::ofstream(p.string() + ".tmp") << QJsonDocument(control).toJson().toStdString();
    fs::rename(p.string() + ".tmp", p);
}

// Reads the directory anew on each call, so the result is a snapshot of what has been recorded so
// far.
std::vector<FakeRequest> OAuthFakeServer::requests() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_.path() / "out"))
        if (e.path().extension() == ".json" && e.path().filename().string().rfind("req", 0) == 0)
            files.push_back(e.path());
    // Directory order is unspecified. The zero-padded numbers make text order equal arrival order,
    // req0002 before req0010, up to 9999 requests.
    std::sort(files.begin(), files.end());
    std::vector<FakeRequest> out;
    for (const auto& p : files) {
        QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(readAll(p))).object();
        FakeRequest r;
        r.method = o["method"].toString().toStdString();
        r.path = o["path"].toString().toStdString();
        r.query = o["query"].toString().toStdString();
        for (const auto& h : o["headers"].toArray())
            r.headers.emplace_back(h.toArray()[0].toString().toStdString(), h.toArray()[1].toString().toStdString());
        // The script encodes bodies in base64 because JSON strings cannot carry arbitrary bytes.
        r.body = QByteArray::fromBase64(o["body"].toString().toLatin1()).toStdString();
        out.push_back(std::move(r));
    }
    return out;
}

// Includes requests the server refused, since recording comes first. The size test guards the
// subtraction: a path shorter than six characters would wrap to a huge position and make compare
// throw.
std::vector<std::string> OAuthFakeServer::tokenBodies() const {
    std::vector<std::string> out;
    for (const auto& r : requests())
        if (r.method == "POST" && r.path.size() >= 6 && r.path.compare(r.path.size() - 6, 6, "/token") == 0)
            out.push_back(r.body);
    return out;
}

// libcurl's global set-up is done here, before OpenUrl can start a thread that uses it.
TestBrowser::TestBrowser(std::string caFile) : caFile_(std::move(caFile)) { curl_global_init(CURL_GLOBAL_DEFAULT); }

// Destroying a std::thread that is still joinable ends the program, and the worker uses this
// object's members until it finishes.
TestBrowser::~TestBrowser() { join(); }

// Does nothing when no thread was started or it was already joined, so repeated calls are
// harmless.
void TestBrowser::join() {
    if (thread_.joinable()) thread_.join();
}

// Returns while the fetches are still running, which leaves the calling thread free to go on to
// its wait. Set beforeSignIn and followSignIn before the call and leave them alone until join().
bool TestBrowser::OpenUrl(const std::string& url) {
    opened.push_back(url);
    // An earlier worker must end first: assigning over a joinable std::thread ends the program,
    // and both workers would write the same members.
    join();
    // What the window shows once its wait has begun.
    QTimer::singleShot(0, [this] {
        // Runs from the event loop after OpenUrl has returned, so this object must still exist
        // then. If the window is not loaded, caption and pageText keep their old values.
        if (!qtwin::IsLoaded<SmtpOauthForm>()) return;
        SmtpOauthForm& f = qtwin::Instance<SmtpOauthForm>();
        caption = f.windowTitle().toStdString();
        pageText = f.OauthBrowser->text().toStdString();
    });
    const std::string redirect =
        QUrlQuery(QUrl(QString::fromStdString(url)).query()).queryItemValue("redirect_uri", QUrl::FullyDecoded).toStdString();
    // url and redirect are captured by copy, because the caller's string may be gone while the
    // worker still runs.
    thread_ = std::thread([this, url, redirect] {
        // Sent one after another, each adding an answer even on failure (status 0), so answers
        // line up with requests. A second OpenUrl appends to the same list.
        for (const std::string& request : beforeSignIn)
            earlyAnswers.push_back(fetch(redirect + request, caFile_, false, nullptr));
        if (followSignIn) signIn = fetch(url, caFile_, true, &signInUrl);
    });
    return true;
}

}  // namespace velmora::vtest
