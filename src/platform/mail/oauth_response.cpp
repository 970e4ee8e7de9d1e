#include "platform/mail/oauth_response.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/textfile.h"

namespace velmora::mail {

namespace {

QJsonObject objectOf(const std::string& text, bool* ok) {
    QJsonParseError e{};
    QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(text), &e);
    *ok = e.error == QJsonParseError::NoError && d.isObject();
    return *ok ? d.object() : QJsonObject();
}

std::string textOf(const QJsonObject& o, const char* key) {
    QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().toStdString() : std::string();
}

// expires_in arrives as a number, from some servers as a text of digits.
int secondsOf(const QJsonObject& o, const char* key) {
    QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble()) {
        double d = v.toDouble();
        return d > 0 && d < 2147483647.0 ? static_cast<int>(d) : 0;
    }
    if (v.isString()) {
        bool ok = false;
        int n = v.toString().trimmed().toInt(&ok);
        return ok && n > 0 ? n : 0;
    }
    return 0;
}

}  // namespace

std::string JwtClaims(const std::string& token) {
    size_t a = token.find('.');
    if (a == std::string::npos) return {};
    size_t b = token.find('.', a + 1);
    if (b == std::string::npos) return {};
    QByteArray part = QByteArray::fromStdString(token.substr(a + 1, b - a - 1));
    auto decoded = QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    return decoded.decoded.toStdString();
}

bool OAuthResponseParser::Load(const std::string& responseText, bool microsoftAccount) {
    AccessToken.clear();
    RefreshToken.clear();
    UserEmail.clear();
    ExpiresIn = 0;
    bool ok = false;
    QJsonObject o = objectOf(responseText, &ok);
    if (!ok) return false;
    AccessToken = textOf(o, "access_token");
    RefreshToken = textOf(o, "refresh_token");
    ExpiresIn = secondsOf(o, "expires_in");
    bool claimsOk = false;
    QJsonObject claims = objectOf(JwtClaims(textOf(o, "id_token")), &claimsOk);
    if (claimsOk) {
        if (microsoftAccount) UserEmail = textOf(claims, "preferred_username");
        if (UserEmail.empty()) UserEmail = textOf(claims, "email");
    }
    return true;
}

bool OAuthResponseParser::SaveCache(const std::string& path, std::string& error) const {
    QJsonObject o;
    o.insert(QStringLiteral("access_token"), QString::fromStdString(AccessToken));
    o.insert(QStringLiteral("refresh_token"), QString::fromStdString(RefreshToken));
    o.insert(QStringLiteral("email"), QString::fromStdString(UserEmail));
    o.insert(QStringLiteral("expires_in"), ExpiresIn);
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(IssueTime.time_since_epoch()).count();
    o.insert(QStringLiteral("issued_at"),
             QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate));
    const std::string bytes = QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();

    if (!RewritePrivateFileAtomic(path, bytes)) {
        error = "Could not write the token cache " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool OAuthResponseParser::LoadCache(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = false;
    QJsonObject o = objectOf(text, &ok);
    if (!ok || !o.value(QStringLiteral("access_token")).isString()) return false;
    QDateTime issued = QDateTime::fromString(o.value(QStringLiteral("issued_at")).toString(), Qt::ISODate);
    if (!issued.isValid()) return false;
    AccessToken = textOf(o, "access_token");
    RefreshToken = textOf(o, "refresh_token");
    UserEmail = textOf(o, "email");
    ExpiresIn = secondsOf(o, "expires_in");
    IssueTime = std::chrono::system_clock::time_point(std::chrono::seconds(issued.toSecsSinceEpoch()));
    return true;
}

}  // namespace velmora::mail
