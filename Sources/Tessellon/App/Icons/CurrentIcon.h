// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessellon::app {

// Which version of a file a picture was read from: a file written anew under the same name (as
// an icon is, through a rename) is another generation.
struct FileGeneration {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds
    std::int64_t changed = 0;  // nanoseconds
    friend bool operator==(const FileGeneration&, const FileGeneration&) = default;
};

// A widget's current icon in the picker, 40 by 40 points: the picture in its folder, scaled to
// fill and clipped to a rounded square; the symbol itself when the icon names a symbol and no
// such file is there; a dashed outline when the widget has no icon. Pictures are read only as a
// regular file of a bare name directly inside the widget's folder (no link, nothing remote, at
// most 20 MB), on a worker thread; a reading applies only while it is the latest asked for.
// The picture is kept by path and file generation, so a new file under the old name shows.
// Main thread only.
class CurrentIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr std::int64_t maxBytes = 20 * 1024 * 1024;
    enum class Shows { placeholder, nothing, picture, symbol };

    explicit CurrentIcon(QWidget* parent = nullptr);

    // The widget's folder and the "icon" of its widget.json (none: no icon).
    void setIcon(const std::optional<std::filesystem::path>& folder, const std::optional<std::string>& icon);

    Shows shows() const;
    const QImage& picture() const { return m_picture; }

signals:
    // A reading ended, with or without a picture.
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Reading {
        std::filesystem::path path;
        std::optional<FileGeneration> generation; // none: no picture
        QImage picture;
        bool unchanged = false;
    };
    static Reading read(std::filesystem::path path, std::optional<FileGeneration> known);

    bool m_hasIcon = false;
    std::optional<std::string> m_symbol;
    std::optional<std::filesystem::path> m_path;
    std::optional<FileGeneration> m_generation;
    QImage m_picture;
    std::uint64_t m_request = 0;
};

} // namespace tessellon::app
