#pragma once
// The assert dialog as a GTK 3 window. GTK is loaded when first needed and
// never linked, so the library still loads, and falls back to another
// display, on hosts without it.
#include <string>
#include <vector>

#include "assert/AssertDialog.h"

namespace qx::assert {

struct GtkApi;

class GtkDialog {
public:
    // GTK ready on a display, or null: no libgtk-3, no display, or GTK 2
    // already in the process (the two cannot share one). Loaded once and kept
    // for the rest of the run.
    static const GtkApi* toolkit();

    // Builds the window for the dialog's content and shows it, above the
    // owner (an X11 window id, 0 for none).
    GtkDialog(const GtkApi& gtk, AssertDialog& dialog, unsigned long owner = 0);
    ~GtkDialog();
    GtkDialog(const GtkDialog&) = delete;
    GtkDialog& operator=(const GtkDialog&) = delete;

    // Lets the developer answer until a button, the title bar's close button
    // or Escape closes the dialog; the choice is then in the dialog model.
    void run();

    // What the window shows and how it answers, for checks.
    void* window() const { return window_; }
    std::string title() const;
    std::string reportText() const;
    std::string infoText() const;
    std::vector<std::string> frameItems() const;
    int selectedRow() const;
    std::string frameLine() const;
    bool ignoreChecked() const;
    bool debugSensitive() const;
    bool continueHasFocus() const;
    void selectRow(int row);
    void clickIgnore();
    void click(AssertDialog::Choice button);
    void closeWindow();
    // Handles the window system's events that are waiting.
    void processEvents();

private:
    void setOwner(unsigned long owner);
    static void onButton(void* button, void* self);
    static void onIgnoreToggled(void* checkBox, void* self);
    static void onRowSelected(void* list, void* row, void* self);
    static void onResponse(void* window, int response, void* self);
    static void onDestroy(void* window, void* self);

    const GtkApi& gtk_;
    AssertDialog& dialog_;
    void* window_ = nullptr;
    void* report_ = nullptr;
    void* info_ = nullptr;
    void* frames_ = nullptr;
    void* frameLine_ = nullptr;
    void* ignore_ = nullptr;
    void* debug_ = nullptr;
    void* continue_ = nullptr;
    void* exit_ = nullptr;
};

} // namespace qx::assert
