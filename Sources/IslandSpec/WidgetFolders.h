// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// A refusal of a widget folder operation, worded for the user.
class WidgetFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    std::string description() const { return what(); }
};

// Where widgets live: read-only folders of the widgets shipped with the application (earlier
// folders win), and the one writable folder of the user's widgets. The widget with identifier I
// in folder F is F/I holding a widget.json. A plain value; every operation works on the file
// system directly, keeps no cache and assumes no other writer meanwhile.
//
// Failures of the file system are thrown as std::filesystem::filesystem_error, unchanged.
// Identifiers that are not a single folder name (empty, ".", "..", holding "/") name no widget.
struct WidgetFolders {
    std::vector<std::filesystem::path> readOnly;
    std::filesystem::path user;

    // Moves a folder to the user's Trash, throwing when it cannot; supplied by the caller, since
    // the Trash belongs to the desktop.
    using MoveToTrash = std::function<void(const std::filesystem::path&)>;

    struct Created {
        std::string id;
        std::filesystem::path folder;
    };

    // The widget's folder in the user folder, copied there from the built-in widget first when
    // the user has none. Returns user/id without creating anything when there is nothing to copy.
    std::filesystem::path editable(std::string_view id) const;

    // Whether the user folder holds the widget and so does a read-only folder.
    bool isCopyOfBuiltIn(std::string_view id) const;
    // Whether the user folder holds the widget and no read-only folder does.
    bool isUsersOwn(std::string_view id) const;

    // Moves the user's copy of a built-in widget to the Trash; does nothing otherwise.
    void revert(std::string_view id, const MoveToTrash& moveToTrash) const;
    // Moves the user's own widget to the Trash; does nothing otherwise.
    void remove(std::string_view id, const MoveToTrash& moveToTrash) const;

    // Makes a new widget in the user folder, named `name`, with an identifier derived from the
    // name and a starter widget.json of one state.
    Created create(std::string_view name) const;

    // Copies a shared widget, already reviewed and unpacked elsewhere, into the user folder under
    // its own identifier, or the next free one (a taken identifier, a shipped one included, is
    // never replaced); the copied widget.json then carries that identifier. Returns it. Refuses a
    // widget.json without a plain identifier with a WidgetFolderError before copying anything.
    std::string install(const std::filesystem::path& from) const;

    // The identifier base of a name: its runs of letters and numbers, lower-cased, joined by "-";
    // "widget" when there are none.
    static std::string slug(std::string_view name);

private:
    static bool exists(const std::filesystem::path& folder);
    std::optional<std::filesystem::path> builtIn(std::string_view id) const;
    std::string freeID(std::string_view base) const;
    void trashIf(bool holds, std::string_view id, const MoveToTrash& moveToTrash) const;
};

} // namespace tessellon::spec
