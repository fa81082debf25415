// The page's assets as built into the program, and how the scheme maps requests onto them.
#include "gui/gtk/asset_scheme.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <optional>
#include <string>

namespace kestrix::gui {
namespace {

// Root of the page's files in the resources; the lookups and the scheme's mapping below start from
// the same one.
constexpr std::string_view prefix = "/org/kestrix/guard/ui";

TEST(Assets, HoldEveryFileThePageServesCompressed) {
    for (std::string_view path : {"/index.html", "/app.js", "/bridge.js", "/command.js", "/dom.js", "/list_view.js",
                                  "/natural_order.js", "/rows.js", "/state.js", "/texts.js", "/app.css", "/tessera/styles.css",
                                  "/tessera/fonts/NotoSans-Regular.ttf", "/tessera/fonts/NotoSans-Italic.ttf",
                                  "/tessera/fonts/NotoSans-SemiBold.ttf", "/tessera/fonts/NotoSans-SemiBoldItalic.ttf",
                                  "/tessera/fonts/NotoSans-Bold.ttf", "/tessera/fonts/NotoSans-BoldItalic.ttf"}) {
        SCOPED_TRACE(path);
        gsize size = 0;
        guint32 flags = 0;
        const std::string name = std::string(prefix) + std::string(path);
        // The lookup needs a terminated C string, hence the joined std::string. No GError is
        // requested, as the result alone tells whether the file is there. ASSERT ends the test at
        // the first missing path, which SCOPED_TRACE names; size and flags would mean nothing
        // then.
        ASSERT_TRUE(g_resources_get_info(name.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &size, &flags, nullptr));
        EXPECT_GT(size, 0u);
        EXPECT_TRUE(flags & G_RESOURCE_FLAGS_COMPRESSED);
    }
}

TEST(Assets, HoldNoneOfThePagesSourcesOrScripts) {
    // Gives the names directly under /img/, without their path, or null if there is no such
    // folder. The check for null has to come before the loop, which dereferences the list.
    gchar** names = g_resources_enumerate_children((std::string(prefix) + "/img/").c_str(),
                                                   G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    ASSERT_NE(names, nullptr);
    // EXPECT instead of ASSERT lets the loop run on after a wrong name, so that g_strfreev() is
    // still reached and the list is freed.
    for (gchar** name = names; *name != nullptr; ++name) EXPECT_TRUE(std::string_view(*name).ends_with(".png")) << *name;
    g_strfreev(names);
}

TEST(AssetScheme, ServesOnlyItsOwnHostAndPaths) {
    struct Case {
        std::string_view host;
        std::string_view path;
        std::optional<std::string> want;
    };
    // "/" stands for the index page; other paths are appended to the prefix unchanged. A path with
    // ".." is refused even where it would end at an existing file, as "/img/../app.js" would at
    // "/app.js". A doubled or missing leading slash and a foreign or empty host also give nullopt.
    const Case cases[] = {
        {"app", "/", "/org/kestrix/guard/ui/index.html"},
        {"app", "/app.js", "/org/kestrix/guard/ui/app.js"},
        {"app", "/tessera/fonts/NotoSans-Bold.ttf", "/org/kestrix/guard/ui/tessera/fonts/NotoSans-Bold.ttf"},
        {"elsewhere", "/app.js", std::nullopt},
        {"", "/app.js", std::nullopt},
        {"app", "/../secret", std::nullopt},
        {"app", "/img/../app.js", std::nullopt},
        {"app", "//app.js", std::nullopt},
        {"app", "app.js", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + std::string(c.path));
        EXPECT_EQ(asset_resource_path(prefix, c.host, c.path), c.want);
    }
}

TEST(AssetScheme, NamesTheTypeOfEachAsset) {
    // The type follows from the extension, and the folder makes no difference. An unknown
    // extension falls back to the general binary type instead of an error.
    EXPECT_EQ(asset_content_type("/index.html"), "text/html");
    EXPECT_EQ(asset_content_type("/app.js"), "text/javascript");
    EXPECT_EQ(asset_content_type("/tessera/styles.css"), "text/css");
    EXPECT_EQ(asset_content_type("/img/kestrix-logo.png"), "image/png");
    EXPECT_EQ(asset_content_type("/tessera/fonts/NotoSans-Regular.ttf"), "font/ttf");
    EXPECT_EQ(asset_content_type("/unknown.bin"), "application/octet-stream");
}

}  // namespace
}  // namespace kestrix::gui
