// Splitting one fuzz input into the values a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::fuzz {

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    // One byte as a small number (0 when the input is used up).
    int byte() {
        if (rest_.empty()) return 0;
        const int b = static_cast<unsigned char>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    // The text up to the next NUL (or the rest).
    std::string_view text() {
        const std::size_t end = rest_.find('\0');
        std::string_view t = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return t;
    }
    std::string_view rest() const { return rest_; }
    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

}  // namespace velmora::fuzz
