#include "platform/host/BoxFocus.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::host {

namespace {

// libxcb's functions, from the library SDL's X11 driver uses too (not linked:
// a system without it shows its boxes some other way).
struct Xcb {
    void* library = nullptr;
#define QX_XCB_FUNCTION(name) decltype(&::name) name = nullptr;
#define QX_XCB_FUNCTIONS(F)                                                                                    \
    F(xcb_connect) F(xcb_connection_has_error) F(xcb_disconnect) F(xcb_get_setup) F(xcb_setup_roots_iterator) \
    F(xcb_intern_atom) F(xcb_intern_atom_reply) F(xcb_get_property) F(xcb_get_property_reply)                 \
    F(xcb_get_property_value) F(xcb_get_property_value_length) F(xcb_query_tree) F(xcb_query_tree_reply)      \
    F(xcb_query_tree_children) F(xcb_query_tree_children_length) F(xcb_get_window_attributes)                  \
    F(xcb_get_window_attributes_reply) F(xcb_get_input_focus) F(xcb_get_input_focus_reply)                     \
    F(xcb_set_input_focus_checked) F(xcb_request_check)
    QX_XCB_FUNCTIONS(QX_XCB_FUNCTION)
#undef QX_XCB_FUNCTION

    bool load() {
        library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return false;
        bool all = true;
#define QX_XCB_FUNCTION(name) all = all && (name = reinterpret_cast<decltype(name)>(::dlsym(library, #name)));
        QX_XCB_FUNCTIONS(QX_XCB_FUNCTION)
#undef QX_XCB_FUNCTION
        return all;
    }
    ~Xcb() {
        if (library)
            ::dlclose(library);
    }
};
#undef QX_XCB_FUNCTIONS

// A reply of libxcb's, freed with the object.
template <typename Reply>
struct Owned {
    Reply* reply;
    ~Owned() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

constexpr auto LOOK_EVERY = std::chrono::milliseconds(20);

} // namespace

// SDL forks the box's process (and zenity's) while the focus thread is at
// work. A child starts with the forking thread alone: any lock another
// thread held at that instant (the sanitizers' allocator, a library's) stays
// taken in the child for ever, and the box never shows. So every fork of the
// process parks the focus threads first, where they hold nothing: between
// two looks, waiting on their condition. The fork's prepare handler asks
// them to park and waits until they have (a look under way ends first, a
// thread still starting or ending is waited for); the parent's handler lets
// them go on; a child carries on without them (they are not in it).
struct BoxFocus::Worker {
    std::string title;
    Xcb xcb;
    xcb_connection_t* connection = nullptr;
    pid_t process = 0; // the process whose thread it is
    std::thread thread;
    // Guarded by gThreads.lock:
    bool stop = false;
    bool parked = false; // waits for the fork to end, holding nothing
    std::condition_variable wake;

    // Waits for pause to pass, parked through the forks meanwhile. False
    // once asked to stop.
    bool rest(std::chrono::milliseconds pause);

    xcb_atom_t atom(const char* name) {
        xcb_connection_t* c = connection;
        Owned<xcb_intern_atom_reply_t> reply{
            xcb.xcb_intern_atom_reply(c, xcb.xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr)};
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    bool hasProperty(xcb_window_t window, xcb_atom_t property) {
        xcb_connection_t* c = connection;
        Owned<xcb_get_property_reply_t> reply{xcb.xcb_get_property_reply(
            c, xcb.xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr)};
        return reply && reply->type != XCB_ATOM_NONE;
    }

    bool isTheBox(xcb_window_t window) {
        xcb_connection_t* c = connection;
        Owned<xcb_get_window_attributes_reply_t> attributes{
            xcb.xcb_get_window_attributes_reply(c, xcb.xcb_get_window_attributes(c, window), nullptr)};
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return false;
        Owned<xcb_get_property_reply_t> name{xcb.xcb_get_property_reply(
            c, xcb.xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024), nullptr)};
        if (!name)
            return false;
        const int length = xcb.xcb_get_property_value_length(name.reply);
        return size_t(length) == title.size() &&
               std::memcmp(xcb.xcb_get_property_value(name.reply), title.data(), title.size()) == 0;
    }

    void look() {
        xcb_connection_t* c = connection;
        const xcb_screen_t* screen = xcb.xcb_setup_roots_iterator(xcb.xcb_get_setup(c)).data;
        if (!screen)
            return;
        const xcb_window_t root = screen->root;
        // A window manager says so on the root window (EWMH).
        if (hasProperty(root, atom("_NET_SUPPORTING_WM_CHECK")))
            return;
        for (; rest(LOOK_EVERY);) {
            Owned<xcb_get_input_focus_reply_t> focus{xcb.xcb_get_input_focus_reply(c, xcb.xcb_get_input_focus(c), nullptr)};
            if (!focus)
                return;
            // On a window of someone's: left there.
            if (focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus->focus != root)
                return;
            Owned<xcb_query_tree_reply_t> tree{xcb.xcb_query_tree_reply(c, xcb.xcb_query_tree(c, root), nullptr)};
            if (!tree)
                return;
            const xcb_window_t* windows = xcb.xcb_query_tree_children(tree.reply);
            const int count = xcb.xcb_query_tree_children_length(tree.reply);
            // The topmost first: a box goes up over what is there.
            for (int i = count - 1; i >= 0; --i) {
                if (!isTheBox(windows[i]))
                    continue;
                // Checked: the box may have gone meanwhile (then nothing happens).
                std::free(xcb.xcb_request_check(
                    c, xcb.xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, windows[i], XCB_CURRENT_TIME)));
                return;
            }
        }
    }
};

namespace {

// The focus threads of this process. The lock is held by a fork from its
// prepare handler to its parent's or child's.
struct FocusThreads {
    std::mutex lock;
    std::condition_variable parkedChanged;
    std::vector<BoxFocus::Worker*> running;
    int forking = 0; // forks under way (in several threads at once, each waits its turn)
};
FocusThreads gThreads;

void parkForFork() {
    gThreads.lock.lock();
    ++gThreads.forking;
    std::unique_lock hold(gThreads.lock, std::adopt_lock);
    for (BoxFocus::Worker* worker : gThreads.running)
        worker->wake.notify_one();
    gThreads.parkedChanged.wait(hold, [] {
        return std::all_of(gThreads.running.begin(), gThreads.running.end(),
                           [](const BoxFocus::Worker* worker) { return worker->parked; });
    });
    hold.release(); // held through the fork
}

void goOnAfterFork() {
    --gThreads.forking;
    for (BoxFocus::Worker* worker : gThreads.running)
        worker->wake.notify_one();
    gThreads.lock.unlock();
}

void forgetThreadsInChild() {
    // Their threads are the parent's; the workers are left to it as well.
    gThreads.running.clear();
    gThreads.forking = 0;
    gThreads.lock.unlock();
}

} // namespace

bool BoxFocus::Worker::rest(std::chrono::milliseconds pause) {
    std::unique_lock hold(gThreads.lock);
    const auto until = std::chrono::steady_clock::now() + pause;
    while (!stop) {
        if (gThreads.forking > 0) {
            parked = true;
            gThreads.parkedChanged.notify_all();
            wake.wait(hold, [this] { return gThreads.forking == 0 || stop; });
            parked = false;
        } else if (wake.wait_until(hold, until) == std::cv_status::timeout && gThreads.forking == 0) {
            return !stop;
        }
    }
    return false;
}

BoxFocus::BoxFocus(const std::string& title) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return;
    auto worker = std::make_unique<Worker>();
    worker->title = title;
    // Loaded and connected here: SDL forks the box's process while the
    // thread looks, and a fork amid a dlopen would leave its lock taken.
    if (!worker->xcb.load())
        return;
    worker->connection = worker->xcb.xcb_connect(display, nullptr);
    if (worker->xcb.xcb_connection_has_error(worker->connection) != 0) {
        worker->xcb.xcb_disconnect(worker->connection);
        return;
    }
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(parkForFork, goOnAfterFork, forgetThreadsInChild); });
    worker->process = ::getpid();
    worker_ = worker.release();
    // Started and listed under the lock: a fork meanwhile waits until the
    // thread has come to its first rest.
    const std::lock_guard guard(gThreads.lock);
    worker_->thread = std::thread([worker = worker_] {
        if (worker->rest(std::chrono::milliseconds(0)))
            worker->look();
        // Done looking: it rests until it is stopped.
        while (worker->rest(std::chrono::hours(1))) {
        }
    });
    gThreads.running.push_back(worker_);
}

BoxFocus::~BoxFocus() {
    // A copy in a forked child: the thread and the connection are the parent's.
    if (!worker_ || worker_->process != ::getpid())
        return;
    {
        const std::lock_guard guard(gThreads.lock);
        worker_->stop = true;
        worker_->wake.notify_one();
    }
    worker_->thread.join();
    {
        // Listed until it has ended: a fork meanwhile waits for that.
        const std::lock_guard guard(gThreads.lock);
        std::erase(gThreads.running, worker_);
        gThreads.parkedChanged.notify_all();
    }
    worker_->xcb.xcb_disconnect(worker_->connection);
    delete worker_;
}

} // namespace platform::host
