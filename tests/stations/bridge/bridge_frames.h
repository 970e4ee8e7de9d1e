// The host controller's request frames as the tests send them.
#pragma once

#include <initializer_list>
#include <string>

namespace velmora::vtest::bridge {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// A request frame of the host controller with its checksum.
inline std::string Request(int msg, const std::string& data, int cmd = 0) {
    std::string f = Bytes({0x24, msg, cmd}) + data + Bytes({0x03});
    unsigned sum = 0;
    for (char c : f) sum += static_cast<unsigned char>(c);
    return f + Bytes({static_cast<int>((sum >> 8) & 0xFF), static_cast<int>(sum & 0xFF)});
}
inline std::string Poll(int msg) { return Request(msg, Bytes({0})); }

}  // namespace velmora::vtest::bridge
