// The mouse pointer as the hourglass for the life of the object, restored on
// every path (and at once by Release, before a message box is shown). Without
// a widget application (a test of the logic alone) it does nothing.
#pragma once

namespace velmora::qtwin {

class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
    void Release();

private:
    bool set_ = false;
};

}  // namespace velmora::qtwin
