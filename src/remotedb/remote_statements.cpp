#include "remotedb/remote_statements.h"

#include <memory>

#include "core/messages.h"
#include "platform/textfile.h"
#include "dbaccess/remote_access.h"
#include "platform/qt/hourglass.h"

namespace velmora {

namespace {

std::string trimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string TableOfWritePrefix(const std::string& writePrefix) {
    std::string t = Trim(writePrefix);
    for (auto blank = t.find(' '); blank != std::string::npos; blank = t.find(' ')) t = t.substr(blank + 1);
    return t;
}

void ExecuteRemoteSql(std::string& connectString, std::string& statement) {
    connectString = trimBlanks(connectString);
    if (connectString.size() < 10) return;
    if (statement.size() < 10) {
        ShowMessage("There is no SQL query defined.", 5);
        return;
    }
    qtwin::Hourglass busy;
    ClearRemoteError();
    std::unique_ptr<RemoteConnection> connection;
    try {
        connection = std::make_unique<RemoteConnection>(connectString);
    } catch (const odbc::OdbcError& e) {
        SetRemoteError(e);
    } catch (const std::exception& e) {
        SetRemoteError(e);
    }
    if (!connection) {
        busy.Release();
        ShowMessage("Error opening Remote data base. " + OpenFailureDetails(connectString), 2);
        return;
    }
    try {
        connection->Execute(statement);
    } catch (const odbc::OdbcError& e) {
        SetRemoteError(e);
    } catch (const std::exception& e) {
        SetRemoteError(e);
    }
    connection->Close();
    busy.Release();
    if (PendingRemoteError()) ShowMessage("Error querying Remote data base. " + QueryFailureDetails(statement), 30);
}

}  // namespace velmora
