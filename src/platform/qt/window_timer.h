// A window timer: interval 0 means stopped; setting the interval, or
// enabling the timer, starts a full period afresh. It is enabled from the
// start, so setting an interval is enough to run it.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace velmora::qtwin {

class Timer : public QObject {
    Q_OBJECT

public:
    explicit Timer(QObject* parent = nullptr);

    // Runs on every period.
    std::function<void()> OnTimer;

    void setInterval(int ms);
    int interval() const { return interval_; }
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    bool running() const { return timer_.isActive(); }

private:
    void restart();
    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = true;
};

}  // namespace velmora::qtwin
