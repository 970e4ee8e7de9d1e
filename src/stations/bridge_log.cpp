/*
 * Appends time-stamped lines to one of two files and swaps to the other once the running count
 * passes the threshold. OpenFirst resets the count and starts with file 1; Add then does the
 * writing, counting and swapping through openIndex. A null file_ is the closed state, in which Add
 * drops the text and still returns true.
 */
#include "stations/bridge_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

struct Stamp {
    std::tm tm{};
    int hundredths = 0;
};

Stamp now() {
    const auto tp = host::Now();
    const std::time_t t = std::chrono::system_clock::to_time_t(tp);
    Stamp s;
    localtime_r(&t, &s.tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000;
    // The remainder is negative for a clock before 1970, so it is shifted into 0 to 999.
    if (ms < 0) ms += 1000;
    s.hundredths = static_cast<int>((ms + 5) / 10) % 100;
    return s;
}

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// "m/d/yy"
std::string dateText(const std::tm& tm) {
    return std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday) + "/" + two(tm.tm_year % 100);
}

std::string timeText(const std::tm& tm) { return two(tm.tm_hour) + ":" + two(tm.tm_min) + ":" + two(tm.tm_sec); }

}  // namespace

BridgeCommLog::BridgeCommLog(std::filesystem::path directory, long long switchAt)
    : dir_(std::move(directory)), switchAt_(switchAt) {}

BridgeCommLog::~BridgeCommLog() { Close(); }

std::filesystem::path BridgeCommLog::PathOf(int index) const {
    return FindFileNoCase(dir_, index == 2 ? CommLogName2 : CommLogName1);
}

// Closes the current file first, so a failed open leaves no log open and index_ at its previous
// value.
bool BridgeCommLog::openIndex(int index, std::string& error) {
    Close();
    std::FILE* f = std::fopen(PathOf(index).c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    file_ = f;
    index_ = index;
    return true;
}

bool BridgeCommLog::OpenFirst(std::string& error) {
    count_ = 0;
    index_ = 0;
    return openIndex(1, error);
}

void BridgeCommLog::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

// Needs an open file. The flush after each line hands it to the system at once, so little is lost
// if the program ends abruptly.
void BridgeCommLog::write(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

bool BridgeCommLog::Add(const std::string& text, std::string& failedFile, std::string& error) {
    if (!file_) return true;
    const Stamp s = now();
    write(dateText(s.tm) + " " + timeText(s.tm) + "." + two(s.hundredths) + " " + text + "\r\n");
    count_ += static_cast<long long>(Utf16Length(text)) + 15;
    // A count equal to the threshold still stays in this file.
    if (count_ <= switchAt_) return true;
    Close();
    count_ = 0;
    const int next = index_ != 1 ? 1 : 2;
    if (!openIndex(next, error)) {
        failedFile = next == 2 ? CommLogName2 : CommLogName1;
        return false;
    }
    // Reuses the time stamp of the line that caused the switch, and is not added to count_.
    write(dateText(s.tm) + " " + timeText(s.tm) + " Opening log file " + (next == 2 ? CommLogName2 : CommLogName1) +
          "\r\n");
    return true;
}

}  // namespace velmora
