/*
 * Serves the page's files out of GResource over a URI scheme of its own. WebKit calls serve for
 * each request; it parses the URI, has asset_resource_path turn host and path into a resource
 * name, and answers with the bytes found there, or with a "not found" error. The resource prefix
 * is handed over at registration and reaches serve as its user data.
 */
#include "gui/gtk/asset_scheme.h"

#include <array>
#include <memory>
#include <utility>

namespace kestrix::gui {

namespace {

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

// Matched by the end of the path and by exact case. The order is free, as no entry is the ending
// of another: "data.json" does not end with ".js".
constexpr std::array content_types = {
    ContentType{".html", "text/html"},      ContentType{".js", "text/javascript"},
    ContentType{".css", "text/css"},        ContentType{".png", "image/png"},
    ContentType{".svg", "image/svg+xml"},   ContentType{".ttf", "font/ttf"},
    ContentType{".json", "application/json"},
};

// The request is finished here, so a caller must return without answering it again. The length
// goes along because a string_view need not end in a null byte.
void fail(WebKitURISchemeRequest* request, std::string_view uri) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %.*s", static_cast<int>(uri.size()),
                                uri.data());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& prefix = *static_cast<const std::string*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);

    // Without G_URI_FLAGS_ENCODED the path comes back percent-decoded, so "/%2e%2e/x" reaches the
    // check for ".." as "/../x". A query is not part of the path and plays no role in the lookup.
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    std::optional<std::string> path;
    if (parsed != nullptr) {
        const char* host = g_uri_get_host(parsed);
        // A URI without a host becomes an empty one, which never equals the page's host and so
        // ends as not found.
        path = asset_resource_path(prefix, host != nullptr ? host : "", g_uri_get_path(parsed));
        g_uri_unref(parsed);
    }
    // The lookup gives a reference of our own, released at the end; null means that there is no
    // such resource.
    GBytes* bytes = path ? g_resources_lookup_data(path->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr) : nullptr;
    if (bytes == nullptr) return fail(request, uri);

    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    const std::string content_type(asset_content_type(*path));
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());

    // Once headers are given they are the response's only ones: the type must be among them,
    // or "nosniff" turns the page's own scripts and styles away.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_set_content_type(headers, content_type.c_str(), nullptr);
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers

    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only the references held here; the request keeps what it still needs for sending.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

std::string_view asset_content_type(std::string_view path) {
    for (const auto& [extension, type] : content_types)
        if (path.ends_with(extension)) return type;
    return "application/octet-stream";
}

std::optional<std::string> asset_resource_path(std::string_view prefix, std::string_view host,
                                               std::string_view uri_path) {
    // Cuts off "kestrix" and "://", 7 + 3 characters, which leaves "app".
    constexpr std::string_view page_host = asset_origin.substr(asset_scheme.size() + 3);
    if (host != page_host || !uri_path.starts_with('/')) return std::nullopt;
    if (uri_path == "/") uri_path = "/index.html";
    // Resource names have no "..": a request that climbs is no asset of ours.
    if (uri_path.find("/..") != std::string_view::npos || uri_path.find("//") != std::string_view::npos)
        return std::nullopt;
    // Joined as they are, so the prefix must not end in a slash: "/p" and "/" give
    // "/p/index.html".
    return std::string(prefix) + std::string(uri_path);
}

// The prefix is copied to the heap because requests come long after this call returns; WebKit
// frees it through the deleter below.
void register_asset_scheme(WebKitWebContext* context, std::string prefix) {
    const std::string scheme(asset_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, new std::string(std::move(prefix)),
                                           [](gpointer data) { delete static_cast<std::string*>(data); });
    // Has WebKit treat the scheme like HTTPS, so that its content does not count as insecure.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          scheme.c_str());
}

}  // namespace kestrix::gui
