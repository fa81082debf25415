// Show-in-folder against a private session bus: a file manager of the test's own answers
// ShowItems, or none does and the containing folder is opened instead.
#include "gui/gtk/file_manager.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::gui {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// GDBus checks incoming calls against this description before passing them on. ShowItems has no
// out argument, so its reply is empty.
constexpr const char* file_manager_xml = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

/// A session bus of the test's own, so that no desktop of the machine is touched.
class PrivateBus {
public:
    // Starting the bus also puts its address into DBUS_SESSION_BUS_ADDRESS, which is how code that
    // asks for the session bus ends up here. So the bus must be up before the code under test
    // runs.
    PrivateBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_); }
    // Stops the daemon, so whatever is connected to it should go first. The tests declare the bus
    // before the fake file manager, which is therefore destroyed earlier.
    ~PrivateBus() {
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    [[nodiscard]] std::string address() const { return g_test_dbus_get_bus_address(bus_); }

private:
    GTestDBus* bus_;
};

/// Owns org.freedesktop.FileManager1 on its own connection and notes what it was asked to show.
class FakeFileManager {
public:
    // Connects, registers the object and only then asks for the name, so that a caller who finds
    // the name also finds the object behind it.
    explicit FakeFileManager(const std::string& address) {
        // A connection apart from the shared session one, so the fake is a separate peer on the
        // bus. The message bus flag makes GDBus say hello to the daemon, without which it could
        // not own a name.
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        node_ = g_dbus_node_info_new_for_xml(file_manager_xml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            .method_call = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                gchar** uris = nullptr;
                const gchar* startup = nullptr;
                // The ^as part yields a copied array that must be freed, while &s only points into
                // the parameters and must not be.
                g_variant_get(parameters, "(^as&s)", &uris, &startup);
                for (gchar** uri = uris; *uri != nullptr; ++uri) static_cast<FakeFileManager*>(data)->shown.push_back(*uri);
                g_strfreev(uris);
                // The caller waits for this reply even though it carries no value.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            .get_property = nullptr,
            .set_property = nullptr,
            .padding = {},
        };
        // Calls arrive through the main context of the registering thread. The fake therefore
        // answers only while show_and_wait turns the loop, and the list of shown URIs needs no
        // lock.
        registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                          node_->interfaces[0], &vtable, this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        if (reply != nullptr) g_variant_unref(reply);
    }
    // Unregisters first, because the registration holds a plain pointer to this object, and closes
    // the connection after that.
    ~FakeFileManager() {
        g_dbus_connection_unregister_object(connection_, registration_);
        g_dbus_node_info_unref(node_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    // The URIs in the order they came, still percent-encoded.
    std::vector<std::string> shown;

private:
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint registration_ = 0;
};

// Turns the callback into a return value by running the main loop until the answer is there. Each
// turn blocks until something happens, so the limit of 1000 counts turns and not time. The text
// \"no answer\" marks the case where the callback never came.
std::expected<void, std::string> show_and_wait(const fs::path& target) {
    std::optional<std::expected<void, std::string>> answer;
    show_in_file_manager(target, [&answer](std::expected<void, std::string> a) { answer = std::move(a); });
    for (int i = 0; i < 1000 && !answer; ++i) g_main_context_iteration(nullptr, TRUE);
    return answer.value_or(std::unexpected(std::string("no answer")));
}

bool have_bus_daemon() {
    gchar* found = g_find_program_in_path("dbus-daemon");
    const bool have = found != nullptr;
    // The search returns a new string or null, and g_free takes both.
    g_free(found);
    return have;
}

TEST(FileManager, IsAskedToShowTheTargetByItsUri) {
    if (!have_bus_daemon()) GTEST_SKIP() << "no dbus-daemon";
    TempDir dir;
    const fs::path file = dir.write("[kt-data] housing/scan 1.xktc", "");
    PrivateBus bus;
    FakeFileManager manager(bus.address());

    EXPECT_TRUE(show_and_wait(file));
    // A folder given with a trailing dot must be shown as the folder itself, without the dot in
    // its URI.
    EXPECT_TRUE(show_and_wait(file.parent_path() / "."));
    // Brackets and spaces are percent-encoded, so \"[kt-data] housing\" becomes
    // %5Bkt-data%5D%20housing, while slashes stay. The temporary folder's own path is inserted
    // unencoded.
    const std::string folder_uri = "file://" + dir.path().string() + "/%5Bkt-data%5D%20housing";
    EXPECT_EQ(manager.shown, (std::vector<std::string>{folder_uri + "/scan%201.xktc", folder_uri}));
}

TEST(FileManager, WithoutOneOpensTheFolderOrSaysWhyNot) {
    if (!have_bus_daemon()) GTEST_SKIP() << "no dbus-daemon";
    TempDir dir;
    const fs::path file = dir.write("a.xktc", "");
    // No desktop entries at all, so that no application of this machine is started.
    const fs::path empty = dir.make_dir("no-applications");
    setenv("XDG_DATA_HOME", empty.c_str(), 1);
    setenv("XDG_DATA_DIRS", empty.c_str(), 1);
    PrivateBus bus;

    // Nobody owns the file manager's name on this bus, so the call falls back to opening the
    // folder, for which no application is found.
    const auto shown = show_and_wait(file);
    ASSERT_FALSE(shown);
    EXPECT_NE(shown.error(), "");
    // Rules out the placeholder of show_and_wait: the error must come from the code under test.
    EXPECT_NE(shown.error(), "no answer");
}

}  // namespace
}  // namespace kestrix::gui
