/*
 * Shows the native folder, open and save dialogs without blocking: each function builds a dialog,
 * hands it to run and returns while it is still open. The response signal later turns the user's
 * choice into a Choice, from which a small lambda makes the caller's answer. The dialog and the
 * heap-allocated handler keep themselves alive until that response, so the callers hold nothing.
 */
#include "gui/gtk/dialogs.h"

#include <array>
#include <filesystem>
#include <functional>
#include <span>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrix::gui {

namespace {

struct FileFilterSpec {
    std::string_view name;
    // The size must match the list exactly: a missing entry would be an empty string, which
    // any_case_pattern turns into the pattern "*.".
    std::array<std::string_view, 13> extensions;
};

// The twelve data-file types in the discovery table's order, then the project type.
constexpr FileFilterSpec norlith_files{
    "NORLITH files",
    {"xktc", "xktb", "xkte", "xktj", "xktr", "xktt", "mktl", "ktarchive", "preset", "ktsettings", "gsd", "rer", "ktl"}};

// GTK 3 matches patterns case-sensitively; Windows users' files say .XKTC as often as .xktc.
std::string any_case_pattern(std::string_view extension) {
    // Each letter becomes a bracket with both its cases, so "gsd" gives "*.[gG][sS][dD]".
    std::string pattern = "*.";
    for (char c : extension) {
        // Bit 0x20 is what separates the cases of an ASCII letter: 'k' is 0x6B and 'K' is 0x4B.
        // This holds for letters only; a digit would lose a bit it needs in the upper variant, so
        // extensions must be spelled in letters.
        const char lower = static_cast<char>(c | 0x20);
        const char upper = static_cast<char>(lower & ~0x20);
        pattern += {'[', lower, upper, ']'};
    }
    return pattern;
}

// The filter comes back with a floating reference, which the file chooser takes over when the
// filter is added; callers do not release it.
GtkFileFilter* make_filter(std::string_view name, std::span<const std::string_view> extensions) {
    GtkFileFilter* filter = gtk_file_filter_new();
    // A string_view need not end in a null byte, hence the temporary string; GTK keeps its own
    // copy.
    gtk_file_filter_set_name(filter, std::string(name).c_str());
    for (auto extension : extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    return filter;
}

// The caller owns the returned reference and passes it on to run, which gives it up after the
// response. The null labels select GTK's default button texts.
GtkFileChooserNative* make_dialog(GtkWindow* parent, GtkFileChooserAction action,
                                  const std::optional<std::filesystem::path>& start) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (start) {
        std::error_code ec;
        // GTK wants a full path here. When none can be made, the dialog simply opens where GTK
        // would open it by itself.
        const auto folder = std::filesystem::absolute(*start, ec);
        if (!ec) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
    }
    return dialog;
}

/// What the dialog chose: a local path, or its URI when it is no local file.
struct Choice {
    bool accepted = false;
    std::optional<std::filesystem::path> path;
    std::string uri;
};

// Three outcomes are told apart: not accepted leaves everything empty, a local choice sets path,
// and an accepted choice without a local path sets uri instead.
Choice take_choice(GtkFileChooserNative* dialog, gint response) {
    Choice choice;
    if (response != GTK_RESPONSE_ACCEPT) return choice;
    choice.accepted = true;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // GTK returns null when the chosen place has no local path, and only then is the URI asked
    // for. Both strings belong to the caller and are copied before they are freed.
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        choice.path = std::filesystem::path(name);
        g_free(name);
    } else if (gchar* uri = gtk_file_chooser_get_uri(chooser)) {
        choice.uri = uri;
        g_free(uri);
    }
    return choice;
}

template <typename OnChoice>
void run(GtkFileChooserNative* dialog, OnChoice on_choice) {
    using Handler = std::function<void(Choice)>;
    // A signal carries only a plain pointer, so the callable moves to the heap. The closure's
    // destroy function below deletes it when the connection goes, which also covers a dialog that
    // ends without a response. As a std::function it needs on_choice to be copyable.
    auto* handler = new Handler(std::move(on_choice));
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
            const Choice choice = take_choice(GTK_FILE_CHOOSER_NATIVE(self), response);
            (*static_cast<Handler*>(data))(choice);
            // Drops the reference from make_dialog. The signal emission holds one of its own, so
            // dialog and handler last until this callback has returned.
            g_object_unref(self);
        }),
        handler, [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); }, static_cast<GConnectFlags>(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_folder_dialog(GtkWindow* parent, const std::optional<std::filesystem::path>& start, PathAnswer answer) {
    GtkFileChooserNative* dialog = make_dialog(parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, start);
    // Cancelling and choosing a place without a local path both answer with an empty path.
    run(dialog, [answer = std::move(answer)](const Choice& choice) { answer(choice.path); });
}

void show_open_dialog(GtkWindow* parent, const std::optional<std::filesystem::path>& start, PathAnswer answer) {
    GtkFileChooserNative* dialog = make_dialog(parent, GTK_FILE_CHOOSER_ACTION_OPEN, start);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), make_filter(norlith_files.name, norlith_files.extensions));
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    // Unlike "*.*", this also matches names without a dot.
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), all);
    run(dialog, [answer = std::move(answer)](const Choice& choice) { answer(choice.path); });
}

void show_save_dialog(GtkWindow* parent, const std::optional<std::filesystem::path>& start, SaveAnswer answer) {
    GtkFileChooserNative* dialog = make_dialog(parent, GTK_FILE_CHOOSER_ACTION_SAVE, start);
    constexpr std::array<std::string_view, 1> csv = {"csv"};
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), make_filter("CSV report", csv));
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "kestrix-report.csv");
    // GTK 3 leaves this question off by default; with it, the dialog asks before it accepts the
    // name of an existing file.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    run(dialog, [answer = std::move(answer)](const Choice& choice) {
        // An empty path means cancelled and is no error, while an accepted place that cannot be
        // written as a local path is answered with an error text.
        if (!choice.accepted) return answer(std::optional<std::filesystem::path>{});
        if (!choice.path) return answer(std::unexpected("The chosen place is not a local file: " + choice.uri));
        answer(choice.path);
    });
}

}  // namespace kestrix::gui
