#include "controls/hook_table.h"

#include <QEvent>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "controls/control_services.h"
#include "platform/host.h"

namespace velmora::controls {

namespace {
const char* kOverflowText =
    "Message table overflow. Either increase the value of Const MSG_ENTRIES or use ALL_MESSAGES instead of "
    "specific message values";
}  // namespace

bool MessageFilter::Offers(int message) const {
    if (count == ALL_MESSAGES) return true;
    if (message == 0) return false;
    for (int i = 0; i < count && i < MSG_ENTRIES; ++i)
        if (entries[static_cast<std::size_t>(i)] == message) return true;
    return false;
}

// --- the chain of records on one window ---------------------------------------

class ChainFilter;

// Every subclassed window has one chain: its records, oldest first.
class HookChain {
public:
    static HookChain* find(QObject* window) {
        auto it = chains().find(window);
        return it == chains().end() ? nullptr : it->second;
    }
    static HookChain* obtain(QObject* window);
    static std::unordered_set<QObject*>& routed() {
        // Never destroyed: widgets may still end after static destruction began.
        static auto* set = new std::unordered_set<QObject*>;
        return *set;
    }

    bool deliver(QEvent* event, const std::function<bool()>& base) {
        // A snapshot: records added during the message do not see it, and a
        // record freed meanwhile is skipped.
        std::vector<QPointer<SubclassRecord>> snapshot = records;
        std::function<bool(int)> call = [&](int i) -> bool {
            while (i >= 0 && !snapshot[static_cast<std::size_t>(i)]) --i;
            if (i < 0) return base();
            SubclassRecord* r = snapshot[static_cast<std::size_t>(i)];
            return r->Process(event, [&, i] { return call(i - 1); });
        };
        return call(static_cast<int>(snapshot.size()) - 1);
    }

    bool anyAfter(int message) const {
        return std::any_of(records.begin(), records.end(), [&](const QPointer<SubclassRecord>& r) {
            return r && r->release == ReleaseState::None && r->after.Offers(message);
        });
    }

    void remove(SubclassRecord* record);
    void windowDestroyed();
    void drop();

    QObject* key = nullptr;
    std::vector<QPointer<SubclassRecord>> records;
    ChainFilter* filter = nullptr;
    QMetaObject::Connection destroyedConnection;

private:
    static std::unordered_map<QObject*, HookChain*>& chains() {
        static auto* map = new std::unordered_map<QObject*, HookChain*>;
        return *map;
    }
};

// Reaches the events of a window that does not route its own event(). It
// holds no pointer to its chain: each event looks the chain up, and a filter
// whose chain is gone (or has another filter) lets every event pass.
class ChainFilter : public QObject {
public:
    explicit ChainFilter(QObject* window) : window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || orphaned_) return false;
        HookChain* chain = HookChain::find(window_);
        if (!chain || chain->filter != this) return false;
        ++active_;
        bool takenOver;
        if (chain->anyAfter(event->type())) {
            // The window's own handling runs here, so the after phase can follow it.
            chain->deliver(event, [&] { return watched->event(event); });
            takenOver = true;
        } else {
            bool reachedBase = false;
            chain->deliver(event, [&] {
                reachedBase = true;
                return false;
            });
            // Not taken over: Qt goes on delivering as usual.
            takenOver = !reachedBase;
        }
        // `chain` may be gone by now; only this filter's own state is used.
        if (--active_ == 0 && orphaned_) delete this;
        return takenOver;
    }

    // The chain is dropped: the filter leaves the window and is freed, at
    // once or, when one of its events is in progress, as that event returns.
    void release() {
        window_->removeEventFilter(this);
        orphaned_ = true;
        if (active_ == 0) delete this;
    }

private:
    QObject* window_;
    int active_ = 0;
    bool orphaned_ = false;
};

HookChain* HookChain::obtain(QObject* window) {
    if (auto* c = find(window)) return c;
    auto* c = new HookChain;
    c->key = window;
    chains()[window] = c;
    if (!routed().count(window)) {
        c->filter = new ChainFilter(window);
        window->installEventFilter(c->filter);
    }
    c->destroyedConnection = QObject::connect(window, &QObject::destroyed, [window] {
        if (auto* chain = find(window)) chain->windowDestroyed();
    });
    return c;
}

void HookChain::remove(SubclassRecord* record) {
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const QPointer<SubclassRecord>& r) { return !r || r == record; }),
                  records.end());
    if (records.empty()) drop();
}

void HookChain::windowDestroyed() {
    // The window's last message: every record still installed ends with it.
    std::vector<QPointer<SubclassRecord>> all = records;
    for (auto& r : all) {
        if (!r) continue;
        r->release = ReleaseState::Destroyed;
        r->before.count = 0;
        r->after.count = 0;
        if (r->table) r->table->forget(r);
    }
    QObject* k = key;
    for (auto& r : all)
        if (r && r->depth == 0) r->restoreAndScheduleFree();
    // Records still in use when the window went keep nothing of it.
    if (HookChain* c = find(k)) c->drop();
}

void HookChain::drop() {
    chains().erase(key);
    QObject::disconnect(destroyedConnection);
    // The window's events no longer pass through us. A widget announces its
    // end before it deletes its children, whose ends still send it events,
    // so the filter leaves even a window that is going.
    if (filter) filter->release();
    delete this;
}

// --- record -------------------------------------------------------------------

bool SubclassRecord::Process(QEvent* event, const std::function<bool()>& previous) {
    if (removedFromChain_) {
        // Restored and waiting to be freed: a message that still reaches the
        // record goes on unchanged, and the free is started again afterwards.
        freeTimer_.stop();
        ++depth;
        bool r = previous();
        --depth;
        if (depth == 0) freeTimer_.start(100);
        return r;
    }
    ++depth;
    bool result = false;
    const int message = event->type();
    if (release != ReleaseState::None) {
        result = previous();
    } else {
        bool handled = false;
        bool done = false;
        if (before.Offers(message) && handler) {
            bool r = false;
            handler(true, handled, r, window.data(), event);
            if (handled) {
                result = r;
                done = true;
            }
        }
        if (!done) {
            result = previous();
            if (release == ReleaseState::None && after.Offers(message) && handler) {
                bool unused = false;
                handler(false, unused, result, window.data(), event);
            }
        }
    }
    --depth;
    if (depth == 0 && release != ReleaseState::None) restoreAndScheduleFree();
    return result;
}

void SubclassRecord::restoreAndScheduleFree() {
    if (removedFromChain_) return;
    removedFromChain_ = true;
    if (auto* chain = HookChain::find(windowKey)) chain->remove(this);
    freeTimer_.setSingleShot(true);
    QObject::connect(&freeTimer_, &QTimer::timeout, this, &QObject::deleteLater);
    freeTimer_.start(100);
}

// --- table ----------------------------------------------------------------------

HookTable::HookTable(QString className) : className_(std::move(className)) {}

HookTable::~HookTable() {
    if (hasMap_) EndAllSubclasses();
    for (auto* r : order_) r->table = nullptr;
}

bool HookTable::ssc_Subclass(QObject* window, SubclassHandler handler, bool wideRequested) {
    if (!window) {
        ReportSubclassError("ssc_Subclass", "Invalid window handle");
        return false;
    }
    if (!handler) {
        ReportSubclassError("ssc_Subclass", "Callback method not found");
        return false;
    }
    hasMap_ = true;
    if (map_.count(window)) {
        WriteControlEventLog(className_ + ".ssc_Subclass: Window handle is already subclassed");
        return false;
    }
    auto* record = new SubclassRecord;
    record->window = window;
    record->windowKey = window;
    record->handler = std::move(handler);
    // Text is UTF-16 throughout here, so every window is "wide".
    record->wide = true;
    (void)wideRequested;
    record->table = this;
    map_[window] = record;
    order_.push_back(record);
    HookChain::obtain(window)->records.emplace_back(record);
    return true;
}

void HookTable::AddSubclassMessages(QObject* window, int phase, std::initializer_list<int> messages) {
    AddSubclassMessages(window, phase, std::vector<int>(messages));
}

void HookTable::AddSubclassMessages(QObject* window, int phase, const std::vector<int>& messages) {
    SubclassRecord* r = zMap_VFunction(window, false);
    if (!r) return;
    for (int m : messages) {
        if ((phase & MSG_BEFORE) && !zAddMsg(m, r->before)) phase &= ~MSG_BEFORE;
        if ((phase & MSG_AFTER) && !zAddMsg(m, r->after)) phase &= ~MSG_AFTER;
    }
}

bool HookTable::zAddMsg(int message, MessageFilter& filter) {
    if (message == ALL_MESSAGES) {
        filter.count = ALL_MESSAGES;
        return true;
    }
    if (filter.count == ALL_MESSAGES) return true;   // already offers everything
    for (int i = 0; i < filter.count; ++i) {
        auto& e = filter.entries[static_cast<std::size_t>(i)];
        if (e == 0) {
            e = message;
            return true;
        }
        if (e == message) return true;
    }
    if (filter.count < MSG_ENTRIES) {
        filter.entries[static_cast<std::size_t>(filter.count)] = message;
        ++filter.count;
        return true;
    }
    ReportSubclassError("zAddMsg", kOverflowText);
    return false;
}

SubclassRecord* HookTable::zMap_VFunction(QObject* window, bool quiet) {
    if (!hasMap_) {
        ReportSubclassError("zMap_VFunction", "Thunk hasn't been initialized");
        return nullptr;
    }
    if (map_.empty()) return nullptr;
    auto it = map_.find(window);
    if (it == map_.end()) {
        if (!quiet) ReportSubclassError("zMap_VFunction", "Thunk type for 0 does not exist");
        return nullptr;
    }
    return it->second;
}

void HookTable::EndSubclass(QObject* window) {
    SubclassRecord* r = zMap_VFunction(window, true);
    if (!r) return;
    if (r->release == ReleaseState::None) r->release = ReleaseState::Requested;
    r->before.count = 0;
    r->after.count = 0;
    forget(r);
    // A record in use is restored when its outermost message returns.
    if (r->depth == 0) r->restoreAndScheduleFree();
}

void HookTable::EndAllSubclasses() {
    std::vector<SubclassRecord*> all = order_;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        SubclassRecord* r = *it;
        if (r->table == this && r->windowKey) EndSubclass(r->windowKey);
    }
    map_.clear();
    order_.clear();
    hasMap_ = false;
}

void HookTable::forget(SubclassRecord* record) {
    map_.erase(record->windowKey);
    order_.erase(std::remove(order_.begin(), order_.end(), record), order_.end());
    record->table = nullptr;
}

void HookTable::ReportSubclassError(const QString& routine, const QString& text) {
    WriteControlEventLog(className_ + "." + routine + ": " + text);
    host::Ask((text + ".").toStdString(), ("Error in " + className_ + "." + routine).toStdString(), host::Buttons::Ok,
              host::Icon::Exclamation);
}

// --- routing ----------------------------------------------------------------------

bool DeliverHooked(QObject* window, QEvent* event, const std::function<bool()>& base) {
    HookChain* chain = HookChain::find(window);
    if (!chain || chain->records.empty()) return base();
    return chain->deliver(event, base);
}

HookRoute::HookRoute(QObject* window) : window_(window) { HookChain::routed().insert(window); }
HookRoute::~HookRoute() { HookChain::routed().erase(window_); }

}  // namespace velmora::controls
