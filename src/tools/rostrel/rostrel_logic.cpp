#include "tools/rostrel/rostrel_logic.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora::rostrel {
namespace {

std::string describe(const std::exception& e) {
    if (auto* o = dynamic_cast<const odbc::OdbcError*>(&e)) return o->description();
    return e.what();
}

}  // namespace

int TimeoutSeconds(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) throw std::invalid_argument("Type mismatch: the time-out is empty");
    const std::string t = text.substr(b, text.find_last_not_of(" \t") - b + 1);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        throw std::invalid_argument("Type mismatch: the time-out \"" + t + "\" is not a number");
    double r = std::nearbyint(v);  // the default rounding mode sends halves to the even neighbour
    if (r < -32768 || r > 32767) throw std::out_of_range("Overflow: the time-out \"" + t + "\" is too large");
    return static_cast<int>(r);
}

std::string LookupStatement(const std::string& sqlText) { return sqlText + "?"; }

LookupResult RunLookup(odbc::Environment& env, const LookupInput& input,
                       const std::function<void(const std::string&)>& tell) {
    LookupResult result;
    // Connect stage.
    std::unique_ptr<odbc::Connection> connection;
    try {
        const int timeout = TimeoutSeconds(input.TimeoutText);
        connection = std::make_unique<odbc::Connection>(env);
        connection->open(input.ConnectText, timeout, timeout);
    } catch (const std::exception& e) {
        tell("Could not connect. " + describe(e));
        return result;
    }
    // Query stage.
    std::optional<odbc::Statement> statement;
    std::optional<odbc::ResultSet> rows;
    try {
        statement.emplace(connection->prepare(LookupStatement(input.SqlText)));
        rows.emplace(statement->open({input.BadgeText}));
    } catch (const std::exception& e) {
        tell("Could not set up the query. " + describe(e));
        return result;
    }
    // Reading stage.
    try {
        // The column as the data base knows it: a server that folds unquoted
        // names reports LAST_NAME as last_name.
        if (rows->columnIndex(input.LastNameFieldText) < 0)
            tell("Did not find the " + input.LastNameFieldText + "  column");
        if (rows->atEnd() || rows->rowCount() == 0) {
            result.LastName = NotFoundText;
            result.FirstName = NotFoundText;
        } else {
            auto last = rows->value(input.LastNameFieldText);
            if (!last) throw std::runtime_error("Invalid use of Null: " + input.LastNameFieldText + " holds no value");
            auto first = rows->value(input.FirstNameFieldText);
            if (!first) throw std::runtime_error("Invalid use of Null: " + input.FirstNameFieldText + " holds no value");
            result.LastName = *last;
            result.FirstName = *first;
        }
        result.Filled = true;
    } catch (const std::exception& e) {
        tell("Could not find the field. " + describe(e));
    }
    return result;
}

}  // namespace velmora::rostrel
