// The bridge's comm log: two files in the program directory,
// VelmoraCommLog1.txt and VelmoraCommLog2.txt, written one line per text
// with the date and the time to the hundredth of a second. When the counted
// characters pass the switch threshold the other file is emptied and takes
// over, so the two alternate and the older content of the file reopened is
// lost.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace velmora {

inline constexpr const char* CommLogName1 = "VelmoraCommLog1.txt";
inline constexpr const char* CommLogName2 = "VelmoraCommLog2.txt";
inline constexpr long long CommLogSwitchCount = 50000000;

class BridgeCommLog {
public:
    // `switchAt`: the counted characters after which the files switch.
    explicit BridgeCommLog(std::filesystem::path directory, long long switchAt = CommLogSwitchCount);
    ~BridgeCommLog();
    BridgeCommLog(const BridgeCommLog&) = delete;
    BridgeCommLog& operator=(const BridgeCommLog&) = delete;

    // Opens the first log, emptying it. False with the reason when it
    // cannot be created.
    bool OpenFirst(std::string& error);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Writes one line: "m/d/yy HH:nn:ss.hh " and the text. Each line counts
    // its text's length and 15; the line that passes the threshold is the
    // last one of its file, then the other file is opened emptied and gets
    // "m/d/yy hh:mm:ss Opening log file " and its name. False (with the file
    // name and the reason) when that next file cannot be created; logging
    // then stops.
    bool Add(const std::string& text, std::string& failedFile, std::string& error);

    long long CharCount() const { return count_; }
    int Index() const { return index_; }  // 1 or 2; 0 before the first opening
    std::filesystem::path PathOf(int index) const;

private:
    bool openIndex(int index, std::string& error);
    void write(const std::string& line);

    std::filesystem::path dir_;
    long long switchAt_;
    std::FILE* file_ = nullptr;
    long long count_ = 0;
    int index_ = 0;
};

}  // namespace velmora
