/*
 * Builds a GTK 3 window for an AssertDialog out of functions looked up at run time. Signal
 * handlers copy every control's state into that model, and run spins GTK's main loop until the
 * model records a choice or the window is destroyed. toolkit loads the library once and retries
 * display setup until it works. The constructor lays out and connects the widgets, and the
 * destructor disconnects the handlers before destroying the window. The accessors read the real
 * widgets, and the click helpers emit the same signals a developer's clicks would.
 */
#include "assert/GtkDialog.h"

#include <dlfcn.h>

#include <cstddef>

namespace qx::assert {

namespace {

// A text iterator is a plain struct in GTK's API (80 bytes on 64-bit
// systems); this one has room to spare.
struct TextIter {
    // Only its size and alignment matter: it is passed by pointer for GTK to fill and read back,
    // and this code never looks inside.
    alignas(8) unsigned char storage[256];
};

using Callback = void (*)();

// GTK constants used here (stable parts of its C API).
constexpr int alignFill = 0;
constexpr int iconSizeDialog = 6;
constexpr int policyAutomatic = 1;
constexpr int policyNever = 2;
constexpr int policyAlways = 0;
constexpr int selectionSingle = 1;
constexpr int shadowIn = 1;
constexpr int windowPositionCenter = 1;
constexpr int wrapWordChar = 3;

} // namespace

// The functions this dialog calls, looked up by name in libgtk-3 (and the
// GLib libraries it brings along).
#define QX_GTK_FUNCTIONS(X)                                                                               \
    X(void, gtk_disable_setlocale, ())                                                                    \
    X(int, gtk_init_check, (int*, char***))                                                               \
    X(int, gtk_events_pending, ())                                                                        \
    X(int, gtk_main_iteration_do, (int))                                                                  \
    X(void*, gtk_dialog_new, ())                                                                          \
    X(void*, gtk_dialog_get_content_area, (void*))                                                        \
    X(void, gtk_window_set_title, (void*, const char*))                                                   \
    X(const char*, gtk_window_get_title, (void*))                                                         \
    X(void, gtk_window_set_default_size, (void*, int, int))                                               \
    X(void, gtk_window_set_position, (void*, int))                                                        \
    X(void, gtk_window_set_modal, (void*, int))                                                           \
    X(void, gtk_window_set_icon_name, (void*, const char*))                                               \
    X(void, gtk_window_present, (void*))                                                                  \
    X(void, gtk_window_close, (void*))                                                                    \
    X(void*, gtk_window_get_focus, (void*))                                                               \
    X(void, gtk_widget_show_all, (void*))                                                                 \
    X(void, gtk_widget_destroy, (void*))                                                                  \
    X(void, gtk_widget_set_sensitive, (void*, int))                                                       \
    X(int, gtk_widget_get_sensitive, (void*))                                                             \
    X(void, gtk_widget_grab_focus, (void*))                                                               \
    X(void, gtk_widget_set_can_default, (void*, int))                                                     \
    X(void, gtk_widget_grab_default, (void*))                                                             \
    X(void, gtk_widget_set_size_request, (void*, int, int))                                               \
    X(void, gtk_widget_set_hexpand, (void*, int))                                                         \
    X(void, gtk_widget_set_vexpand, (void*, int))                                                         \
    X(void, gtk_widget_set_valign, (void*, int))                                                          \
    X(void, gtk_widget_set_margin_start, (void*, int))                                                    \
    X(void, gtk_widget_set_margin_end, (void*, int))                                                      \
    X(void, gtk_container_add, (void*, void*))                                                            \
    X(void, gtk_container_set_border_width, (void*, unsigned))                                            \
    X(void, gtk_box_pack_start, (void*, void*, int, int, unsigned))                                       \
    X(void*, gtk_grid_new, ())                                                                            \
    X(void, gtk_grid_attach, (void*, void*, int, int, int, int))                                          \
    X(void, gtk_grid_set_row_spacing, (void*, unsigned))                                                  \
    X(void, gtk_grid_set_column_spacing, (void*, unsigned))                                               \
    X(void*, gtk_button_new_with_mnemonic, (const char*))                                                 \
    X(void, gtk_button_clicked, (void*))                                                                  \
    X(void*, gtk_check_button_new_with_mnemonic, (const char*))                                           \
    X(int, gtk_toggle_button_get_active, (void*))                                                         \
    X(void*, gtk_scrolled_window_new, (void*, void*))                                                     \
    X(void, gtk_scrolled_window_set_policy, (void*, int, int))                                            \
    X(void, gtk_scrolled_window_set_shadow_type, (void*, int))                                            \
    X(void*, gtk_text_view_new, ())                                                                       \
    X(void*, gtk_text_view_get_buffer, (void*))                                                           \
    X(void, gtk_text_view_set_editable, (void*, int))                                                     \
    X(void, gtk_text_view_set_cursor_visible, (void*, int))                                               \
    X(void, gtk_text_view_set_wrap_mode, (void*, int))                                                    \
    X(void, gtk_text_buffer_set_text, (void*, const char*, int))                                          \
    X(void, gtk_text_buffer_get_bounds, (void*, TextIter*, TextIter*))                                    \
    X(char*, gtk_text_buffer_get_text, (void*, const TextIter*, const TextIter*, int))                    \
    X(void*, gtk_text_buffer_create_tag, (void*, const char*, const char*, ...))                          \
    X(void, gtk_text_buffer_apply_tag, (void*, void*, const TextIter*, const TextIter*))                  \
    X(void*, gtk_list_box_new, ())                                                                        \
    X(void, gtk_list_box_set_selection_mode, (void*, int))                                                \
    X(void, gtk_list_box_select_row, (void*, void*))                                                      \
    X(void*, gtk_list_box_get_row_at_index, (void*, int))                                                 \
    X(void*, gtk_list_box_get_selected_row, (void*))                                                      \
    X(int, gtk_list_box_row_get_index, (void*))                                                           \
    X(void*, gtk_bin_get_child, (void*))                                                                  \
    X(void*, gtk_label_new, (const char*))                                                                \
    X(void, gtk_label_set_text, (void*, const char*))                                                     \
    X(const char*, gtk_label_get_text, (void*))                                                           \
    X(void, gtk_label_set_xalign, (void*, float))                                                         \
    X(void*, gtk_frame_new, (const char*))                                                                \
    X(void, gtk_frame_set_shadow_type, (void*, int))                                                      \
    X(void*, gtk_image_new_from_icon_name, (const char*, int))                                            \
    X(void, gtk_widget_realize, (void*))                                                                  \
    X(void*, gtk_widget_get_window, (void*))                                                              \
    X(void*, gdk_display_get_default, ())                                                                 \
    X(std::size_t, gdk_x11_display_get_type, ())                                                          \
    X(int, g_type_check_instance_is_a, (void*, std::size_t))                                              \
    X(void*, gdk_x11_window_foreign_new_for_display, (void*, unsigned long))                              \
    X(void, gdk_window_set_transient_for, (void*, void*))                                                 \
    X(void, g_object_unref, (void*))                                                                      \
    X(unsigned long, g_signal_connect_data, (void*, const char*, Callback, void*, void*, int))            \
    X(unsigned long, g_signal_handlers_disconnect_matched, (void*, int, unsigned, unsigned, void*, void*, \
                                                            void*))                                       \
    X(void, g_free, (void*))

// One function pointer per entry of QX_GTK_FUNCTIONS, each null until loadToolkit finds it.
struct GtkApi {
#define QX_GTK_MEMBER(result, name, params) result(*name) params = nullptr;
    QX_GTK_FUNCTIONS(QX_GTK_MEMBER)
#undef QX_GTK_MEMBER
};

namespace {

// Loads GTK; null when it is missing or incomplete, or GTK 2 is loaded.
GtkApi* loadToolkit() {
    // GTK 2 and GTK 3 abort when they meet in one process.
    if (void* gtk2 = dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
        // RTLD_NOLOAD only finds a library that is already loaded, so this handle serves as a test
        // and is released at once.
        dlclose(gtk2);
        return nullptr;
    }
    // Never closed: GTK registers types and handlers that outlive any call.
    void* library = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // A missing GTK 3 is not an error: the display falls back to an SDL message box.
    if (!library)
        return nullptr;
    // Static, so the pointers outlive this call and stay valid for every dialog.
    static GtkApi api;
    bool complete = true;
#define QX_GTK_LOAD(result, name, params)                                                           \
    api.name = reinterpret_cast<result(*) params>(dlsym(library, #name));                          \
    complete = complete && api.name != nullptr;
    QX_GTK_FUNCTIONS(QX_GTK_LOAD)
#undef QX_GTK_LOAD
    if (!complete)
        return nullptr;
    // The host's locale stays as it is.
    api.gtk_disable_setlocale();
    // Reached only when every function was found.
    return &api;
}

// GLib takes a generic function pointer, then calls it with the signal's own arguments followed by
// the user data, so each handler is declared with that real parameter list.
template <typename Function>
Callback callback(Function function) {
    return reinterpret_cast<Callback>(function);
}

} // namespace

const GtkApi* GtkDialog::toolkit() {
    // Loaded at most once; a failed load stays null for the rest of the process.
    static GtkApi* api = loadToolkit();
    // Opening the display is tried again at each dialog until it works.
    static bool ready = false;
    if (api && !ready)
        ready = api->gtk_init_check(nullptr, nullptr) != 0;
    return ready ? api : nullptr;
}

// The AssertDialog must outlive this object, since the handlers write to it through dialog_.
GtkDialog::GtkDialog(const GtkApi& gtk, AssertDialog& dialog, unsigned long owner) : gtk_(gtk), dialog_(dialog) {
    window_ = gtk_.gtk_dialog_new();
    gtk_.gtk_window_set_title(window_, dialog_.title().c_str());
    gtk_.gtk_window_set_icon_name(window_, "dialog-error");
    gtk_.gtk_window_set_modal(window_, 1);
    gtk_.gtk_window_set_position(window_, windowPositionCenter);
    gtk_.gtk_window_set_default_size(window_, 712, 490);

    // Left: picture, info box, check box and buttons; right: the report
    // above the frame list; below both the selected frame's place.
    void* grid = gtk_.gtk_grid_new();
    gtk_.gtk_grid_set_row_spacing(grid, 6);
    gtk_.gtk_grid_set_column_spacing(grid, 10);
    gtk_.gtk_container_set_border_width(grid, 10);
    // Packed with expand and fill, so the grid grows with the window.
    gtk_.gtk_box_pack_start(gtk_.gtk_dialog_get_content_area(window_), grid, 1, 1, 0);

    void* picture = gtk_.gtk_frame_new(nullptr);
    gtk_.gtk_frame_set_shadow_type(picture, shadowIn);
    gtk_.gtk_widget_set_size_request(picture, 100, 128);
    gtk_.gtk_container_add(picture, gtk_.gtk_image_new_from_icon_name("dialog-error", iconSizeDialog));
    // Column 0 holds the picture, the info box, the check box and three buttons in rows 0 to 5.
    // Column 1 holds the report over rows 0 to 2 and the frame list over rows 3 to 5. Row 6 spans
    // both columns.
    gtk_.gtk_grid_attach(grid, picture, 0, 0, 1, 1);

    void* infoBox = gtk_.gtk_frame_new("Info");
    info_ = gtk_.gtk_text_view_new();
    gtk_.gtk_text_view_set_editable(info_, 0);
    gtk_.gtk_text_view_set_cursor_visible(info_, 0);
    gtk_.gtk_text_view_set_wrap_mode(info_, wrapWordChar);
    gtk_.gtk_container_set_border_width(info_, 4);
    // With length -1, GTK reads up to the terminating null.
    gtk_.gtk_text_buffer_set_text(gtk_.gtk_text_view_get_buffer(info_), dialog_.info().c_str(), -1);
    gtk_.gtk_container_add(infoBox, info_);
    // The info box takes the spare height in column 0, which keeps the check box and buttons
    // packed below it.
    gtk_.gtk_widget_set_vexpand(infoBox, 1);
    gtk_.gtk_grid_attach(grid, infoBox, 0, 1, 1, 1);

    ignore_ = gtk_.gtk_check_button_new_with_mnemonic("_Ignore this assert");
    gtk_.gtk_grid_attach(grid, ignore_, 0, 2, 1, 1);
    debug_ = gtk_.gtk_button_new_with_mnemonic("Coredump/_Debug");
    // Greyed out without a debugger, in step with press, which refuses debug in that case.
    gtk_.gtk_widget_set_sensitive(debug_, dialog_.debugEnabled());
    gtk_.gtk_grid_attach(grid, debug_, 0, 3, 1, 1);
    continue_ = gtk_.gtk_button_new_with_mnemonic("_Continue");
    gtk_.gtk_grid_attach(grid, continue_, 0, 4, 1, 1);
    exit_ = gtk_.gtk_button_new_with_mnemonic("E_xit");
    gtk_.gtk_grid_attach(grid, exit_, 0, 5, 1, 1);

    // The report: read-only, in bold fixed-width type.
    report_ = gtk_.gtk_text_view_new();
    gtk_.gtk_text_view_set_editable(report_, 0);
    void* buffer = gtk_.gtk_text_view_get_buffer(report_);
    gtk_.gtk_text_buffer_set_text(buffer, dialog_.text().c_str(), -1);
    // Created unnamed after the text is set, then applied over the whole buffer, so every
    // character gets the font. The trailing nullptr ends the property list.
    void* bold = gtk_.gtk_text_buffer_create_tag(buffer, nullptr, "font", "Courier New,Monospace Bold 10", nullptr);
    TextIter start, end;
    gtk_.gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_.gtk_text_buffer_apply_tag(buffer, bold, &start, &end);
    void* reportScroll = gtk_.gtk_scrolled_window_new(nullptr, nullptr);
    // Horizontal scroll bar only when needed; the vertical one is always shown.
    gtk_.gtk_scrolled_window_set_policy(reportScroll, policyAutomatic, policyAlways);
    gtk_.gtk_scrolled_window_set_shadow_type(reportScroll, shadowIn);
    gtk_.gtk_container_add(reportScroll, report_);
    gtk_.gtk_widget_set_hexpand(reportScroll, 1);
    gtk_.gtk_widget_set_vexpand(reportScroll, 1);
    gtk_.gtk_grid_attach(grid, reportScroll, 1, 0, 1, 3);

    frames_ = gtk_.gtk_list_box_new();
    gtk_.gtk_list_box_set_selection_mode(frames_, selectionSingle);
    // Rows are added in frame order, so a row's index equals its frame index, which onRowSelected
    // relies on.
    for (const StackFrame& frame : dialog_.frames()) {
        void* item = gtk_.gtk_label_new(frame.symbol.c_str());
        gtk_.gtk_label_set_xalign(item, 0.0f);
        gtk_.gtk_container_add(frames_, item);
    }
    void* framesScroll = gtk_.gtk_scrolled_window_new(nullptr, nullptr);
    gtk_.gtk_scrolled_window_set_policy(framesScroll, policyNever, policyAlways);
    gtk_.gtk_scrolled_window_set_shadow_type(framesScroll, shadowIn);
    gtk_.gtk_widget_set_size_request(framesScroll, -1, 94);
    gtk_.gtk_container_add(framesScroll, frames_);
    gtk_.gtk_widget_set_valign(framesScroll, alignFill);
    gtk_.gtk_grid_attach(grid, framesScroll, 1, 3, 1, 3);

    void* frameLineBox = gtk_.gtk_frame_new(nullptr);
    gtk_.gtk_frame_set_shadow_type(frameLineBox, shadowIn);
    // Placeholder text, replaced below before the window is shown.
    frameLine_ = gtk_.gtk_label_new("Static");
    gtk_.gtk_label_set_xalign(frameLine_, 0.0f);
    gtk_.gtk_widget_set_margin_start(frameLine_, 4);
    gtk_.gtk_widget_set_margin_end(frameLine_, 4);
    gtk_.gtk_container_add(frameLineBox, frameLine_);
    gtk_.gtk_grid_attach(grid, frameLineBox, 0, 6, 2, 1);

    // Every handler gets this object as its user data, which is why the destructor must disconnect
    // them before this object goes away.
    gtk_.g_signal_connect_data(ignore_, "toggled", callback(&onIgnoreToggled), this, nullptr, 0);
    // The three buttons share one handler, which tells them apart by the widget that emitted the
    // signal.
    for (void* button : {debug_, continue_, exit_})
        gtk_.g_signal_connect_data(button, "clicked", callback(&onButton), this, nullptr, 0);
    gtk_.g_signal_connect_data(frames_, "row-selected", callback(&onRowSelected), this, nullptr, 0);
    gtk_.g_signal_connect_data(window_, "response", callback(&onResponse), this, nullptr, 0);
    gtk_.g_signal_connect_data(window_, "destroy", callback(&onDestroy), this, nullptr, 0);

    // The first frame starts selected, and its place is shown.
    gtk_.gtk_label_set_text(frameLine_, dialog_.frameLine().c_str());
    // Null when the list has no rows.
    if (void* first = gtk_.gtk_list_box_get_row_at_index(frames_, 0))
        gtk_.gtk_list_box_select_row(frames_, first);

    gtk_.gtk_widget_set_can_default(continue_, 1);
    // Continue becomes the default widget, so Enter presses it.
    gtk_.gtk_widget_grab_default(continue_);
    // 0 means there is no owner window to stay above.
    if (owner)
        setOwner(owner);
    gtk_.gtk_widget_show_all(window_);
    gtk_.gtk_widget_grab_focus(continue_);
    // Focus goes to Continue, then the window is raised in front of the others.
    gtk_.gtk_window_present(window_);
}

GtkDialog::~GtkDialog() {
    if (window_) {
        // Nothing may reach this object once it is gone.
        gtk_.g_signal_handlers_disconnect_matched(window_, 16 /* G_SIGNAL_MATCH_DATA */, 0, 0, nullptr, nullptr,
                                                  this);
        gtk_.gtk_widget_destroy(window_);
    }
    // Lets the window system take the window down before the host goes on.
    processEvents();
}

// The owner is another toolkit's X11 window: the window manager keeps the
// dialog above it. Nothing to do on other window systems, or when the owner
// is gone (no foreign window then).
void GtkDialog::setOwner(unsigned long owner) {
    void* display = gtk_.gdk_display_get_default();
    // Only an X11 GDK display can wrap an X11 window id; on any other display the owner is
    // ignored.
    if (!display || !gtk_.g_type_check_instance_is_a(display, gtk_.gdk_x11_display_get_type()))
        return;
    void* ownerWindow = gtk_.gdk_x11_window_foreign_new_for_display(display, owner);
    if (!ownerWindow)
        return;
    // The dialog needs its own GDK window before it can be made transient, so it is realized
    // first.
    gtk_.gtk_widget_realize(window_);
    gtk_.gdk_window_set_transient_for(gtk_.gtk_widget_get_window(window_), ownerWindow);
    // Releases the reference that the foreign-window call returned.
    gtk_.g_object_unref(ownerWindow);
}

void GtkDialog::run() {
    // Blocks in GTK until an event arrives. Stops once a handler records a choice or the window is
    // destroyed.
    while (dialog_.isOpen() && window_)
        gtk_.gtk_main_iteration_do(1);
}

void GtkDialog::processEvents() {
    // Non-blocking: handles whatever events are queued and returns.
    while (gtk_.gtk_events_pending())
        gtk_.gtk_main_iteration_do(0);
}

// button is the widget that emitted the signal; self is the user data given at connect time.
void GtkDialog::onButton(void* button, void* self) {
    auto* view = static_cast<GtkDialog*>(self);
    if (button == view->continue_)
        view->dialog_.press(AssertDialog::proceed);
    else if (button == view->exit_)
        view->dialog_.press(AssertDialog::quit);
    else if (button == view->debug_)
        view->dialog_.press(AssertDialog::debug);
}

void GtkDialog::onIgnoreToggled(void* checkBox, void* self) {
    auto* view = static_cast<GtkDialog*>(self);
    // Copies the widget's state rather than flipping the model's, so the model and the check box
    // cannot drift apart.
    view->dialog_.setIgnore(view->gtk_.gtk_toggle_button_get_active(checkBox) != 0);
}

void GtkDialog::onRowSelected(void*, void* row, void* self) {
    auto* view = static_cast<GtkDialog*>(self);
    // A null row means the selection was cleared. The label follows the model's frameLine, which
    // is empty for a frame without line information.
    view->dialog_.selectFrame(row ? view->gtk_.gtk_list_box_row_get_index(row) : -1);
    view->gtk_.gtk_label_set_text(view->frameLine_, view->dialog_.frameLine().c_str());
}

// The dialog's own responses: the title bar's close button and Escape.
void GtkDialog::onResponse(void*, int, void* self) { static_cast<GtkDialog*>(self)->dialog_.close(); }

// window_ is cleared first, so run's loop ends and the destructor does not destroy the window a
// second time.
void GtkDialog::onDestroy(void*, void* self) {
    auto* view = static_cast<GtkDialog*>(self);
    view->window_ = nullptr;
    view->dialog_.close();
}

// Read from the widget, not the model; empty once the window is gone.
std::string GtkDialog::title() const {
    const char* text = window_ ? gtk_.gtk_window_get_title(window_) : nullptr;
    return text ? text : "";
}

namespace {

std::string bufferText(const GtkApi& gtk, void* view) {
    void* buffer = gtk.gtk_text_view_get_buffer(view);
    TextIter start, end;
    gtk.gtk_text_buffer_get_bounds(buffer, &start, &end);
    // The last argument includes hidden characters. The returned copy belongs to the caller and is
    // freed with g_free.
    char* text = gtk.gtk_text_buffer_get_text(buffer, &start, &end, 1);
    std::string result = text ? text : "";
    gtk.g_free(text);
    return result;
}

} // namespace

std::string GtkDialog::reportText() const { return bufferText(gtk_, report_); }

std::string GtkDialog::infoText() const { return bufferText(gtk_, info_); }

std::vector<std::string> GtkDialog::frameItems() const {
    std::vector<std::string> items;
    // Walks the rows until get_row_at_index returns null past the end. Each row's child is the
    // label added in the constructor.
    for (int i = 0; void* row = gtk_.gtk_list_box_get_row_at_index(frames_, i); ++i) {
        const char* text = gtk_.gtk_label_get_text(gtk_.gtk_bin_get_child(row));
        items.push_back(text ? text : "");
    }
    return items;
}

int GtkDialog::selectedRow() const {
    void* row = gtk_.gtk_list_box_get_selected_row(frames_);
    // -1 when no row is selected.
    return row ? gtk_.gtk_list_box_row_get_index(row) : -1;
}

std::string GtkDialog::frameLine() const {
    const char* text = gtk_.gtk_label_get_text(frameLine_);
    return text ? text : "";
}

bool GtkDialog::ignoreChecked() const { return gtk_.gtk_toggle_button_get_active(ignore_) != 0; }

bool GtkDialog::debugSensitive() const { return gtk_.gtk_widget_get_sensitive(debug_) != 0; }

// False once the window has been destroyed.
bool GtkDialog::continueHasFocus() const { return window_ && gtk_.gtk_window_get_focus(window_) == continue_; }

// An out-of-range row gives null, which clears the selection; onRowSelected then sets the model's
// selection to -1.
void GtkDialog::selectRow(int row) {
    gtk_.gtk_list_box_select_row(frames_, gtk_.gtk_list_box_get_row_at_index(frames_, row));
}

// Clicking the check button toggles it and emits toggled, the same path a mouse click takes.
void GtkDialog::clickIgnore() { gtk_.gtk_button_clicked(ignore_); }

void GtkDialog::click(AssertDialog::Choice button) {
    // Any choice other than debug and quit maps to Continue, open included.
    void* widget = button == AssertDialog::debug ? debug_ : button == AssertDialog::quit ? exit_ : continue_;
    gtk_.gtk_button_clicked(widget);
}

// Acts like the title bar's close button, whose response and destroy handlers close the model as
// continue.
void GtkDialog::closeWindow() {
    if (window_)
        gtk_.gtk_window_close(window_);
}

} // namespace qx::assert
