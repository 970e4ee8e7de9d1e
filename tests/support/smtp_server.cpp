/*
 * Runs a mail server as a Python child process and reads back what it received. The constructor
 * makes certificates, writes the embedded script to a temporary directory, starts it and waits for
 * the file with its port numbers. From then on the two sides share nothing but files in the "out"
 * subdirectory: the script writes one JSON file for each message and appends logins and client
 * lines to text files, and the accessors read these afresh on each call. File names, JSON keys and
 * the order of the script's arguments must therefore match on both sides.
 */
#include "support/smtp_server.h"

#include "support/child_process.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; runProgram() hands the test's environment on to
// its children through it.
extern char** environ;

namespace velmora::vtest {

namespace {

// The arguments are the output directory, user, password, certificate and key, in that order.
// ports.json and the message files are written under a .tmp name and then renamed, so a reader
// finds either no file or a complete one. The message counter belongs to the Handler class, not to
// one port, so msg0001, msg0002 and so on number the mail of all three SMTP ports in one sequence.
// The keys of `rec` are those that messages() looks up. Ports are drawn at random from 20000 to
// 32000 and drawn again when taken.
const char* const kScript = R"PY(
# A mail server for the tests, on 127.0.0.1 only: a plain port (login
# offered without TLS), a STARTTLS port that requires TLS and a login, and
# a port with TLS from the first byte that requires a login. Every message
# received is written as one JSON file into the output directory, with the
# defects the standard parser finds in it; every line a client sends is
# appended to commands.txt. A recipient whose local part begins with
# "refused" is refused with 550. The ports are written to ports.json once
# all three listen. Ends on SIGTERM.
import asyncio, base64, ctypes, email, email.policy, json, os, random, signal, ssl, sys, warnings
warnings.simplefilter("ignore")
# Ends with the test that started it, also when that one dies.
ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
if os.getppid() == 1:
    sys.exit(0)
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

outdir, user, password, cert, key = sys.argv[1:6]

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
          and auth_data.password == password.encode())
    return AuthResult(success=ok, handled=False, auth_data=auth_data.login.decode() if ok else None)

# Every line a client sends, as it came (message text included).
class LoggingSMTP(SMTP):
    def _client_connected_cb(self, reader, writer):
        super()._client_connected_cb(reader, writer)
        def logging(read):
            async def logged(*args):
                line = await read(*args)
                with open(os.path.join(outdir, "commands.txt"), "ab") as f:
                    f.write(line if line.endswith(b"\n") else line + b"\n")
                return line
            return logged
        reader.readuntil = logging(reader.readuntil)
        reader.readline = logging(reader.readline)

class Handler:
    count = 0
    def __init__(self, name):
        self.name = name
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refused"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"
    # XOAUTH2: the user with the password as the bearer token. Each accepted
    # login is appended to xoauth2-logins.txt.
    async def auth_XOAUTH2(self, server, args):
        if len(args) > 1:
            raw = base64.b64decode(args[1])
        else:
            raw = await server.challenge_auth("")
            if not isinstance(raw, bytes):
                return AuthResult(success=False)
        fields = dict(f.split("=", 1) for f in raw.decode(errors="replace").split("\x01") if "=" in f)
        ok = fields.get("user") == user and fields.get("auth") == "Bearer " + password
        if ok:
            with open(os.path.join(outdir, "xoauth2-logins.txt"), "a") as f:
                f.write(user + "\n")
        return AuthResult(success=ok, handled=False, auth_data=user if ok else None)
    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body, attachments, defects = "", [], []
        for part in msg.walk():
            defects += [type(d).__name__ for d in part.defects]
            for name, value in part.items():
                defects += [name + ": " + type(d).__name__ for d in getattr(value, "defects", ())]
        for part in msg.walk():
            if part.is_multipart():
                continue
            fn = part.get_filename()
            data = part.get_payload(decode=True) or b""
            if fn:
                attachments.append({"filename": fn, "content": base64.b64encode(data).decode()})
            elif not body:
                body = data.decode(part.get_content_charset() or "utf-8", "replace")
        rec = {
            "port": self.name, "mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
            "login": session.auth_data if isinstance(session.auth_data, str) else "",
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "headers": {k: str(v) for k, v in msg.items()},
            "body": body, "attachments": attachments, "defects": defects,
            "raw": base64.b64encode(raw).decode(),
        }
        path = os.path.join(outdir, "msg%04d.json" % Handler.count)
        with open(path + ".tmp", "w") as f:
            json.dump(rec, f)
        os.rename(path + ".tmp", path)
        return "250 OK message accepted"

# The settings hold the port as a 16-bit signed number: listen below 32768.
async def listen(factory, **kw):
    loop = asyncio.get_running_loop()
    for _ in range(200):
        try:
            return await loop.create_server(factory, host="127.0.0.1", port=random.randint(20000, 32000), **kw)
        except OSError:
            pass
    raise SystemExit("no free port")

# A POP3 server that knows the same user: the login some SMTP servers want
# first. Each accepted login is appended to pop-logins.txt.
async def pop3(reader, writer):
    name = None
    writer.write(b"+OK POP3 ready\r\n")
    while True:
        line = await reader.readline()
        if not line:
            break
        cmd, _, arg = line.decode(errors="replace").strip().partition(" ")
        cmd = cmd.upper()
        if cmd == "USER":
            name = arg
            writer.write(b"+OK\r\n")
        elif cmd == "PASS":
            if name == user and arg == password:
                with open(os.path.join(outdir, "pop-logins.txt"), "a") as f:
                    f.write(name + "\n")
                writer.write(b"+OK logged in\r\n")
            else:
                writer.write(b"-ERR invalid login\r\n")
        elif cmd in ("LIST", "UIDL"):
            writer.write(b"+OK 0 messages\r\n.\r\n")
        elif cmd in ("STAT",):
            writer.write(b"+OK 0 0\r\n")
        elif cmd in ("NOOP",):
            writer.write(b"+OK\r\n")
        elif cmd == "QUIT":
            writer.write(b"+OK bye\r\n")
            await writer.drain()
            break
        else:
            writer.write(b"-ERR unknown command\r\n")
        await writer.drain()
    writer.close()

async def main():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    loop = asyncio.get_running_loop()
    plain = await listen(
        lambda: LoggingSMTP(Handler("plain"), authenticator=authenticator, auth_require_tls=False))
    starttls = await listen(
        lambda: LoggingSMTP(Handler("starttls"), tls_context=ctx, require_starttls=True, auth_required=True,
                     authenticator=authenticator))
    implicit = await listen(
        lambda: LoggingSMTP(Handler("tls"), auth_required=True, auth_require_tls=False, authenticator=authenticator),
        ssl=ctx)
    pop = None
    for _ in range(200):
        try:
            pop = await asyncio.start_server(pop3, host="127.0.0.1", port=random.randint(20000, 32000))
            break
        except OSError:
            pass
    ports = {n: s.sockets[0].getsockname()[1] for n, s in
             (("plain", plain), ("starttls", starttls), ("tls", implicit), ("pop", pop))}
    path = os.path.join(outdir, "ports.json")
    with open(path + ".tmp", "w") as f:
        json.dump(ports, f)
    os.rename(path + ".tmp", path)
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    await stop.wait()

asyncio.run(main())
)PY";

namespace fs = std::filesystem;

// Runs a program with an argument vector; its exit status, or -1.
// Its diagnostics go to `errorLog` when one is given.
int runProgram(const std::vector<std::string>& args, pid_t* background = nullptr, const std::string& errorLog = "") {
    // The pointers refer to the strings in `args`, which outlive the spawn; the list must end with
    // a null pointer.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // With standard input at /dev/null a program that prompts gets end of file instead of waiting
    // for the terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // A server in the background holds no output of the test's, so a test
    // runner waiting for that output's end never waits for the server.
    if (background) posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // The log is appended to, so earlier diagnostics stay. A foreground program without a log
    // keeps the test's own error output.
    if (!errorLog.empty())
        posix_spawn_file_actions_addopen(&fa, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    else if (background)
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // posix_spawn does not search PATH, so the first argument has to be a path, as in the callers'
    // /usr/bin/openssl and /usr/bin/python3.
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    if (background) {
        *background = pid;
        // In the background 0 means only that the process was started. Whether it works has to be
        // found out otherwise, and the caller now has to stop and reap the pid.
        return 0;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // An exit status of 2 comes back as 2; a program ended by a signal has no exit status and
    // gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool makeCertificate(const fs::path& dir, const std::string& stem) {
    return runProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", (dir / (stem + "-key.pem")).string(),
                       "-out", (dir / (stem + "-cert.pem")).string(), "-days", "2", "-subj", "/CN=localhost",
                       "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"}) == 0;
}

// A key that is absent or holds no string gives an empty string, not an error.
std::string text(const QJsonValue& v) { return v.toString().toStdString(); }

}  // namespace

// Finds a header whatever its case, so "subject" finds "Subject". An absent header and an empty
// one both give an empty string. The script collects headers in a dictionary, so one that occurs
// twice in the same spelling, as Received may, is kept once with its last value; `raw` still has
// them all.
std::string ReceivedMail::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (QString::fromStdString(k).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return v;
    return {};
}

// Blocks until the server listens or a step has failed. Each failure leaves its reason in error_
// and returns before started_ is assigned, so a test should look at that state before it uses a
// port.
SmtpServer::SmtpServer(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
    const fs::path dir = dir_.path();
    // "out" is kept apart from the certificates and the script, so it holds just what the server
    // writes. It must exist before the script starts, which does not create it.
    fs::create_directories(dir / "out");
    // The server is given the "server" pair alone. "other" is a valid certificate that it does not
    // present, for the case where a client trusts the wrong one.
    if (!makeCertificate(dir, "server") || !makeCertificate(dir, "other")) {
        error_ = "openssl could not make the test certificates";
        return;
    }
    {
        // The inner block closes the stream, and so flushes the script to disk, before Python
        // opens it.
        std::ofstream script(dir / "smtp_server.py");
        script << kScript;
    }
    // aiosmtpd is importable from Debian's own interpreter only.
    if (runProgram({"/usr/bin/python3", (dir / "smtp_server.py").string(), (dir / "out").string(), user_, password_,
                    (dir / "server-cert.pem").string(), (dir / "server-key.pem").string()},
                   &pid_, (dir / "server.log").string()) != 0) {
        error_ = "/usr/bin/python3 could not be started";
        // runProgram() sets the pid only when the start succeeded, so "no child" is recorded here
        // for the destructor.
        pid_ = -1;
        return;
    }
    // The script writes this file after all its listeners are open, so its appearance means that
    // clients can connect.
    const fs::path ports = dir / "out" / "ports.json";
    switch (WaitForChildFile(pid_, ports)) {
    case ChildReady::Ready: break;
    case ChildReady::Ended:
        // A failed import ends the script before it writes its ports; Python's message is then in
        // server.log in the temporary directory.
        error_ = "the mail server ended at start-up (is python3-aiosmtpd installed?)";
        return;
    case ChildReady::TimedOut:
        error_ = "the mail server did not start within 20 s";
        return;
    }
    QFile f(QString::fromStdString(ports.string()));
    f.open(QIODevice::ReadOnly);
    QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    // toInt() gives 0 for a missing key or a file that did not parse, which the check for positive
    // ports below turns into an error.
    plainPort = o["plain"].toInt();
    startTlsPort = o["starttls"].toInt();
    tlsPort = o["tls"].toInt();
    popPort = o["pop"].toInt();
    started_ = plainPort > 0 && startTlsPort > 0 && tlsPort > 0 && popPort > 0;
    if (!started_) error_ = "the mail server gave no ports";
}

// The child is stopped in the destructor's body, before members such as dir_ are destroyed, so the
// server does not lose its directory while it is still writing.
SmtpServer::~SmtpServer() { StopChild(pid_); }

// One entry for each accepted login, holding the user name; refused logins leave no trace here.
std::vector<std::string> SmtpServer::popLogins() const { return lines("pop-logins.txt"); }
std::vector<std::string> SmtpServer::xoauth2Logins() const { return lines("xoauth2-logins.txt"); }
// The lines of all SMTP connections in the order they were read, message text included.
std::vector<std::string> SmtpServer::commands() const {
    // SMTP lines end in CR LF and getline removes just the LF: "QUIT\r\n" is read as "QUIT\r" and
    // becomes "QUIT".
    std::vector<std::string> out = lines("commands.txt");
    for (auto& l : out)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    return out;
}

// The script creates these files on the first entry, so a missing file gives an empty list,
// meaning that nothing has happened yet.
std::vector<std::string> SmtpServer::lines(const char* name) const {
    std::ifstream in(dir_.path() / "out" / name);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The certificate the server presents; a client has to trust it to get through the TLS handshake
// with verification on.
std::string SmtpServer::certFile() const { return (dir_.path() / "server-cert.pem").string(); }
// Trusting this one instead should make a verifying client refuse the server.
std::string SmtpServer::untrustedCertFile() const { return (dir_.path() / "other-cert.pem").string(); }

// Reads all messages since the server's start on every call; nothing is used up, so repeated calls
// return the earlier messages again.
std::vector<ReceivedMail> SmtpServer::messages() const {
    std::vector<fs::path> files;
    // The name test leaves out ports.json, and the extension test leaves out a message still being
    // written, since msg0001.json.tmp has the extension .tmp.
    for (const auto& e : fs::directory_iterator(dir_.path() / "out"))
        if (e.path().extension() == ".json" && e.path().filename().string().rfind("msg", 0) == 0)
            files.push_back(e.path());
    // A directory is listed in no fixed order. The number is padded to four digits, so sorting by
    // name gives the order of arrival up to message 9999.
    std::sort(files.begin(), files.end());
    std::vector<ReceivedMail> out;
    for (const auto& p : files) {
        QFile f(QString::fromStdString(p.string()));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        ReceivedMail m;
        // The script's name for the listener, "plain", "starttls" or "tls", not a port number.
        m.port = text(o["port"]);
        m.mailFrom = text(o["mail_from"]);
        for (const auto& r : o["rcpt_tos"].toArray()) m.rcptTos.push_back(text(r));
        // Empty when the client sent the message without logging in.
        m.login = text(o["login"]);
        m.tls = o["tls"].toBool();
        QJsonObject h = o["headers"].toObject();
        // QJsonObject goes through its keys in sorted order, so `headers` does not show the order
        // in the mail; use `raw` for that.
        for (auto it = h.begin(); it != h.end(); ++it) m.headers.emplace_back(it.key().toStdString(), text(it.value()));
        m.body = text(o["body"]);
        // Parts with a file name count as attachments. Their content travels as base64, because a
        // JSON string cannot carry arbitrary bytes, and is decoded here to the original ones.
        for (const auto& a : o["attachments"].toArray()) {
            QJsonObject ao = a.toObject();
            m.attachments.emplace_back(text(ao["filename"]),
                                       QByteArray::fromBase64(ao["content"].toString().toLatin1()).toStdString());
        }
        // The message as it was received, for checks that the parsed fields are too coarse for.
        m.raw = QByteArray::fromBase64(o["raw"].toString().toLatin1()).toStdString();
        for (const auto& d : o["defects"].toArray()) m.defects.push_back(text(d));
        out.push_back(std::move(m));
    }
    return out;
}

// `count` is the total since the server started, not the number still to come: with two messages
// there and one more expected, pass 3. More than `count` also satisfies it. Each round reads all
// the message files again, 20 ms apart.
bool SmtpServer::waitForMessages(size_t count, int ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (messages().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace velmora::vtest
