// A throw-away PostgreSQL 15 server for a test: a new cluster in a temporary
// directory, owned by and run as the postgres user, listening on 127.0.0.1
// only, with trust authentication. Every wait is bounded; the destructor
// stops the server and removes the directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::vtest {

class PostgresServer {
public:
    PostgresServer() = default;
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // True when the server programs are installed (tests skip otherwise).
    static bool Available();
    // Creates the cluster and starts the server; false with error() when
    // anything failed (the log is in error()).
    bool start();
    void stop();
    // Stops the server and keeps its cluster, so resume() starts it again on
    // the same port with the same data: a server that is away for a while.
    bool pause();
    bool resume();
    bool running() const { return running_; }
    int port() const { return port_; }
    const std::string& error() const { return error_; }
    // DRIVER=PostgreSQL Unicode;Server=127.0.0.1;Port=P;Database=D;Uid=postgres;Pwd=PASSWORD
    std::string connectString(const std::string& database = "postgres", const std::string& password = "x") const;

private:
    std::filesystem::path dir_;
    int port_ = 0;
    bool running_ = false;
    std::string error_;
};

// Runs a program with an argument vector (no shell), waiting at most
// `timeoutSeconds`; output goes to `outputFile` when given. Returns the exit
// status, or -1 on a failure to start or a time-out (the child is killed).
int RunProgram(const std::vector<std::string>& argv, int timeoutSeconds, const std::string& outputFile = "");

}  // namespace velmora::vtest
